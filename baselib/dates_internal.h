#pragma once

// Calendar helpers shared by the date files; not exported.

#include <cstdint>

#include "baselib/dates.h"

namespace zllib {

bool IsLeapYear(int64_t year);
// 0 for a month outside 1..12; a year below 100 is 1900 + year.
int DaysInMonth(int64_t month, int64_t year);
bool IsValidDate(int64_t day, int64_t month, int64_t year);

// Julian day numbers of the proleptic Gregorian calendar.
int64_t DateToJulianDay(const DateTimeRec& dt);
void JulianDayToDate(int64_t jd, DateTimeRec& dt);

// The year read when the library was loaded, for dates written without one.
uint16_t LoadYear();
void CaptureLoadYear();

inline int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

inline int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

}  // namespace zllib
