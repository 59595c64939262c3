#include "engine/mail_processor.h"

#include "baselib/zllib.h"
#include "config/language_table.h"
#include "config/modes.h"
#include "dupedb/zlmlib.h"
#include "engine/relink.h"
#include "engine/route.h"
#include "engine/toss_engine.h"
#include "msgstore/file_tools.h"
#include "msgstore/msg_factory.h"

MailProcessor::MailProcessor(uint16_t flags) : TosserBase(flags) {}

MailProcessor::~MailProcessor() {
  // Normally the owner called Done() already (RunObjectDeleter).
  if (!processor_done_) MailProcessor::Done();
}

void MailProcessor::StartUp() {
  TosserBase::StartUp();
  start_second_ = SECOFDAY();
  started_ = std::chrono::steady_clock::now();
  if (status() != kStatusOk) return;
  OpenNetmailFolder();
  if (netmail_base() == nullptr) return;
  TakeUpErrorReport();
}

int64_t MailProcessor::elapsed_seconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                          started_)
      .count();
}

void MailProcessor::OpenNetmailFolder() {
  if (netmail_base() != nullptr) return;
  const GlobalSettings& s = settings();
  std::unique_ptr<MsgBase> base;
  if (!s.NetmailPath.empty()) base = OpenMsgBase(s.NetmailBaseType, s.NetmailPath, 0);
  if (base == nullptr) {
    set_status(kStatusNoNetmailFolder);
    LogHook(-1, LanguageText(11), 255);
    return;
  }
  base->SetDefaultZone(s.DefaultZone);
  netmail_base_slot() = std::move(base);
}

// The report reaches the sysop once: the note names the file, whose lines
// go into the note netmail, and the posting erases it.
void MailProcessor::TakeUpErrorReport() {
  const std::string path = ErrorReportPath();
  if (!FileExists(path)) return;
  if (TestOption(kOptNoInfoMsg)) {
    (void)EraseFile(path);
    return;
  }
  AddSysopNote("@" + path);
}

void MailProcessor::AddSysopNote(std::string_view text) { TossEngineOf(*this).AddSysopNote(text); }

void MailProcessor::Done() {
  if (processor_done_) return;
  processor_done_ = true;
  ShutDownTossEngine(*this);  // posts the notes, closes the local toss packet
  FreeRouteRules();
  CRCDONE();
  TosserBase::Done();
  EndStatusScreenLog();  // the screen's window took the lines of the shutdown
}

void MailProcessor::DrawStatusScreen() { TossEngineOf(*this).DrawStatusScreen(); }

void MailProcessor::RelinkAreas(int mode) { (void)::RelinkAreas(*this, mode != 0); }

void MailProcessor::FreeRouteRules() { ::FreeRouteRules(*this); }
