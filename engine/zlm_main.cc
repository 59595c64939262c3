/*
 * Prepares the locale, program arguments and base unit, then returns TosserMain's result.
 */
#include <clocale>

#include "config/tosser_base.h"
#include "engine/tosser.h"
#include "platform/env.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  zelmor::platform::SetProgramArguments(argc, argv);
  InitTosserBaseUnit();
  return TosserMain(0);
}
