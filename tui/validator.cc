/*
 * Decides whether typed or finished text is acceptable and reports a refusal in a message box.
 * Validate joins the two virtual hooks: it asks IsValid and calls Error only on failure, so a
 * subclass changes the verdict or the wording by overriding those. The range check first runs the
 * character filter it inherits, then parses the number. The mask check sends both typing and final
 * text through Match, with different fill settings.
 */
#include "tui/validator.h"

#include <charconv>

#include "tui/message_box.h"
#include "tui/screen_buffer.h"

namespace tui {

bool Validator::IsValidInput(std::string&, bool) { return true; }
bool Validator::IsValid(const std::string&) { return true; }
void Validator::Error() {}

bool Validator::Validate(const std::string& s) {
  if (IsValid(s)) return true;
  Error();
  return false;
}

bool FilterValidator::IsValidInput(std::string& s, bool) {
  return s.find_first_not_of(allowed_) == std::string::npos;
}

bool FilterValidator::IsValid(const std::string& s) {
  return s.find_first_not_of(allowed_) == std::string::npos;
}

void FilterValidator::Error() {
  MessageBox("Ung\x81ltiges Zeichen in der Eingabe", mfError | mfOKButton);
}

// A minus sign can be typed only when min is negative. Typing still uses the inherited filter
// alone, so with a range of 1 to 100 the text 500 can be typed and is refused only by IsValid.
RangeValidator::RangeValidator(int64_t min, int64_t max)
    : FilterValidator(min < 0 ? "0123456789+-" : "0123456789+"), min_(min), max_(max) {}

bool RangeValidator::IsValid(const std::string& s) {
  if (!FilterValidator::IsValid(s) || s.empty()) return false;
  const char* first = s.data();
  // std::from_chars accepts a leading minus but not a plus, so the plus is skipped by hand.
  if (*first == '+') ++first;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
  // ec catches overflow and text without digits; the end test catches leftovers, as in "5-", where
  // parsing stops after the 5.
  return ec == std::errc() && end == s.data() + s.size() && v >= min_ && v <= max_;
}

void RangeValidator::Error() {
  MessageBox("Wert nicht im Bereich " + std::to_string(min_) + " bis " + std::to_string(max_),
             mfError | mfOKButton);
}

PictureValidator::PictureValidator(std::string picture, bool auto_fill)
    : picture_(std::move(picture)), auto_fill_(auto_fill) {}

// Walks mask and text side by side and builds the result in out. With mask "##.##" and fill on,
// "12" becomes "12." and "123" becomes "12.3"; without fill "123" fails at the dot.
bool PictureValidator::Match(std::string& s, bool fill, bool* complete) const {
  std::string out;
  size_t si = 0;
  size_t pi = 0;
  while (pi < picture_.size()) {
    char p = picture_[pi];
    bool literal = false;
    if (p == ';' && pi + 1 < picture_.size()) {
      p = picture_[++pi];
      literal = true;
    }
    if (!literal && (p == '#' || p == '?' || p == '&' || p == '!' || p == '@')) {
      // Text that ends before the mask is a partial match, not an error; *complete then stays
      // false.
      if (si >= s.size()) break;
      char c = s[si];
      const bool letter =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<uint8_t>(c) >= 0x80;
      if (p == '#' && !(c >= '0' && c <= '9')) return false;
      if ((p == '?' || p == '&') && !letter) return false;
      if (p == '&' || p == '!') c = UpCase(c);
      out.push_back(c);
      ++si;
    } else if (si < s.size()) {
      if (s[si] != p) {
        if (!fill) return false;
        // A literal the user did not type is put in front of the character.
        out.push_back(p);
      } else {
        out.push_back(p);
        ++si;
      }
    } else if (fill && !out.empty()) {
      out.push_back(p);
    } else {
      break;
    }
    ++pi;
  }
  if (si < s.size()) return false;  // more text than the mask holds
  *complete = pi >= picture_.size();
  // Reached only on success, so a refused text is left unchanged.
  s = out;
  return true;
}

bool PictureValidator::IsValidInput(std::string& s, bool suppress_fill) {
  bool complete = false;
  return Match(s, auto_fill_ && !suppress_fill, &complete);
}

bool PictureValidator::IsValid(const std::string& s) {
  std::string copy = s;
  bool complete = false;
  // Empty text passes; other text must fill the whole mask, with its literals present, because
  // fill is off.
  return (copy.empty() || Match(copy, false, &complete)) && (complete || s.empty());
}

void PictureValidator::Error() {
  MessageBox("Eingabe entspricht nicht dem Format:\r\x03" + picture_, mfError | mfOKButton);
}

bool UpperCaseValidator::IsValidInput(std::string& s, bool) {
  for (char& c : s) c = UpCase(c);
  return true;
}

}  // namespace tui
