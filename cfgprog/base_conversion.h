#pragma once

// Moving the messages of an area into a base of another kind, for the
// area editor when an area's base type changes.

#include <cstdint>
#include <memory>
#include <string>

class MsgBase;

struct BaseLocation {
  char letter = 0;   // base-type letter
  std::string path;  // as Area::GetBasePath gives it
  uint16_t board = 0;
};

struct BaseConversion {
  bool ok = false;
  uint32_t copied = 0;
  std::string reason;  // why it failed, for the message box and the log
};

// Copies every message of `from` into `to` (header, text, attributes,
// dates, and the reply links between copied messages where `to` keeps
// them), then reads `to` back and compares count and texts. Only when all
// of that succeeded are the old messages removed. On any failure the old
// base is left untouched and what was written into `to` is taken out
// again. A target that already holds messages is refused: they could not
// be told apart from the copies afterwards. HTML pages are a base to write
// into only: converting out of one is refused.
BaseConversion ConvertMsgBase(const BaseLocation& from, const BaseLocation& to);

// Opens the base, or creates it when none of its own files exist. Unlike
// the factory's test, the files of another kind on the same path (a JAM
// base beside the Squish base it becomes) do not count as part of it.
std::unique_ptr<MsgBase> OpenOrCreateAreaBase(const BaseLocation& at, bool* existed = nullptr);

// Deletes the base's messages: its files, or for a Hudson base (which
// holds every board) the messages of its board. False when it cannot be
// opened.
bool EraseAreaBase(const BaseLocation& at);
