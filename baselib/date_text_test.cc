/*
 * Checks the conversions between day numbers and text, and the date masks. Expected day numbers
 * come from DMYTODATE, so these tests rely on the calendar code and examine only the text
 * handling. Tables cover accepted and rejected spellings, and a loop then sends each day of the
 * two-digit window through both directions.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "baselib/dates.h"

namespace {

// Reads the system clock directly, giving an expected year that does not pass through the
// library's stored state.
uint16_t YearNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<uint16_t>(local.tm_year + 1900);
}

TEST(DateToString, DdMmYy) {
  EXPECT_EQ(DATETOSTRING(-1), "  .  .  ");
  EXPECT_EQ(DATETOSTRING(-7), "  .  .  ");
  EXPECT_EQ(DATETOSTRING(DMYTODATE(5, 3, 2001)), "05.03.01");
  EXPECT_EQ(DATETOSTRING(DMYTODATE(31, 12, 1999)), "31.12.99");
  EXPECT_EQ(DATETOSTRING(DMYTODATE(1, 1, 2000)), "01.01.00");
  // Only two year digits are printed, so 1600 and 2000 look alike and the text cannot be turned
  // back reliably.
  EXPECT_EQ(DATETOSTRING(0), "01.01.00");  // 1600
}

TEST(DateStringToDate, Forms) {
  const DayNumber k5Mar2001 = DMYTODATE(5, 3, 2001);
  struct Case {
    const char* text;
    DayNumber want;
  };
  const Case kCases[] = {
      {"5.3.01", k5Mar2001},
      {"050301", k5Mar2001},
      {"05032001", k5Mar2001},
      {"05/03/2001", k5Mar2001},
      {"  5-3-1 ", k5Mar2001},
      {"1.1.80", DMYTODATE(1, 1, 1980)},
      {"1.1.79", DMYTODATE(1, 1, 2079)},
      {"1.1.75", DMYTODATE(1, 1, 2075)},
      {"1.1.1975", DMYTODATE(1, 1, 1975)},  // four digits: no window
      {"1.1.00", DMYTODATE(1, 1, 2000)},
      {"31.12.3999", DMYTODATE(31, 12, 3999)},
      {"31.02.99", -1},
      {"29.2.1900", -1},
      {"1.1.4000", -1},
      {"1.1.1599", -1},
      {"0503201", -1},  // year 201
      {"", -1},
      {"no digits", -1},
      {"0.0.0", -1},
      {"99999999999.1.2000", -1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DATESTRINGTODATE(c.text), c.want) << c.text;
  }
}

TEST(DateStringToDate, MissingYearIsTheYearAtLoad) {
  uint16_t year = YearNow();
  // With or without the trailing dot the third group is empty, which selects the year at load.
  EXPECT_EQ(DATESTRINGTODATE("5.3."), DMYTODATE(5, 3, year));
  EXPECT_EQ(DATESTRINGTODATE("5.3"), DMYTODATE(5, 3, year));
}

TEST(DateStringToDate, RoundTripsEveryDayOfTheTwoDigitWindow) {
  // These bounds are exactly the two-digit window; a day outside it would come back in another
  // century.
  for (DayNumber n = DMYTODATE(1, 1, 1980); n <= DMYTODATE(31, 12, 2079); ++n) {
    ASSERT_EQ(DATESTRINGTODATE(DATETOSTRING(n)), n) << DATETOSTRING(n);
  }
}

TEST(FormattedDate, Masks) {
  // Every field has a different value, so a token filled from the wrong field is noticed.
  const DateTimeRec kDt{1999, 3, 5, 7, 8, 9};
  EXPECT_EQ(FORMATTEDDATE(kDt, "hh:ii:ss dd.mm.yy"), "07:08:09 05.03.99");
  EXPECT_EQ(FORMATTEDDATE(kDt, "yyyymmdd.HHIISS"), "19990305.070809");
  EXPECT_EQ(FORMATTEDDATE(kDt, "DD NNN YY  HH:II:SS"), "05 Mar 99  07:08:09");
  EXPECT_EQ(FORMATTEDDATE(kDt, "Dd.Mm.Yyyy"), "05.03.1999");
  EXPECT_EQ(FORMATTEDDATE(kDt, "x"), "x");
  EXPECT_EQ(FORMATTEDDATE(kDt, "dd dd"), "05 dd");  // first occurrence only
  // Cut to 20 characters; a token behind them writes nothing.
  EXPECT_EQ(FORMATTEDDATE(kDt, "12345678901234567890DD"), "12345678901234567890");
  // Here "DD" takes places 19 and 20 and just fits; one character further on, only the "0" of "05"
  // is written.
  EXPECT_EQ(FORMATTEDDATE(kDt, "123456789012345678DD"), "12345678901234567805");
  EXPECT_EQ(FORMATTEDDATE(kDt, "1234567890123456789DD"), "12345678901234567890");
  const DateTimeRec kBad{12345, 13, 123, 99, 0, 0};
  EXPECT_EQ(FORMATTEDDATE(kBad, "dd nnn yyyy hh"), "12 ??? 1234 99");
}

}  // namespace
