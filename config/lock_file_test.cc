#include "config/lock_file.h"

#include <gtest/gtest.h>

#include <ctime>

#include "config/test_support.h"

namespace {

using cfgtest::TempDir;
using cfgtest::WriteFile;

int64_t LocalTime(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

struct StaleCase {
  int64_t lock, now;
  bool stale;
};

TEST(LockFileTest, StaleAfterMoreThanTwoHoursOfFullDateAndTime) {
  const StaleCase cases[] = {
      {LocalTime(2024, 5, 3, 10, 15), LocalTime(2024, 5, 3, 12, 59), false},
      {LocalTime(2024, 5, 3, 10, 15), LocalTime(2024, 5, 3, 13, 0), true},
      // Across the end of a month only the hours count.
      {LocalTime(2024, 4, 30, 23, 50), LocalTime(2024, 5, 1, 0, 10), false},
      {LocalTime(2024, 4, 30, 20, 50), LocalTime(2024, 5, 1, 0, 10), true},
      // Same day of another month is not "today".
      {LocalTime(2024, 4, 3, 11, 0), LocalTime(2024, 5, 3, 12, 0), true},
      // Stamped in the future (clock set back).
      {LocalTime(2024, 5, 3, 18, 0), LocalTime(2024, 5, 3, 12, 0), true},
      {LocalTime(2024, 5, 3, 13, 0), LocalTime(2024, 5, 3, 12, 0), false},
  };
  for (const StaleCase& c : cases) {
    EXPECT_EQ(LockIsStale(c.lock, c.now), c.stale) << c.lock << " " << c.now;
  }
}

TEST(LockFileTest, TakeIsExclusiveAndReleaseNeedsTheSameFile) {
  TempDir dir;
  const std::string path = dir.dir() + "zelmor.bsy";
  LockStamp stamp;
  int error = 0;
  ASSERT_EQ(TakeLockFile(path, std::time(nullptr), &stamp, &error), LockTake::kTaken);
  LockStamp other;
  EXPECT_EQ(TakeLockFile(path, std::time(nullptr), &other, &error), LockTake::kHeld);
  EXPECT_TRUE(ReleaseLockFile(path, stamp));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(ReleaseLockFile(path, stamp));

  // A stale lock is erased, yet this take fails; the next one succeeds.
  WriteFile(path, "");
  EXPECT_EQ(TakeLockFile(path, std::time(nullptr) + 4 * 3600, &stamp, &error),
            LockTake::kStaleRemoved);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(TakeLockFile(path, std::time(nullptr), &stamp, &error), LockTake::kTaken);

  // Unwritable place: an error, not "held".
  EXPECT_EQ(TakeLockFile(dir.dir() + "no/such/dir/zelmor.bsy", std::time(nullptr),
                         &stamp, &error),
            LockTake::kError);
  EXPECT_NE(error, 0);
}

}  // namespace
