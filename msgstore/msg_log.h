#pragma once

// Logging of the message model: lines go through the module's LogHook; the
// run object's debug flag is learnt through a query the program installs at
// start-up (until then debug mode is off).

#include <cstdint>
#include <string_view>

#include "baselib/log_hook.h"

using MsgDebugFn = bool (*)();

void SetMsgDebugQuery(MsgDebugFn query);  // null: debug mode off
bool MsgDebugMode();

// Level: negative an error, 0 normal, 1 highlighted; Detail 0 to 255.
inline void MsgLog(int16_t level, std::string_view text, uint16_t detail) {
  LogHook(level, text, detail);
}
