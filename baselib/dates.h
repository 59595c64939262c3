#pragma once

// Day numbers, date-time records and Unix times. The clock reading of TODAY
// and the year at load time are the library's only state (one thread).

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "baselib/export.h"

// Days since 1 January 1600 (day 0); valid years 1600..3999 (1 January 1970
// is 135140, 31 December 3999 is 876581).
using DayNumber = int32_t;
inline constexpr DayNumber kInvalidDay = -1;

// Date and time as written in message headers: six little-endian words,
// 12 bytes, no padding.
struct DateTimeRec {
  uint16_t year = 0;  // four digits
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;

  friend bool operator==(const DateTimeRec&, const DateTimeRec&) = default;
};
static_assert(sizeof(DateTimeRec) == 12);
static_assert(std::is_standard_layout_v<DateTimeRec>);

// Reads the local clock (seconds, no hundredths) into the library state and
// returns today's day number.
ZLLIB_API DayNumber TODAY();
// TODAY, then the reading into `dt`.
ZLLIB_API void GETACTDATETIME16(DateTimeRec& dt);
// Weekday of the last reading (0 Sunday .. 6 Saturday); reads no clock.
ZLLIB_API uint16_t GETACTWEEKDAY();
// TODAY, then seconds since midnight (0..86399).
ZLLIB_API int32_t SECOFDAY();

// -1 for a date that is not valid; a year below 100 means 1900 + year.
ZLLIB_API DayNumber DMYTODATE(uint16_t day, uint16_t month, uint16_t year);
// Any negative day number gives 0, 0, 0.
ZLLIB_API void DATETODMY(DayNumber date, uint16_t& day, uint16_t& month, uint16_t& year);

// Seconds since 1970-01-01 00:00:00 (no time zone), computed in 64 bits and
// returned as the unsigned 32-bit value the files store (valid to 2106;
// outside that range the low 32 bits).
ZLLIB_API uint32_t DTTOUNIXDATE(const DateTimeRec& dt);
// Date and time of a Unix time; takes any stored 32-bit value, and negative
// values (before 1970) round down to the previous day.
ZLLIB_API void UNIXTODT(int64_t secs, DateTimeRec& dt);

// "dd.mm.yy"; for -1 "  .  .  ".
ZLLIB_API std::string DATETOSTRING(DayNumber date);
// Day, month and year as three digit groups ("5.3.01", "05/03/2001") or one
// group "DDMMYY"/"DDMMYYYY". A missing year is the year the library was
// loaded; a one- or two-digit year means 1980..2079. -1 when not valid.
ZLLIB_API DayNumber DATESTRINGTODATE(std::string_view s);
// `mask` (cut to 20 characters) with the first "DD", "YY" (or "YYYY"), "MM",
// "HH", "SS", "II" (minutes) and "NNN" (English month abbreviation) replaced,
// in either case: "hh:ii:ss dd.mm.yy", "DD NNN YY  HH:II:SS".
ZLLIB_API std::string FORMATTEDDATE(const DateTimeRec& dt, std::string_view mask);

// Test seam: where TODAY reads the clock. nullptr restores the system clock.
// The source returns the local date and time; the weekday follows from it.
using ClockSource = DateTimeRec (*)();
ZLLIB_API void SetClockSource(ClockSource source);
