// Dates as text: "dd.mm.yy", date texts typed by people, date masks.

#include <array>

#include "baselib/dates.h"
#include "baselib/dates_internal.h"
#include "baselib/text.h"
#include "baselib/text_internal.h"

namespace zllib {
namespace {

constexpr std::string_view kDatePicture = "dd.mm.yy";
constexpr size_t kMaxMaskLength = 20;

// Matches either case; `letter` itself must be given in lower case.
bool IsPictureLetter(char c, char letter) { return c == letter || c == UpCase(letter); }

// Writes `value` right-aligned into the run of `letter` (lower case first,
// else upper case); free places become '0' (lower case) or blank.
void PutPictureNumber(std::string& picture, char letter, uint32_t value) {
  size_t begin = picture.find(letter);
  if (begin == std::string::npos) begin = picture.find(UpCase(letter));
  if (begin == std::string::npos) return;
  size_t end = begin;
  while (end < picture.size() && IsPictureLetter(picture[end], letter)) ++end;
  // Fills from the right and drops digits that do not fit: 5 in "dd" gives "05", 2001 in "yy"
  // gives "01". The decrement inside the test lets the loop end at index 0 without wrapping.
  for (size_t i = end; i-- > begin;) {
    if (value != 0) {
      picture[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    } else {
      picture[i] = picture[i] == letter ? '0' : ' ';
    }
  }
}

struct DateGroups {
  std::array<std::string_view, 3> group;  // day, month, year digits
};

// The groups are views into `s`, so its text must outlive them. Groups that are not found stay
// empty.
DateGroups FindDateGroups(std::string_view s) {
  DateGroups g;
  size_t i = 0;
  for (std::string_view& group : g.group) {
    while (i + 1 < s.size() && !IsDigit(s[i])) ++i;
    size_t begin = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    group = s.substr(begin < s.size() ? begin : s.size(), i - begin);
  }
  std::string_view first = g.group[0];
  // A single run of six or more digits is split by position: "05032001" becomes 05, 03 and 2001.
  // Shorter runs remain a lone day.
  if (g.group[1].empty() && g.group[2].empty() && first.size() >= 6) {
    g.group = {first.substr(0, 2), first.substr(2, 2), first.substr(4, 4)};
  }
  return g;
}

// A number ReadLong rejects counts as 0, which the later date check refuses.
int64_t GroupValue(std::string_view digits) {
  int32_t v = 0;
  return ReadLong(digits, v) == 0 ? v : 0;
}

// Pads on the left but cuts on the right, so a value that is too long keeps its leading digits: 5
// gives "05", 123 gives "12".
std::string Digits(uint32_t value, size_t width) {
  std::string text = Decimal(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text.substr(0, width);
}

std::string_view MonthAbbrev(uint16_t month) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The range is tested before indexing, because month 0 would point in front of the array.
  return (month >= 1 && month <= 12) ? kMonths[month - 1] : "???";
}

}  // namespace
}  // namespace zllib

std::string DATETOSTRING(DayNumber date) {
  std::string picture(zllib::kDatePicture);
  if (date < 0) {  // -1, or any other bad day number
    for (char& c : picture) {
      if (zllib::IsPictureLetter(c, 'd') || zllib::IsPictureLetter(c, 'm') ||
          zllib::IsPictureLetter(c, 'y')) {
        c = ' ';
      }
    }
    return picture;
  }
  uint16_t day = 0, month = 0, year = 0;
  DATETODMY(date, day, month, year);
  zllib::PutPictureNumber(picture, 'm', month);
  zllib::PutPictureNumber(picture, 'd', day);
  zllib::PutPictureNumber(picture, 'y', year);
  return picture;
}

DayNumber DATESTRINGTODATE(std::string_view s) {
  zllib::DateGroups g = zllib::FindDateGroups(zllib::Cut(s));
  int64_t day = zllib::GroupValue(g.group[0]);
  int64_t month = zllib::GroupValue(g.group[1]);
  int64_t year = zllib::GroupValue(g.group[2]);
  // The load year is filled in only when day and month are present; text without digits keeps year
  // 0 and fails the check below.
  if (g.group[2].empty()) {
    if (day != 0 && month != 0) year = zllib::LoadYear();
  } else if (g.group[2].size() <= 2) {
    // Two-digit years ("00" too) are 1980..2079.
    year += 1900;
    // The window depends on the number of digits typed, not on the value: "79" becomes 1979 and
    // then 2079, "80" stays 1980, and "1975" never gets here.
    if (year < 1980) year += 100;
  }
  // Must come before the casts, which would turn a day of 65537 into 1.
  if (!zllib::IsValidDate(day, month, year)) return kInvalidDay;
  return DMYTODATE(static_cast<uint16_t>(day), static_cast<uint16_t>(month),
                   static_cast<uint16_t>(year));
}

std::string FORMATTEDDATE(const DateTimeRec& dt, std::string_view mask) {
  mask = zllib::Cut(mask);
  std::string result(mask.substr(0, zllib::kMaxMaskLength));
  // Tokens are searched in this separate copy, so values already written to `result` cannot be
  // taken for tokens. It is not cut to 20 characters, hence the bounds test on each write.
  std::string upper = STUPCASE(mask);
  std::string year = zllib::Digits(dt.year, 4);
  // "YY" also matches the start of "YYYY", so one token serves both and only the length of the
  // value differs: "1999" or "99".
  if (upper.find("YYYY") == std::string::npos) year = year.substr(2);
  const std::pair<std::string_view, std::string> kTokens[] = {
      {"DD", zllib::Digits(dt.day, 2)},
      {"YY", year},
      {"MM", zllib::Digits(dt.month, 2)},
      {"HH", zllib::Digits(dt.hour, 2)},
      {"SS", zllib::Digits(dt.second, 2)},
      {"II", zllib::Digits(dt.minute, 2)},
      {"NNN", std::string(zllib::MonthAbbrev(dt.month))},
  };
  for (const auto& [token, value] : kTokens) {
    size_t p = upper.find(token);
    for (size_t k = 0; p != std::string::npos && k < value.size(); ++k) {
      if (p + k < result.size()) result[p + k] = value[k];
    }
  }
  return result;
}
