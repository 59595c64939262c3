#pragma once

// The 2-D address lists of SEEN-BY and PATH lines, and the serials of new
// MSGID lines. The MEMMSG operations that edit control lines are declared
// in mem_msg.h and implemented in control_lines.cc.

#include <cstdint>
#include <string_view>
#include <vector>

struct NetNode {
  uint16_t net = 0;
  uint16_t node = 0;
  friend bool operator==(const NetNode&, const NetNode&) = default;
  friend auto operator<=>(const NetNode&, const NetNode&) = default;
};

// Entries of a 2-D list ("5/10 20 6/1"): a word with '/' gives net and
// node, a bare node inherits the net before it. Words without digits
// ("SEEN-BY:", "\x01PATH:") are skipped; lines may be joined with CR.
[[nodiscard]] std::vector<NetNode> ParseNetNodeList(std::string_view text);

// The serial of the next MSGID for a message written at unix_written, the
// clock standing at second_of_day. Serials never repeat within a run: one
// not above the last issued becomes last + 1. With a serial file bound
// (SetMsgIdSerialFile, msgid_serial_file.h) they never repeat across the
// programs and processes sharing it either.
[[nodiscard]] uint32_t NextMsgIdSerial(uint32_t unix_written,
                                       int32_t second_of_day);
