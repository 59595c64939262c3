#include "config/console_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstdio>

#include "platform/console.h"

namespace {

// DOS colour numbers to ANSI colour numbers.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string AnsiAttribute(int attribute) {
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  std::string s = "\x1b[0";
  if (fg & 0x08) s += ";1";
  s += ";3" + std::to_string(kAnsiColour[fg & 7]);
  s += ";4" + std::to_string(kAnsiColour[bg]) + "m";
  return s;
}

void WriteRaw(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

std::string StripControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 32 && u != 127) out += c;
  }
  return out;
}

std::string Cp437ToLocale(std::string_view text) {
  iconv_t cd = iconv_open(nl_langinfo(CODESET), "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string in(text);
  std::string out(in.size() * 4 + 4, '\0');
  char* inp = in.data();
  size_t inleft = in.size();
  char* outp = out.data();
  size_t outleft = out.size();
  while (inleft > 0) {
    if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1)) {
      // A byte the target cannot show: skip it.
      ++inp;
      --inleft;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - outleft);
  return out;
}

void WriteConsoleText(std::string_view text, int attribute) {
  std::string clean = StripControlBytes(text);
  if (zelmor::platform::StdoutIsTerminal()) {
    if (attribute >= 0) WriteRaw(AnsiAttribute(attribute));
    WriteRaw(Cp437ToLocale(clean));
    if (attribute >= 0) WriteRaw("\x1b[0m");
  } else {
    WriteRaw(clean);
  }
}

void ConsoleNewLine() {
  WriteRaw("\n");
  std::fflush(stdout);
}

void WriteConsoleLine(std::string_view text) {
  WriteConsoleText(text);
  ConsoleNewLine();
}

void ClearConsole() {
  if (zelmor::platform::StdoutIsTerminal()) WriteRaw("\x1b[2J\x1b[H");
}
