/*
 * Sends one line of text to standard output and flushes it, so that progress shows at once.
 */
#include "install/console_line.h"

#include <cstdio>

void WriteConsoleLineToStdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
