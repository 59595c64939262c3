// Day numbers, Julian days and Unix times.

#include "baselib/dates.h"

#include "baselib/dates_internal.h"

namespace zllib {

// 2000 is a leap year, while 1900 and 4000 are not. The 4000 rule has no effect on IsValidDate,
// which stops at 3999.
bool IsLeapYear(int64_t year) {
  return year % 4 == 0 && year % 4000 != 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int64_t month, int64_t year) {
  if (year < 100) year += 1900;
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
      return 31;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return IsLeapYear(year) ? 29 : 28;
    default:
      return 0;
  }
}

// The year range is tested first, so a two-digit year fails here; callers add the century
// beforehand.
bool IsValidDate(int64_t day, int64_t month, int64_t year) {
  return day >= 1 && year >= 1600 && year <= 3999 && month >= 1 && month <= 12 &&
         day <= DaysInMonth(month, year);
}

int64_t DateToJulianDay(const DateTimeRec& dt) {
  int64_t year = dt.year;
  int64_t month = dt.month;
  // Years are counted from March, which puts the leap day last. January and February become months
  // 10 and 11 of the year before.
  if (month <= 2) {
    year -= 1;
    month += 12;
  }
  month -= 3;
  int64_t c = FloorDiv(year, 100);
  int64_t y = FloorMod(year, 100);
  // 146097 is the days in 400 years and 1461 those in 4. (153 * month + 2) / 5 gives the days
  // before a month: 0 for March, 31 for April, 61 for May.
  return (146097 * c) / 4 + (1461 * y) / 4 + (153 * month + 2) / 5 + dt.day + 1721119;
}

void JulianDayToDate(int64_t jd, DateTimeRec& dt) {
  int64_t j = 4 * (jd - 1721119) - 1;
  int64_t y = FloorDiv(j, 146097);
  // The remainder counts quarter days; setting its two low bits moves it to the last quarter of
  // its day, so the division by 1461 picks the right year.
  int64_t d = FloorMod(j, 146097) | 3;
  int64_t year = d / 1461;
  d = ((d % 1461) + 4) / 4;
  int64_t m = 5 * d - 3;
  int64_t month = m / 153;
  int64_t day = ((m % 153) + 5) / 5;
  // Months 10 and 11 are January and February, which belong to the next calendar year.
  if (month >= 10) {
    year += 1;
    month -= 12;
  }
  month += 3;
  dt.year = static_cast<uint16_t>(100 * y + year);
  dt.month = static_cast<uint16_t>(month);
  dt.day = static_cast<uint16_t>(day);
}

}  // namespace zllib

namespace {

constexpr int64_t kUnixEpochJulianDay = 2440588;  // 1 January 1970
constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

DayNumber DMYTODATE(uint16_t day, uint16_t month, uint16_t year) {
  int64_t y = year < 100 ? year + 1900 : year;
  int64_t m = month;
  if (!zllib::IsValidDate(day, m, y)) return kInvalidDay;
  // The first two months of 1600 would fall in March-based year 1599, making `y` negative below,
  // where division rounds toward zero. They are counted directly: 29 February is 29 + 30 = 59.
  if (y == 1600 && m == 1) return day - 1;
  if (y == 1600 && m == 2) return day + 30;
  if (m > 2) {
    m -= 3;
  } else {
    m += 9;
    y -= 1;
  }
  y -= 1600;
  return static_cast<DayNumber>(((y % 100) * 1461) / 4 + ((y / 100) * 146097) / 4 +
                                (153 * m + 2) / 5 + day + 59);
}

void DATETODMY(DayNumber date, uint16_t& day, uint16_t& month, uint16_t& year) {
  if (date < 0) {
    day = month = year = 0;
    return;
  }
  // Mirrors the special case in DMYTODATE: days 0 to 30 are January, 31 to 59 February.
  if (date <= 59) {
    year = 1600;
    month = date <= 30 ? 1 : 2;
    day = static_cast<uint16_t>(date <= 30 ? date + 1 : date - 30);
    return;
  }
  // Widened first, since four times a large day number overflows 32 bits. For day 60, t = 3, u =
  // 3, v = 2, m = 0 and d = 1, which is 1 March 1600.
  int64_t t = 4 * (int64_t{date} - 59) - 1;
  int64_t u = 4 * ((t % 146097) / 4) + 3;
  int64_t y = 100 * (t / 146097) + u / 1461;
  int64_t v = 5 * (((u % 1461) + 4) / 4) - 3;
  int64_t m = v / 153;
  int64_t d = ((v % 153) + 5) / 5;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  day = static_cast<uint16_t>(d);
  month = static_cast<uint16_t>(m);
  year = static_cast<uint16_t>(y + 1600);
}

uint32_t DTTOUNIXDATE(const DateTimeRec& dt) {
  int64_t days = zllib::DateToJulianDay(dt) - kUnixEpochJulianDay;
  int64_t secs =
      days * kSecondsPerDay + int64_t{dt.hour} * 3600 + int64_t{dt.minute} * 60 + dt.second;
  // Keeps the low 32 bits, so a time before 1970 wraps to a large value.
  return static_cast<uint32_t>(secs);
}

void UNIXTODT(int64_t secs, DateTimeRec& dt) {
  // Rounding down keeps `r` within 0..86399: for -1 the day is -1 and `r` is 86399, giving
  // 23:59:59.
  int64_t days = zllib::FloorDiv(secs, kSecondsPerDay);
  int64_t r = secs - days * kSecondsPerDay;
  zllib::JulianDayToDate(days + kUnixEpochJulianDay, dt);
  dt.hour = static_cast<uint16_t>(r / 3600);
  dt.minute = static_cast<uint16_t>((r % 3600) / 60);
  dt.second = static_cast<uint16_t>(r % 60);
}
