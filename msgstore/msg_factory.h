#pragma once

// The one place message bases are made: from an area's base-type letter
// and a path. Kinds whose class is not built into this program report
// themselves as unavailable; they never pass for a working base.

#include <cstdint>
#include <memory>
#include <string>

#include "msgstore/msg_base.h"

enum class MsgFactoryStatus {
  kOk,
  kEmptyPath,      // nothing made, nothing logged
  kUnknownLetter,  // not a base-type letter (logged)
  kPassthrough,    // 'P': the area has no base (logged)
  kUnavailable,    // a known kind not built into this program (logged)
  kIncomplete,     // some files of the base exist, others not (logged)
  kOpenFailed,     // Open or Create gave a non-zero status
};

struct MsgBaseMade {
  std::unique_ptr<MsgBase> base;  // null unless status is kOk
  MsgFactoryStatus status = MsgFactoryStatus::kOk;
  int16_t base_status = 0;  // the base's status after a failed Open/Create
};

// True when the kind's class is built into this program.
[[nodiscard]] bool MsgBaseKindAvailable(MsgBaseKind kind);

// CreateMsgBase with the reason for a null base.
[[nodiscard]] MsgBaseMade MakeMsgBase(char letter, const std::string& path);
[[nodiscard]] MsgBaseMade MakeOpenMsgBase(char letter, const std::string& path,
                                          uint16_t board);
[[nodiscard]] MsgBaseMade MakeOpenOrCreateMsgBase(char letter,
                                                  const std::string& path,
                                                  uint16_t board);

// A base with its path set, or null.
[[nodiscard]] std::unique_ptr<MsgBase> CreateMsgBase(char letter,
                                                     const std::string& path);
// Destroys the base (when not null) and nulls the variable; always true.
bool DisposeMsgBase(std::unique_ptr<MsgBase>& base);
// An open base, or null (nothing logged here; callers report).
[[nodiscard]] std::unique_ptr<MsgBase> OpenMsgBase(char letter,
                                                   const std::string& path,
                                                   uint16_t board);
// An open base, created first when none of its files exist. A base that
// exists only in part is refused and nothing is created.
[[nodiscard]] std::unique_ptr<MsgBase> OpenOrCreateMsgBase(
    char letter, const std::string& path, uint16_t board);
// Close, then destroy; true when Close gave 0, false for a null base.
bool CloseMsgBase(std::unique_ptr<MsgBase>& base);
