/*
 * Prepares locale, arguments and base unit, then exits with the result of CleanerMain.
 */
#include <clocale>

#include "config/tosser_base.h"
#include "platform/env.h"
#include "tools/message_base_cleaner.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  zelmor::platform::SetProgramArguments(argc, argv);
  InitTosserBaseUnit();
  return CleanerMain(0, "");
}
