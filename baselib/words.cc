// Words between delimiters, and breaking a line at a margin.

#include "baselib/text.h"
#include "baselib/text_internal.h"

namespace zllib {
namespace {

bool InSet(const CharSet& set, char c) { return set.test(static_cast<unsigned char>(c)); }

// Walks the words of `s`; calls `word(begin, end)` for each with its count
// and stops when it returns false.
template <typename OnWord>
void ForEachWord(std::string_view s, const CharSet& delims, OnWord word) {
  size_t i = 0;
  unsigned count = 0;
  while (i < s.size()) {
    if (InSet(delims, s[i])) {
      ++i;
      while (i < s.size() && s[i] == ' ' && InSet(delims, s[i])) ++i;
    }
    if (i >= s.size()) break;
    size_t begin = i;
    while (i < s.size() && !InSet(delims, s[i])) ++i;
    if (!word(++count, s.substr(begin, i - begin))) break;
  }
}

}  // namespace
}  // namespace zllib

uint8_t WORDCOUNT(std::string_view s, const CharSet& delims) {
  unsigned count = 0;
  zllib::ForEachWord(zllib::Cut(s), delims, [&](unsigned n, std::string_view) {
    count = n;
    return true;
  });
  return static_cast<uint8_t>(count);
}

std::string EXTRACTWORD(uint8_t n, std::string_view s, const CharSet& delims) {
  std::string result;
  if (n == 0) return result;
  zllib::ForEachWord(zllib::Cut(s), delims, [&](unsigned count, std::string_view w) {
    if (count < n) return true;
    result.assign(w);
    return false;
  });
  return result;
}

namespace zllib {
namespace {

// Length of the first line: at most `margin`, broken at a blank if any.
size_t WrapPoint(std::string_view s, size_t margin) {
  if (s.size() <= margin) return s.size();
  if (margin == 0) return 0;
  // 1-based positions as in the break rule; s[p - 1] is position p.
  size_t p = margin;
  while (p <= s.size() && s[p - 1] != ' ') ++p;
  if (p > s.size()) p = s.size();
  while (p > 0 && s[p - 1] == ' ') --p;
  if (p > margin) {
    while (p > 0 && s[p - 1] != ' ') --p;
    if (p == 0) return margin;
    while (p > 0 && s[p - 1] == ' ') --p;
  }
  return p;
}

}  // namespace
}  // namespace zllib

void WORDWRAP(std::string_view s, std::string& wrapped, std::string& remainder, uint8_t margin,
              bool pad_to_margin) {
  s = zllib::Cut(s);
  size_t end = zllib::WrapPoint(s, margin);
  size_t rest = end;
  while (rest < s.size() && s[rest] == ' ') ++rest;
  // Copies first: `s` may view one of the outputs.
  std::string line(s.substr(0, end));
  std::string tail(s.substr(rest));
  if (pad_to_margin && line.size() < margin) line.append(margin - line.size(), ' ');
  wrapped = std::move(line);
  remainder = std::move(tail);
}
