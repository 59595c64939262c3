// ZLMINST: installs the suite and imports other programs' configuration.
// It takes no parameters.

#include <cstdio>

#include "install/installer.h"
#include "tui/curses_backend.h"

int main() {
  tui::CursesBackend backend;
  std::string error;
  if (!backend.Open(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const int rc = InstallerMain(&backend);
  backend.Close();
  return rc;
}
