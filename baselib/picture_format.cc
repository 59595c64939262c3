// Real numbers as text: fixed notation and picture masks.

#include <charconv>
#include <cmath>

#include "baselib/text.h"
#include "baselib/text_internal.h"

namespace zllib {
namespace {

constexpr std::string_view kFormChars = "#@*$-+,.";
constexpr char kCurrencySign = '$';

// Fixed notation, right-aligned in `width`, never cut.
std::string FixedText(double r, int width, int decimals) {
  // Room for the largest double with 255 decimals.
  char buf[700];
  // The longest text is a sign, 309 digits, the point and 255 decimals: 566 characters.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, decimals);
  std::string text = ec == std::errc() ? std::string(buf, end) : "*";
  if (static_cast<int>(text.size()) < width) {
    text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  }
  return text;
}

bool IsDigitPlace(char c) { return c == '#' || c == '@' || c == '*' || c == '$'; }

// Describes one field as the half-open range [start, end) of the mask. FORM fills a copy of the
// mask, so the same indexes apply to its output.
struct Field {
  size_t start = 0;
  size_t end = 0;
  size_t mark = std::string_view::npos;  // decimal mark, if any
  int digits = 0;
  int decimals = 0;
  char fill = ' ';
  bool currency = false;
  bool sign_place = false;
};

Field ScanField(std::string_view mask, size_t start) {
  Field f;
  f.start = start;
  f.end = start;
  // A blank cannot start a field but does continue one, so the field in "Sum: ###.## EUR" takes in
  // the blank before EUR. The last "@", "*" or blank found decides the fill.
  while (f.end < mask.size() &&
         (kFormChars.find(mask[f.end]) != std::string_view::npos || mask[f.end] == ' ')) {
    ++f.end;
  }
  for (size_t i = start; i < f.end; ++i) {
    switch (mask[i]) {
      case '@':
        f.fill = '0';
        break;
      case '*':
        f.fill = '*';
        break;
      case ' ':
        f.fill = ' ';
        break;
      case '$':
        f.currency = true;
        break;
      case '+':
      case '-':
        f.sign_place = true;
        break;
      case ',':
      case '.':
        // A later separator overwrites an earlier one, so the mark of "#,###.##" is the dot at
        // index 5.
        f.mark = i;
        break;
      default:
        break;
    }
    if (IsDigitPlace(mask[i])) ++f.digits;
  }
  // Without a mark the loop starts at the field's end and counts no decimals.
  for (size_t i = f.mark == std::string_view::npos ? f.end : f.mark + 1; i < f.end; ++i) {
    if (IsDigitPlace(mask[i])) ++f.decimals;
  }
  if (f.fill == '0') f.currency = false;
  return f;
}

char SignPlace(char place, bool negative) {
  if (place == '+') return negative ? '-' : '+';
  return negative ? '-' : ' ';
}

// Separators and blanks stay as they are, and sign places still show the sign.
void FillOverflow(std::string& out, const Field& f, bool negative) {
  for (size_t i = f.start; i < f.end; ++i) {
    if (IsDigitPlace(out[i])) {
      out[i] = '*';
    } else if (out[i] == '+' || out[i] == '-') {
      out[i] = SignPlace(out[i], negative);
    }
  }
}

// Merges the number text into the field from right to left.
void FillField(std::string& out, const Field& f, const std::string& num, size_t lead,
               bool negative) {
  // `k` counts the characters of `num` not yet placed.
  size_t k = num.size();
  for (size_t i = f.end; i-- > f.start;) {
    char c = out[i];
    bool separator = (c == ',' || c == '.') && i != f.mark;
    // Left of the first digit a separator turns into one more fill place. That uses up `num`
    // sooner, which is why the digit places fall back to the fill character once `k` is 0.
    if (separator && (k == 0 || k - 1 < lead)) c = '#';  // in the leading fill
    if (IsDigitPlace(c)) {
      // The mask shows its own mark, so the point in `num` is skipped; this lets "##,##" print "
      // 3,14".
      if (k > 0 && num[k - 1] == '.') --k;
      out[i] = k > 0 ? num[--k] : f.fill;
    } else if (c == '+' || c == '-') {
      out[i] = SignPlace(c, negative);
    }
  }
}

}  // namespace
}  // namespace zllib

std::string REAL2STR(double r, uint8_t width, uint8_t decimals) {
  return zllib::CutResult(zllib::FixedText(r, width, decimals));
}

std::string FORM(std::string_view mask, double r) {
  using zllib::Field;
  mask = zllib::Cut(mask);
  size_t start = mask.find_first_of(zllib::kFormChars);
  if (start == std::string_view::npos) return std::string(mask);
  Field f = zllib::ScanField(mask, start);
  std::string out(mask);
  bool negative = r < 0;
  // A field without a sign place shows the minus only with blank fill; zero and star fill drop it.
  bool need_minus = negative && !f.sign_place && f.fill == ' ';
  int width = f.digits + (f.decimals > 0 ? 1 : 0);
  std::string num = zllib::FixedText(std::fabs(r), width, f.decimals);
  size_t lead = num.find_first_not_of(' ');
  if (lead == std::string::npos) lead = num.size();
  size_t need = (f.currency ? 1 : 0) + (need_minus ? 1 : 0);
  // The "$" and "-" need free places before the first digit. For -123.45 in "###.##" the number
  // takes all six, so `lead` is 0 and the field overflows.
  if (!std::isfinite(r) || num.size() > static_cast<size_t>(width) || lead < need) {
    zllib::FillOverflow(out, f, negative);
    return out;
  }
  for (size_t j = 0; j < lead; ++j) num[j] = f.fill;
  size_t pos = lead;
  // The fill is already in place, so the signs overwrite its innermost characters, "$" next to the
  // digits and "-" before it. `lead` was checked against `need`, so `pos` cannot drop below 0.
  if (f.currency) num[--pos] = zllib::kCurrencySign;
  if (need_minus) num[--pos] = '-';
  // `lead` still points at the first digit, so a "$" or "-" counts as fill and may land on a
  // separator: "$#,###.##" with 123 gives "  $123.00".
  zllib::FillField(out, f, num, lead, negative);
  return out;
}
