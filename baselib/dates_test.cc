/*
 * Checks day numbers, Unix times and clock readings. Known dates come first, then long loops
 * compare the library's arithmetic with the calendar of std::chrono, an independent reference. The
 * clock tests replace the time source through a fixture, so that weekday and seconds can be
 * predicted, and one further test reads the real clock.
 */
#include "baselib/dates.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono;

DateTimeRec Dt(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0,
               uint16_t s = 0) {
  return DateTimeRec{y, mo, d, h, mi, s};
}

TEST(DayNumbers, KnownDays) {
  struct Case {
    uint16_t day, month, year;
    DayNumber want;
  };
  const Case kCases[] = {
      {1, 1, 1600, 0},      {29, 2, 1600, 59},         {1, 3, 1600, 60},  {1, 1, 1970, 135140},
      {1, 1, 2000, 146097}, {31, 12, 3999, 876581},    {29, 2, 1900, -1}, {1, 1, 4000, -1},
      {0, 1, 2000, -1},     {31, 4, 2001, -1},         {1, 13, 2001, -1}, {1, 0, 2001, -1},
      {31, 12, 1599, -1},   {65535, 65535, 65535, -1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DMYTODATE(c.day, c.month, c.year), c.want)
        << c.day << "." << c.month << "." << c.year;
  }
  // Two-digit years here simply mean 1900 + year, without the 1980..2079 window of
  // DATESTRINGTODATE.
  EXPECT_EQ(DMYTODATE(1, 1, 99), DMYTODATE(1, 1, 1999));
  EXPECT_EQ(DMYTODATE(1, 1, 5), DMYTODATE(1, 1, 1905));
  // 2000 is divisible by 400 and has a leap day; 2100 is divisible only by 100 and has none.
  EXPECT_NE(DMYTODATE(29, 2, 2000), -1);
  EXPECT_EQ(DMYTODATE(29, 2, 2100), -1);
}

// Every valid day against the standard library's calendar.
TEST(DayNumbers, EveryDayFrom1600To3999RoundTrips) {
  const sys_days kDay0 = sys_days{year{1600} / January / 1};
  const DayNumber kLast = DMYTODATE(31, 12, 3999);
  ASSERT_EQ(kLast, 876581);
  // Starting at 0 takes in the directly counted days up to 59 and the change to the general
  // formula at day 60.
  for (DayNumber n = 0; n <= kLast; ++n) {
    year_month_day ymd{kDay0 + days{n}};
    auto d = static_cast<uint16_t>(unsigned{ymd.day()});
    auto m = static_cast<uint16_t>(unsigned{ymd.month()});
    auto y = static_cast<uint16_t>(int{ymd.year()});
    ASSERT_EQ(DMYTODATE(d, m, y), n) << d << "." << m << "." << y;
    uint16_t dd = 0, mm = 0, yy = 0;
    DATETODMY(n, dd, mm, yy);
    ASSERT_EQ(dd, d) << n;
    ASSERT_EQ(mm, m) << n;
    ASSERT_EQ(yy, y) << n;
  }
}

TEST(DayNumbers, NegativeDayNumbersGiveZeros) {
  for (DayNumber bad : {-1, -2, -1000, INT32_MIN}) {
    // Nines show whether the outputs are really set to zero rather than left alone.
    uint16_t d = 9, m = 9, y = 9;
    DATETODMY(bad, d, m, y);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(y, 0);
  }
  uint16_t d, m, y;
  DATETODMY(INT32_MAX, d, m, y);  // far future: no overflow, some date
}

TEST(UnixTime, KnownTimesWithoutWrapIn2038) {
  EXPECT_EQ(DTTOUNIXDATE(Dt(1970, 1, 1)), 0u);
  EXPECT_EQ(DTTOUNIXDATE(Dt(1970, 1, 1, 23, 59, 59)), 86399u);
  EXPECT_EQ(DTTOUNIXDATE(Dt(2038, 1, 19, 3, 14, 7)), 2147483647u);
  // One second past the largest signed 32-bit value, which must continue as an unsigned number.
  EXPECT_EQ(DTTOUNIXDATE(Dt(2038, 1, 19, 3, 14, 8)), 2147483648u);
  EXPECT_EQ(DTTOUNIXDATE(Dt(2106, 2, 7, 6, 28, 15)), 4294967295u);
  EXPECT_EQ(DTTOUNIXDATE(Dt(2001, 9, 9, 1, 46, 40)), 1000000000u);

  DateTimeRec dt;
  UNIXTODT(86399, dt);
  EXPECT_EQ(dt, Dt(1970, 1, 1, 23, 59, 59));
  UNIXTODT(4294967295u, dt);
  EXPECT_EQ(dt, Dt(2106, 2, 7, 6, 28, 15));
  UNIXTODT(-1, dt);  // floor division: the day before
  EXPECT_EQ(dt, Dt(1969, 12, 31, 23, 59, 59));
  // An exact multiple of a day must not be rounded down once more; it is midnight of 31 December.
  UNIXTODT(-86400, dt);
  EXPECT_EQ(dt, Dt(1969, 12, 31, 0, 0, 0));
}

TEST(UnixTime, RoundTripsOverTheUnsigned32BitRange) {
  // The step of 69811 seconds is shorter than a day, so no date is skipped while the time of day
  // keeps shifting. The 64-bit counter can pass 0xFFFFFFFF, which a 32-bit one could not, and the
  // loop would not end.
  for (uint64_t s = 0; s <= 0xFFFFFFFFu; s += 9973 * 7) {
    DateTimeRec dt;
    UNIXTODT(static_cast<int64_t>(s), dt);
    ASSERT_EQ(DTTOUNIXDATE(dt), s);
    auto tp = sys_seconds{seconds{s}};
    year_month_day ymd{floor<days>(tp)};
    ASSERT_EQ(dt.year, int{ymd.year()}) << s;
    ASSERT_EQ(dt.month, unsigned{ymd.month()}) << s;
    ASSERT_EQ(dt.day, unsigned{ymd.day()}) << s;
  }
}

// A global, because ClockSource is a plain function pointer and cannot carry data of its own.
DateTimeRec g_fake_now;
DateTimeRec FakeClock() { return g_fake_now; }

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { SetClockSource(&FakeClock); }
  // The source is shared library state; without this reset, later tests would go on reading the
  // fake clock.
  void TearDown() override { SetClockSource(nullptr); }
};

TEST_F(ClockTest, TodayReadsTheClockSource) {
  g_fake_now = Dt(2024, 1, 1, 18, 12, 16);  // a Monday
  EXPECT_EQ(TODAY(), DMYTODATE(1, 1, 2024));
  EXPECT_EQ(GETACTWEEKDAY(), 1);
  EXPECT_EQ(SECOFDAY(), 65536);
  g_fake_now = Dt(2000, 1, 1, 23, 59, 59);  // a Saturday
  DateTimeRec dt;
  GETACTDATETIME16(dt);
  EXPECT_EQ(dt, g_fake_now);
  EXPECT_EQ(GETACTWEEKDAY(), 6);
  // Changing the fake time alone has no effect on GETACTWEEKDAY. SECOFDAY goes through TODAY,
  // which renews the weekday as well: 2 January 2000 is a Sunday, 0.
  g_fake_now = Dt(2000, 1, 2, 0, 0, 0);
  EXPECT_EQ(GETACTWEEKDAY(), 6);  // no new reading yet
  EXPECT_EQ(SECOFDAY(), 0);
  EXPECT_EQ(GETACTWEEKDAY(), 0);
}

TEST(Clock, SystemClockGivesAPlausibleDay) {
  DayNumber today = TODAY();
  // The wide limits only catch a grossly wrong reading, since the actual date is unknown here.
  EXPECT_GT(today, DMYTODATE(1, 1, 2020));
  EXPECT_LT(today, DMYTODATE(1, 1, 2200));
  int32_t sec = SECOFDAY();
  EXPECT_GE(sec, 0);
  EXPECT_LE(sec, 86399);
}

}  // namespace
