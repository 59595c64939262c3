#include "config/console_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstdio>
#include <string>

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

namespace {

// One conversion descriptor per target character set, opened on first use
// and again when the program switches its locale.
class Cp437Converter {
 public:
  ~Cp437Converter() { Close(); }
  // The descriptor for the locale's character set; null when there is no
  // conversion (none to be had, or the locale is code page 437 itself).
  iconv_t For(const char* codeset) {
    if (codeset == nullptr) codeset = "";
    if (open_ && codeset_ == codeset) return cd_;
    Close();
    codeset_ = codeset;
    open_ = true;
    if (!codeset_.empty() && codeset_ != "IBM437" && codeset_ != "CP437") {
      cd_ = iconv_open(codeset_.c_str(), "IBM437");
    }
    return cd_;
  }

 private:
  void Close() {
    if (cd_ != kNone) iconv_close(cd_);
    cd_ = kNone;
    open_ = false;
  }
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  iconv_t cd_ = kNone;
  std::string codeset_;
  bool open_ = false;
};

Cp437Converter& Converter() {
  static Cp437Converter converter;
  return converter;
}

}  // namespace

std::string Cp437ToLocale(std::string_view text) {
  if (text.empty()) return {};
  iconv_t cd = Converter().For(nl_langinfo(CODESET));
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  (void)iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string in(text);
  // A code page 437 byte becomes at most 3 bytes of UTF-8; 4 covers the
  // other multi-byte sets.
  std::string out(in.size() * 4 + 8, '\0');
  char* inp = in.data();
  size_t inleft = in.size();
  char* outp = out.data();
  size_t outleft = out.size();
  if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) ||
      iconv(cd, nullptr, nullptr, &outp, &outleft) == static_cast<size_t>(-1)) {
    // A character the locale cannot show (the C locale has no umlauts and
    // no box lines): the bytes go out as they are rather than be dropped
    // or replaced, so that nothing of the text is lost.
    return std::string(text);
  }
  out.resize(out.size() - outleft);
  return out;
}

void WriteConsoleText(std::string_view text, int attribute) {
  const std::string shown = Cp437ToLocale(StripControlBytes(text));
  const bool colour = attribute >= 0 && zelmor::platform::StdoutIsTerminal();
  if (colour) WriteRaw(AnsiAttribute(attribute));
  WriteRaw(shown);
  if (colour) WriteRaw("\x1b[0m");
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
