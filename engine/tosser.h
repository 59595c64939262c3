#pragma once

// Tosser: ZLM's run object. Its commands are the operations below; Run
// takes the pending command bits lowest first, so the order is always
// UNZIP, TOSS, SAYERR, SCAN, MGR, NOTIFY, RELINK, PACK, BAD, ZIP, IMPORT,
// TOSSII, CLEAN and the daily area statistics.

#include <cstdint>
#include <string_view>

#include "engine/mail_processor.h"

// The exit code of ZLM: 1 a netmail was written into the netmail folder,
// 2 an echomail into a message base, 4 an outbound bundle was made.
inline constexpr uint16_t kErrorlevelNetmail = 1;
inline constexpr uint16_t kErrorlevelEchomail = 2;
inline constexpr uint16_t kErrorlevelBundle = 4;
extern uint16_t g_errorlevel;

class Tosser : public MailProcessor {
 public:
  explicit Tosser(uint16_t flags) : MailProcessor(flags) {}

  virtual void Run();
  virtual void Toss();
  virtual void TossII();
  virtual void NotifyLink();
  virtual void ScanBases();
  virtual void PackNetmail();
  virtual void ScanMgr();
  virtual void ImportMailbox();
  virtual void RetossBad();
  virtual void UnpackInbound();
  virtual void PackOutbound();
  virtual void CleanOutbound();
  virtual void AreaStatistics();
  virtual void WriteTossedAreaList();

 private:
  void RunCommand(uint32_t bit);
};

// SAYERR: the queued notices to links.
void SendErrorNotices(Tosser& run);

// Applies one command-line word (already upper-cased) to the run object.
void ApplyCommandWord(Tosser& run, std::string_view word);

void PrintTosserUsage();

// The dispatcher of ZLM: usage, run object, command words, Run, end line.
// Returns the exit code.
uint16_t TosserMain(uint32_t initial_mode);
