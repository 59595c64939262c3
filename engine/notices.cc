// Sysop notes, notices to links and the SAYERR command.

#include "engine/notices.h"

#include <array>

#include "config/area_link_files.h"
#include "config/console_text.h"
#include "config/language_table.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "config/text_file.h"
#include "config/tosser_base.h"
#include "engine/toss_engine.h"
#include "engine/tosser.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"

namespace {

// Indexed by code - 1, so the order must follow NoticeCode: MSGROUTING at index 7 is kMsgRouting,
// 8. Raising kLast without adding a word leaves an empty entry, which an empty line in the notices
// file would then match. A keyword must hold no blank, since ParseNoticeLine splits there.
constexpr std::array<std::string_view, NoticeCode::kLast> kKeywords = {
    "PKTPWDERR",  "WRITELEVEL", "AREACREATE", "NOT-LINKED", "ECHOAKAERR",
    "SEND-DUPES", "AREAISDOWN", "MSGROUTING", "PKTORIGAKA", "PKTDESTAKA",
    "TXTNACHEOM", "AUTOPASSIV", "READONLY"};

constexpr std::string_view kSysopSubject = "Sysopinfo von Zelmor ";

void Log(int16_t level, const std::string& text, uint16_t detail) {
  LogHook(level, text, detail);
}

std::string ProgramTitle() { return g_program_name + " v" + std::string(kProgramVersion); }

// The netmail folder of the run, or one opened from the settings for this
// call (kept in `own`); null when neither works.
MsgBase* NetmailFolder(TosserBase& run, std::unique_ptr<MsgBase>& own) {
  // The run's own folder is not put into `own`. For an opened one the pointer is valid only as
  // long as the caller keeps `own`.
  if (run.netmail_base() != nullptr) return run.netmail_base();
  const GlobalSettings& s = run.settings();
  if (s.NetmailPath.empty()) return nullptr;
  own = OpenMsgBase(s.NetmailBaseType, s.NetmailPath, 0);
  if (own != nullptr) own->SetDefaultZone(s.DefaultZone);
  return own.get();
}

// A new sysop-notes netmail, header and control lines set.
std::unique_ptr<MEMMSG> NewNotesNetmail(TosserBase& run) {
  auto msg = std::make_unique<MEMMSG>(kMaxMsgBuffer);
  if (!msg->has_buffer() || msg->status() != 0) return nullptr;
  msg->Clear(kKindNetmail);
  FtnAddress aka{};
  (void)run.GetAka(1, &aka);
  // Origin and destination are the same aka, so the note is addressed to this system itself.
  msg->SetOrigAddr(aka);
  msg->SetDestAddr(aka);
  msg->SetFlag(MsgFlags::Local | MsgFlags::Private, true);
  msg->SetFromName(ProgramTitle());
  msg->SetToName("Sysop");
  msg->SetSubject(kSysopSubject);
  (void)msg->SetMsgId();
  msg->SetIntlKludge();
  (void)msg->SetKludge("\x01PID:", ProgramTitle());
  return msg;
}

// Appends the note lines, posting a full netmail and starting a new one
// when a line does not fit any more.
class NotesWriter {
 public:
  NotesWriter(TosserBase& run, MsgBase* folder) : run_(run), folder_(folder) {}
  // The first line creates the netmail, so a writer that gets no line posts nothing. The caller
  // must finish with Post, since no destructor writes the last netmail.
  bool Add(std::string_view line) {
    if (msg_ == nullptr && !Start()) return false;
    // A line of 80 bytes needs 82 free ones; with fewer the netmail is posted and the line opens
    // the next one.
    if (msg_->text_length() + line.size() + 2 > msg_->capacity()) {
      Post();
      if (!Start()) return false;
    }
    return msg_->AppendLine(line);
  }
  void Post() {
    if (msg_ != nullptr && folder_ != nullptr && folder_->WriteMsg(msg_.get()) != 0) {
      Log(-1, "Error: Sysop-Info nicht in den Netmail-Folder geschrieben", 255);
    }
    // Dropped after a failed write too, so the same text is not posted twice.
    msg_.reset();
  }

 private:
  bool Start() {
    msg_ = NewNotesNetmail(run_);
    return msg_ != nullptr;
  }
  TosserBase& run_;
  MsgBase* folder_;
  std::unique_ptr<MEMMSG> msg_;
};

}  // namespace

std::string_view NoticeKeyword(uint16_t code) {
  if (code < 1 || code > NoticeCode::kLast) return {};
  return kKeywords[code - 1];
}

uint16_t NoticeCodeFromKeyword(std::string_view word) {
  const std::string up = STUPCASE(word);
  for (size_t i = 0; i < kKeywords.size(); ++i) {
    if (kKeywords[i] == up) return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

std::string CleanNoticeText(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Without the cast a signed char would make bytes from 128 up negative, and umlauts would fail
    // the test against 32.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 32 && u != 127 && c != '"') out += c;
  }
  return out;
}

std::string FormatNoticeLine(uint16_t code, const FtnAddress& address,
                             std::string_view text) {
  std::string line = std::string(NoticeKeyword(code)) + " " + ADDRTOADDRSTR(address);
  const std::string clean = CleanNoticeText(text);
  // Text made up of removed bytes alone leaves no empty pair of quotes behind.
  if (!clean.empty()) line += " \"" + clean + "\"";
  return line;
}

std::optional<NoticeLine> ParseNoticeLine(std::string_view raw) {
  const std::string line = TRIM(raw);
  const CharSet blank = MakeCharSet(" ");
  NoticeLine n;
  n.code = NoticeCodeFromKeyword(EXTRACTWORD(1, line, blank));
  if (n.code == 0) return std::nullopt;
  (void)PARSEADDR(EXTRACTWORD(2, line, blank), FtnAddress{}, n.address);
  const size_t open = line.find('"');
  if (open != std::string::npos) {
    // In NOT-LINKED 2:240/1.7 "FOO.ECHO" the quotes stand at 21 and 30, which gives 30 - 21 - 1 =
    // 8 characters. Without a closing quote the text runs to the end of the line.
    const size_t close = line.find('"', open + 1);
    n.text = line.substr(open + 1, close == std::string::npos ? std::string::npos
                                                              : close - open - 1);
  }
  return n;
}

bool AppendNoticeLine(const std::string& config_dir, std::string_view line) {
  const std::string path = config_dir + std::string(kNoticeFileName);
  std::string content;
  // Going on after a failed read would replace the queued notices with the new line alone.
  if (FileExists(path) && ReadWholeDataFile(path, &content) != 0) return false;
  if (!content.empty() && !content.ends_with("\r\n")) content += "\r\n";
  content.append(line);
  content += "\r\n";
  return WriteFileAtomic(path, content) == 0;
}

std::string NoticeBody(std::string_view language_text, std::string_view notice_text) {
  std::string body(language_text);
  const size_t at = body.find("%%ERR%%");
  // 7 is the length of the placeholder. The replacement is done once by position, so a placeholder
  // inside the notice text stays as it is.
  if (at != std::string::npos) body.replace(at, 7, notice_text);
  return body + "\r\r<end of Msg>\r";
}

// --- sysop notes ---

void TossEngine::AddSysopNote(std::string_view text) {
  if (run_.netmail_base() == nullptr) {
    ClearNotes();
    return;
  }
  if (run_.TestOption(kOptNoInfoMsg)) return;
  // An empty text is no note but the request to write out those collected so far.
  if (text.empty()) {
    FlushSysopNotes();
    return;
  }
  // Flushing before the append keeps the list at kMaxSysopNotes entries or fewer.
  if (notes_.size() >= kMaxSysopNotes) FlushSysopNotes();
  notes_.emplace_back(text.substr(0, std::min<size_t>(text.size(), 255)));
}

void TossEngine::FlushSysopNotes() {
  if (notes_.empty()) return;
  if (run_.TestOption(kOptNoInfoMsg) || run_.netmail_base() == nullptr) {
    ClearNotes();
    return;
  }
  NotesWriter writer(run_, run_.netmail_base());
  std::vector<std::string> erase_after;
  for (const std::string& note : notes_) {
    if (!note.starts_with("@")) {
      (void)writer.Add(note);
      continue;
    }
    // A note "@name" stands for the lines of that text file. A missing or unreadable file is
    // passed over and not erased.
    const std::string file = note.substr(1);
    std::vector<std::string> lines;
    if (!FileExists(file) || !ReadTextLines(file, &lines)) continue;
    for (const std::string& l : lines) (void)writer.Add(l);
    erase_after.push_back(file);
  }
  writer.Post();
  // Erased only now, after the last Post, and not while the lines are still being collected in the
  // writer.
  for (const std::string& f : erase_after) (void)EraseFile(f);
  ClearNotes();
}

// --- notices to links ---

void TossEngine::ReportErrorToLink(const FtnAddress& address, uint16_t code,
                                   std::string_view text) {
  Link* link = run_.FindLink(address);
  // Only a known link can refuse notices by its flag; a system that is no link still gets its line
  // queued.
  if (link != nullptr && !link->TestFlag(LinkFlag::kSendErrMsg)) return;
  if (address.zone == 0 || code < 1 || code > NoticeCode::kLast) return;
  if (!AppendNoticeLine(run_.config_dir(), FormatNoticeLine(code, address, text))) return;
  // Reached only with a line in the queue, so SAYERR is not asked for without need.
  if (run_.TestOption(kOptSayErrDirect)) run_.AddMode(kModeSayErr);
}

bool WriteNoticeNetmail(std::string_view text, const FtnAddress& address,
                        uint16_t code, TosserBase& run) {
  if (code < 1) return false;
  std::unique_ptr<MsgBase> own;
  MsgBase* folder = NetmailFolder(run, own);
  if (folder == nullptr) return false;
  Link* link = run.FindLink(address);
  // Stricter than ReportErrorToLink: for this code an unknown system gets nothing either.
  if (code == NoticeCode::kAreaIsDown &&
      (link == nullptr || !link->TestFlag(LinkFlag::kSendErrMsg))) {
    return false;
  }
  FtnAddress origin{};
  std::string to = "Sysop";
  if (link != nullptr) {
    origin = link->OriginAka(&run);
    if (!link->record().sysop.empty()) to = link->record().sysop;
  } else if (!run.SelectAka(address, &origin) || origin.zone == 0) {
    return false;
  }
  MEMMSG msg(kMaxMsgBuffer);
  if (!msg.has_buffer()) return false;
  msg.Clear(kKindNetmail);
  msg.SetOrigAddr(origin);
  msg.SetDestAddr(address);
  // KillSent lets AfterVisit in PACK delete the notice once it is flagged sent, even without the
  // general kill/sent option.
  msg.SetFlag(MsgFlags::Local | MsgFlags::Private | MsgFlags::KillSent, true);
  msg.SetFromName(run.sysop_name().empty() ? std::string(kWatchdogName) : run.sysop_name());
  msg.SetToName(to);
  // Text 3000 is the subject and 3000 + code the body, so kMsgRouting takes text 3008.
  msg.SetSubject(LanguageText(3000));
  msg.SetIntlKludge();
  (void)msg.SetMsgId();
  (void)msg.SetKludge("\x01PID:", g_program_name);
  if (link != nullptr) (void)link->GetMsgmailStatus(&msg);
  msg.SeekBodyStart();
  (void)msg.AppendLine(NoticeBody(LanguageText(3000 + code), text));
  return folder->WriteMsg(&msg) == 0;
}

namespace {

// The lines of the notices file from `next` on go into the hold file,
// which then takes the notices file's place.
void KeepUnsentNotices(const std::string& config_dir,
                       const std::vector<std::string>& lines, size_t next) {
  Log(0, "Abbruch durch Anwender", 1);
  Log(0, "rename zlsayerr.zlm in zlsayerr.xxx", 1);
  std::string rest;
  for (size_t i = next; i < lines.size(); ++i) rest += lines[i] + "\r\n";
  const std::string hold = config_dir + std::string(kNoticeHoldName);
  const std::string queue = config_dir + std::string(kNoticeFileName);
  // The rename is not tried when the hold file was not written; the old queue then stays whole,
  // with the lines already handled.
  if (WriteFileAtomic(hold, rest) != 0 || !RenameFileReplacing(hold, queue)) {
    Log(-1, "Error: " + queue + " nicht neu geschrieben", 255);
  }
}

}  // namespace

void SendErrorNotices(Tosser& run) {
  WriteConsoleLine(std::string(19, ' ') + "abbrechen mit ESC");
  WriteConsoleLine("");
  const std::string queue = run.config_dir() + std::string(kNoticeFileName);
  if (FileExists(queue)) {
    std::unique_ptr<MsgBase> own;
    // Tested before the queue is read: without a folder each notice would fail, and the loop would
    // still end with the queue erased.
    if (NetmailFolder(run, own) == nullptr) return;
    std::vector<std::string> lines;
    if (!ReadTextLines(queue, &lines)) return;
    Log(0, "interpretiere Fehlerdatei zlsayerr.zlm", 4);
    size_t i = 0;
    // i outlives the loop to tell where it stopped. With five lines and a stop after the second it
    // is 2, and lines[2] to lines[4] are kept.
    for (; i < lines.size() && !run.abort_requested(); ++i) {
      std::optional<NoticeLine> n = ParseNoticeLine(lines[i]);
      if (!n) continue;
      Log(0, "Fehler-Netmail: " + TRIM(lines[i]), 2);
      (void)WriteNoticeNetmail(n->text, n->address, n->code, run);
    }
    // A stop requested during the last line leaves nothing to keep, so the queue is erased as
    // after a full run.
    if (i < lines.size()) {
      KeepUnsentNotices(run.config_dir(), lines, i);
    } else {
      (void)EraseFile(queue);
    }
  }
  Log(0, "ZLMSAYERR Ende", 4);
}
