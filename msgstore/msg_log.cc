/*
 * Stores the debug query and calls it afresh each time.
 */
#include "msgstore/msg_log.h"

namespace {

MsgDebugFn g_debug = nullptr;

}  // namespace

void SetMsgDebugQuery(MsgDebugFn query) { g_debug = query; }

bool MsgDebugMode() { return g_debug != nullptr && g_debug(); }
