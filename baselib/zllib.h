#pragma once

// ZLLIB, libzllib.so: the base library every program and ZLMLIB bind.
// Texts are CP437 byte strings as the suite's files hold them: every string
// argument counts as its first 255 characters and every string result holds
// at most 255 (see text.h).

#include <cstdint>

#include "baselib/address.h"
#include "baselib/crc32.h"
#include "baselib/dates.h"
#include "baselib/export.h"
#include "baselib/log_hook.h"
#include "baselib/paths.h"
#include "baselib/text.h"

// The interface version of the library; programs refuse one below
// kZllibMinVersion.
inline constexpr int32_t kZllibVersion = 103;
inline constexpr int32_t kZllibMinVersion = 102;

extern "C" ZLLIB_API int32_t ZLGETDLLVERSION();
