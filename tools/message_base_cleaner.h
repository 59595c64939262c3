#pragma once

// ZLMCLEAN: packs, purges, re-indexes and links the message bases of the
// areas that ZLM serves. Its run object is ZLM's own, so construction
// loads the whole configuration exactly as ZLM does; the commands then run
// in a fixed order: INDEX, PACKALL, PACK, PACKONE, LINK.
//
// Safety of a pack:
//  - JAM and Squish bases are copied into "zlm_tmp" beside the old base,
//    checked (every write succeeded, the copy holds every kept message),
//    then swapped in: the old files become "zlm_bak", the new ones take the
//    old names, and the backups are erased last. A failure at any point
//    leaves (or puts back) the old base; a "zlm_bak" set left by a killed
//    run blocks that directory's packs until the sysop has looked at it.
//  - A message that cannot be read stops the pack of its base: it is never
//    silently dropped.
//  - A one-file-per-message area is renumbered from the sorted list of its
//    numbered files, each rename refusing to replace a file, so no file
//    can be renamed over another that is still to be kept. Files whose
//    name is not a message number are left alone.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/tosser.h"

class Area;
class LinkCollection;
class MsgBase;

// The command set.
namespace CleanerCommand {
inline constexpr uint32_t kPack = 0x1;
inline constexpr uint32_t kPackAll = 0x2;
inline constexpr uint32_t kPackOne = 0x4;
inline constexpr uint32_t kIndex = 0x8;
inline constexpr uint32_t kLink = 0x10;
inline constexpr uint32_t kNew = 0x100;
inline constexpr uint32_t kHmb = 0x200;
inline constexpr uint32_t kSquish = 0x400;
inline constexpr uint32_t kJam = 0x800;
inline constexpr uint32_t kMsg = 0x1000;
}  // namespace CleanerCommand

inline constexpr int16_t kStatusBadCommandLine = -9;

// Old message numbers to new ones while one base is copied: one step per
// run of kept messages with consecutive old numbers and the same
// difference new - old.
struct RenumberStep {
  int32_t old_number = 0;  // the run's first kept message
  int32_t last_old = 0;    // and its last
  int32_t difference = 0;
};
class RenumberTable {
 public:
  void Clear() { steps_.clear(); }
  // Records that kept message old_number is new_number now; called in
  // ascending order of old numbers.
  void AddRenumberStep(int32_t old_number, int32_t new_number);
  // A last-read pointer's new value: the new number of the last kept
  // message at or below n; 0 when there is none (0 stays "nothing read").
  int32_t MapMsgNumber(int32_t n) const;
  const std::vector<RenumberStep>& steps() const { return steps_; }

 private:
  std::vector<RenumberStep> steps_;
};

class MessageBaseCleaner : public Tosser {
 public:
  // Flags are always 0: the cleaner takes the lock like ZLM. The command
  // line is read by the start-up (Start), after the configuration.
  MessageBaseCleaner(uint32_t initial_commands, std::string tag);
  ~MessageBaseCleaner() override;

  void Done() override;

  bool TestCleanerCommand(uint32_t mask) const { return (commands_ & mask) != 0; }
  void ClearCleanerCommand(uint32_t mask) { commands_ &= ~mask; }
  uint32_t commands() const { return commands_; }
  const std::string& one_tag() const { return one_tag_; }

  // The commands.
  void ReindexAreas();
  void PackAreas();
  void PackAllAreas();
  void PackOneArea();
  void LinkReplyChains();
  void LinkArea(Area* area);

  // JAM and Squish: copies the messages from number `first` on (without
  // deleted and, with Daysold, too old ones) into a new base and swaps it
  // in. False when the old base was left as it was.
  bool PurgeAndRebuild(Area* area, int32_t first);
  // Erases the files below `first` and renumbers the rest from 1.
  bool PackMsgDirectory(Area* area, int32_t first);
  void PackHudsonBase();

  const RenumberTable& renumber_table() const { return renumber_; }

 protected:
  // The mail processor's start-up, then the command line.
  void StartUp() override;

 private:
  void ReadCommandLine();
  bool FormatSwitchOn(char base_type) const;
  // The key check of the loops; true: stop the command.
  bool StopRequested();
  // First message to keep when the area is packed down to its limits;
  // 1 when the base does not open.
  int32_t FirstToKeep(Area* area);
  void PackFirstFrom(Area* area, int32_t first);

  bool CopyKeptMessages(Area* area, int32_t first, MsgBase& from, MsgBase& to,
                        uint32_t* written);
  bool UpdateLastRead(char base_type, const std::string& from, const std::string& to);
  bool ReplaceBaseFiles(char base_type, const std::string& temp_path,
                        const std::string& base_path);

  RenumberTable renumber_;
  std::string one_tag_;
  bool jam_ = false;
  bool hmb_ = false;
  bool squish_ = false;
  bool msg_ = false;
  bool all_formats_ = false;  // no format switch given
  std::unique_ptr<LinkCollection> links_;
  uint32_t commands_ = 0;
};

void PrintCleanerUsage();

// The program: banner, usage or run object and its commands. Always 0.
int CleanerMain(uint32_t initial_commands, const std::string& tag);
