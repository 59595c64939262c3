#pragma once

// The Binkley-style outbound tree and the two ways finished bundles and
// packets reach the mailer: a line in the destination's flow file, or a
// file-attach netmail.
//
// Tree: a node of the zone of own AKA 1 lives in the outbound directory
// itself, a node of another zone in "<outbound>.zzz" (3 hex digits), a point
// in "<node name>.pnt/0000pppp.*". Names are made in lower case, since
// Linux mailers open the exact lower-case names; existing names are found
// without regard to case.

#include <cstdint>
#include <string>
#include <string_view>

#include "baselib/address.h"

class MEMMSG;

// Flavour bits (a link's arcmail and msgmail status).
inline constexpr uint8_t kOutboundHold = 1;
inline constexpr uint8_t kOutboundDirect = 2;
inline constexpr uint8_t kOutboundCrash = 4;

// Prefix modes of a flow-file line.
inline constexpr uint8_t kFlowKeep = 0;      // send, keep the file
inline constexpr uint8_t kFlowTruncate = 1;  // "#": truncate after sending
inline constexpr uint8_t kFlowDelete = 2;    // "^": delete after sending

// The JAM truncate-file bit on an ARCmail attach.
inline constexpr uint32_t kAttrTruncFile = 0x4000;

// ".hlo" hold (1), ".dlo" direct (2), ".clo" crash (4), ".flo" otherwise.
std::string FlowFileExtension(uint8_t flavour);

// Where an outbound tree starts and which zone is its own.
struct OutboundLayout {
  std::string outbound;  // stored path with its trailing separator
  bool has_aka1 = false;
  uint16_t aka1_zone = 0;
};

// The full (stored) name of a destination's file in the tree. The
// extension is cut to 4 characters with its dot ("xxx" becomes ".xxx").
// With make_dirs the zone and point directories are created.
std::string OutboundFileName(const OutboundLayout& layout, const FtnAddress& address,
                             std::string_view extension, bool make_dirs);

// A flow-file line for a file: its native path (the mailer runs on this
// machine) behind the prefix of the mode; no line end.
std::string FlowFileLine(std::string_view stored_file, uint8_t prefix_mode);
// The native path of a stored name (as written when it cannot be mapped).
std::string NativePathOf(std::string_view stored);

enum class FlowAppend : uint8_t {
  kAdded,         // the line was written
  kPresent,       // a line already held the match text
  kCreateFailed,  // the flow file did not exist and could not be made
  kAppendFailed,  // writing to an existing flow file failed
};
// Appends line + CR LF to the flow file unless a line of it contains match.
// A last line without its end gets one first, so no line is ever merged.
FlowAppend AppendFlowLine(const std::string& flow_file, std::string_view line,
                          std::string_view match);

// True when a line of the flow file contains text (case counts).
bool FlowFileHasText(const std::string& flow_file, std::string_view text);

// The ARCmail attach netmail in msg (cleared first): from "ARCmail" to
// to_name (or "Sysop" when it has one character or none), the file's native
// path as subject, MSGID, INTL, TID and FLAGS lines, and the attributes of
// the flavour. program is the name + " v" + version for the TID line.
void BuildArcmailAttach(MEMMSG* msg, std::string_view file_name, std::string_view to_name,
                        const FtnAddress& dest, const FtnAddress& orig, uint8_t flavour,
                        std::string_view program);
