// Console lines leave the program in the locale's character set, on a
// terminal and in a pipe alike; where the locale cannot show a character
// (the C locale) the CP437 bytes pass unchanged, never dropped or replaced.

#include "config/console_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Switches LC_CTYPE for one test and back.
class CtypeLocale {
 public:
  explicit CtypeLocale(const char* name) {
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    old_ = old != nullptr ? old : "C";
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~CtypeLocale() { std::setlocale(LC_CTYPE, old_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

std::string ConsoleBytes(const std::string& line) {
  testing::internal::CaptureStdout();
  WriteConsoleLine(line);
  return testing::internal::GetCapturedStdout();
}

// Umlauts, a sharp s and box characters of code page 437.
const std::string kLine = "(mit tempor\x84rem Inbound) Gr\x81\xE1" "e \xDA\xC4\xBF\xB3\xC0\xC4\xD9";

TEST(ConsoleTextTest, Utf8LocaleGetsUtf8) {
  CtypeLocale utf8("C.UTF-8");
  if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  EXPECT_EQ(ConsoleBytes(kLine),
            "(mit tempor\xC3\xA4rem Inbound) Gr\xC3\xBC\xC3\x9F" "e "
            "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\xE2\x94\x82\xE2\x94\x94\xE2\x94\x80\xE2\x94\x98\n");
  // A text from a packet cannot reach the terminal with escape sequences.
  EXPECT_EQ(ConsoleBytes("a\x1b[2Jb\x07\x7F\x84"), "a[2Jb\xC3\xA4\n");
}

TEST(ConsoleTextTest, CLocaleGetsTheBytesUnchanged) {
  CtypeLocale c("C");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(ConsoleBytes(kLine), kLine + "\n");
  EXPECT_EQ(Cp437ToLocale("plain ASCII"), "plain ASCII");
  // Every byte from 0x80 up survives.
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
  EXPECT_EQ(Cp437ToLocale(high), high);
}

TEST(ConsoleTextTest, LocaleSwitchTakesEffect) {
  CtypeLocale utf8("C.UTF-8");
  if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  EXPECT_EQ(Cp437ToLocale("\x84"), "\xC3\xA4");
  std::setlocale(LC_CTYPE, "C");
  EXPECT_EQ(Cp437ToLocale("\x84"), "\x84");
  std::setlocale(LC_CTYPE, "C.UTF-8");
  EXPECT_EQ(Cp437ToLocale("\x84"), "\xC3\xA4");
}

}  // namespace
