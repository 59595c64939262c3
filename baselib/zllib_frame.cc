// Library version and load-time set-up.

#include "baselib/dates_internal.h"
#include "baselib/zllib.h"

extern "C" int32_t ZLGETDLLVERSION() { return kZllibVersion; }

namespace {

// Runs when the library is loaded; LogHook is constant-initialised before.
[[maybe_unused]] const bool kLoaded = [] {
  zllib::CaptureLoadYear();
  return true;
}();

}  // namespace
