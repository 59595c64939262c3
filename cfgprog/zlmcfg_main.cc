#include <clocale>

#include "cfgprog/setup_application.h"
#include "config/tosser_base.h"
#include "platform/env.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  zelmor::platform::SetProgramArguments(argc, argv);
  InitTosserBaseUnit();
  // The name in the headers of the lists and exports it writes.
  g_program_name = "ZLMCFG";
  return SetupMain();
}
