// The area manager: finding requests, parsing them, the replies, and the
// commands that change a link's own settings.

#include "engine/area_manager.h"

#include <new>
#include <string>
#include <vector>

#include "config/area.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "config/text_file.h"
#include "engine/mail_processor.h"
#include "engine/toss_engine.h"
#include "engine/tosser.h"
#include "msgstore/archiver_kind.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "platform/env.h"

namespace {

// Reads the requests of links, carries out their commands and writes the answers as netmail.
// ScanMgr takes requests from the netmail folder and NotifyLink builds them in memory; both end in
// ProcessAreamgrMessage, which gives each request an AreaManager of its own. Process finds the
// link and checks the password, then hands the subject words and text lines to RunCommand, which
// sorts them by their first character. The handlers share link_, the rescan settings and one open
// reply. Answers gather there through AddReplyLine, so StartReply has to come first and
// FinishReply last, or the collected lines are not sent.
constexpr int kMaxReplyLines = 500;
constexpr size_t kMaxNameLength = 15;
constexpr size_t kMaxNotifyCommand = 40;
constexpr int kMaxNotifyCommands = 5;
// Room kept free in a reply for the lines that close it.
constexpr size_t kReplyClosingRoom = 300;
// Request lines are read whole, so that the tail of an overlong line is
// never taken as a command of its own.
constexpr size_t kMaxRequestLine = kMaxMsgBuffer;

const CharSet kBlank = MakeCharSet(" ");
const CharSet kBlankComma = MakeCharSet(" ,");
const CharSet kBlankEquals = MakeCharSet(" =");

std::string Version() { return g_program_name + " v" + std::string(kProgramVersion); }

std::string TearLine() { return "\r--- " + Version(); }

struct SubjectOption {
  std::string_view option;
  std::string_view command;
};

// Looked up for subject words only, before RunCommand sees them. RunCommand itself would read "-L"
// as an order to cancel area L, and that is what it does with such a line in the text.
constexpr SubjectOption kSubjectOptions[] = {
    {"-L", "%LIST"},     {"-Q", "%QUERY"},  {"-H", "%Help"},  {"-?", "%Help"},
    {"-U", "%UNLINKED"}, {"-S", "%STATUS"}, {"-P", "%PAUSE"}, {"-A", "%ACTIV"},
};

std::string SubjectCommand(const std::string& word) {
  const std::string upper = STUPCASE(word);
  for (const SubjectOption& o : kSubjectOptions) {
    if (upper == o.option) return std::string(o.command);
  }
  return word;
}

// The number behind the first of the delimiters; `fallback` without one.
int32_t NumberBehind(std::string_view command, std::string_view delims, int32_t fallback) {
  // "RESCAN=50" with "=" gives 50 and "DAYS: 14" with " :=" gives 14. "DAYS=" has nothing behind
  // the delimiter and gives the fallback.
  const size_t at = command.find_first_of(delims);
  if (at == std::string_view::npos) return fallback;
  const std::string rest = TRIM(command.substr(at + 1));
  if (rest.empty()) return fallback;
  return STR2DWORD(EXTRACTWORD(1, rest, kBlank));
}

bool Exact(std::string_view word, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (word == n) return true;
  }
  return false;
}

}  // namespace

bool IsAreamgrName(std::string_view name) {
  const std::string first = STUPCASE(TRIM(EXTRACTWORD(1, TRIM(name), kBlank)));
  if (first.empty()) return false;
  std::string names = "AREAMGR AREAFIX ZELMOR ";
  const std::string extra = LanguageText(1);
  // An extra text that begins with this mark is left out, as its pieces would otherwise count as
  // names.
  if (extra.rfind("zlmlng[", 0) != 0) names += STUPCASE(extra);
  const CharSet delims = MakeCharSet(" ,");
  const uint8_t n = WORDCOUNT(names, delims);
  for (uint8_t i = 1; i <= n; ++i) {
    std::string word = EXTRACTWORD(i, names, delims);
    // The names of the list are cut here but the first word of the message name is not, so a first
    // word of more than 15 characters never matches.
    if (word.size() > kMaxNameLength) word.resize(kMaxNameLength);
    if (!word.empty() && word == first) return true;
  }
  return false;
}

AreaManager::AreaManager(MailProcessor& run) : run_(run) {}
// Defined here because the header only declares MEMMSG, and the unique_ptr to the reply needs the
// full type to delete it.
AreaManager::~AreaManager() = default;

// Logs with whatever is known: without a link or an area the matching has_ field is not set here.
// Handlers can therefore pass the null area of a tag that was not found.
void AreaManager::Event(std::string_view text, const Area* area) {
  LogSubject s;
  if (link_ != nullptr) {
    s.has_link = true;
    s.link_address = ADDRTOADDRSTR(link_->address());
    s.link_dupes = link_->dupe_count();
  }
  if (area != nullptr) {
    s.has_area = true;
    s.area_name = area->record().AreaName;
  }
  WriteLogEvent(run_, kLogAreaMgr, s, text);
}

// --- processing one request ---

void AreaManager::Process(MEMMSG* request, const FtnAddress& sender) {
  if (request == nullptr) return;
  request_ = request;
  sender_ = sender;
  rescan_count_ = -1;
  days_ = -1;
  stop_ = false;
  // The link must be known before StartReply, which takes the origin address and the netmail
  // status from it.
  link_ = run_.FindLink(sender);
  StartReply("");
  request->SeekBodyStart();
  if (link_ == nullptr) {
    AnswerUnknownSender();
    FinishReply();
    return;
  }
  const std::string subject = request->GetSubject();
  // The first subject word is the password. It is upper-cased before the comparison, so the stored
  // one must be in upper case too; ChangeMgrPassword stores it that way.
  const std::string password = STUPCASE(TRIM(EXTRACTWORD(1, subject, kBlank)));
  // A link without a password gets no service: anybody could use its name.
  if (link_->record().mgrpwd.empty() || password != link_->record().mgrpwd) {
    if (link_->record().mgrpwd.empty()) {
      LogHook(-1, "Areamgr: " + ADDRTOADDRSTR(sender) + " hat kein Areamgr-Passwort", 4);
    }
    AddReplyLine(LanguageText(2896) + password);
    FinishReply();
    return;
  }
  const uint8_t words = WORDCOUNT(subject, kBlank);
  // Word 1 was the password, so commands start at word 2. The split is at blanks only: "+FOO,R=50"
  // stays one command, while "+FOO R=50" would become two. A "---" word sets stop_ and the text is
  // then not read at all.
  for (uint8_t i = 2; i <= words && !stop_; ++i) {
    RunCommand(SubjectCommand(EXTRACTWORD(i, subject, kBlank)));
  }
  std::string line;
  while (!stop_ && !request->AtEnd() && !run_.abort_requested()) {
    request->ReadTextLine(line, kMaxRequestLine);
    RunCommand(line);
  }
  FinishReply();
}

void AreaManager::AnswerUnknownSender() {
  AddReplyLine(LanguageText(2895));
  AddReplyLine("");
  LinkList* links = run_.link_list();
  if (links == nullptr) return;
  const std::string from = STUPCASE(request_->GetFromName());
  for (Link* l : *links) {
    const std::string& sysop = l->record().sysop;
    // Without the test for an empty sysop, a request with an empty sender name would match each
    // link that has no sysop entered.
    if (sysop.empty() || STUPCASE(sysop) != from) continue;
    AddReplyLine(LanguageText(2897) + sysop);
    AddReplyLine(LanguageText(2898) + ADDRTOADDRSTR(l->address()));
    AddReplyLine(LanguageText(2899));
    AddReplyLine("");
  }
}

// Text from a semicolon on is a remark and is dropped; without one, find gives npos and substr
// keeps the whole line. The rest is trimmed and upper-cased, so the handlers compare against
// upper-case words only.
void AreaManager::RunCommand(std::string_view raw) {
  const size_t semicolon = raw.find(';');
  const std::string command = STUPCASE(TRIM(raw.substr(0, semicolon)));
  if (command.empty()) return;
  // Has to come before the switch, where a tear line such as "--- Name" would be taken as an order
  // to cancel an area.
  if (command.rfind("---", 0) == 0) {
    stop_ = true;
    return;
  }
  switch (command[0]) {
    case '%':
      RunPercentCommand(std::string_view(command).substr(1));
      break;
    case '+':
      AreaRequest(std::string_view(command).substr(1));
      break;
    case '-': {
      const std::string tag = TRIM(std::string_view(command).substr(1));
      if (tag.find('*') != std::string::npos) {
        // A lone "-*" also comes this way and ends in DisconnectAllAreas.
        DisconnectAreaPattern(tag);
      } else {
        DisconnectArea(tag, true);
      }
      break;
    }
    default:
      AreaRequest(command);
      break;
  }
}

void AreaManager::AreaRequest(std::string_view text) {
  const std::string tag = TRIM(EXTRACTWORD(1, text, kBlankComma));
  // Parsed before the area is connected, because ConnectArea reads rescan_count_ and days_ to
  // decide on a rescan.
  const bool rescan_option = ParseRescanOptions(text);
  if (tag.find('*') != std::string::npos) {
    ConnectAreaPattern(tag);
  } else {
    ConnectArea(tag);
  }
  // An R option holds for its own line only. A count set by %RESCAN stays for the following area
  // lines, until a line with an R option clears it.
  if (rescan_option) rescan_count_ = -1;
}

// Gets the command without its "%", already in upper case. Words that match no branch are passed
// over without an answer. The commands run in the order they are written, so %RESCAN and %DAYS
// affect only area requests that come after them.
void AreaManager::RunPercentCommand(std::string_view word) {
  if (Exact(word, {"LIST", "L"})) {
    ListAreas();
  } else if (word == "STATUS") {
    SendStatus();
  } else if (Exact(word, {"HELP", "HILFE"})) {
    SendHelp();
  } else if (Exact(word, {"ALL", "+ALL", "+*"})) {
    ConnectAllAreas();
  } else if (Exact(word, {"-ALL", "-*"})) {
    DisconnectAllAreas();
  } else if (word == "PAUSE") {
    link_->SetFlag(LinkFlag::kActive, false);
    SendStatus();
    Event("%PAUSE");
  } else if (Exact(word, {"RESUME", "ACTIV", "ACTIVE"})) {
    link_->SetFlag(LinkFlag::kActive, true);
    SendStatus();
    QueryAreas();
    Event("%RESUME");
  } else if (word == "QUERY") {
    QueryAreas();
  } else if (word == "UNLINKED") {
    ListUnlinkedAreas();
  } else if (Exact(word, {"AVAIL", "AVAILABLE"})) {
    ListAvailableAreas();
  } else if (word.starts_with("COMPRESS")) {
    ChangeCompression(EXTRACTWORD(2, word, kBlankEquals));
  } else if (word.starts_with("RESCAN")) {
    // "%RESCAN=50" sets 50. A bare "%RESCAN" sets 0, which is not "off" but a rescan from message
    // 1; off is -1.
    rescan_count_ = NumberBehind(word, "=", 0);
  } else if (word.starts_with("DAYS")) {
    days_ = NumberBehind(word, " :=", 0);
  } else if (word.starts_with("PWD")) {
    ChangeMgrPassword(TRIM(EXTRACTWORD(2, word, kBlankEquals)));
  } else if (word.starts_with("PKTPWD")) {
    ChangePktPassword(TRIM(EXTRACTWORD(2, word, kBlankEquals)));
  } else if (word.starts_with("NEWAREAINFO-")) {
    // Tested before the form without the minus sign, since starts_with("NEWAREAINFO") is true for
    // both and would switch the flag on.
    link_->SetFlag(LinkFlag::kNewAreaInfo, false);
    AddReplyLine(LanguageText(2946));
    Event("%NEWAREAINFO OFF");
  } else if (word.starts_with("NEWAREAINFO")) {
    link_->SetFlag(LinkFlag::kNewAreaInfo, true);
    AddReplyLine(LanguageText(2945));
    Event("%NEWAREAINFO ON");
  }
}

// --- replies ---

void AreaManager::StartReply(std::string_view subject) {
  // The buffer is allocated once and used again for each following reply of the request. If that
  // fails, reply_ stays null, AddReplyLine drops its lines, and the commands still run.
  if (reply_ == nullptr) {
    reply_.reset(new (std::nothrow) MEMMSG(kMaxMsgBuffer));
    if (reply_ == nullptr) {
      LogHook(-1, LanguageText(32), 255);
      return;
    }
  }
  if (reply_->status() != 0 || !reply_->has_buffer()) {
    LogHook(-1, LanguageText(31), 255);
    reply_.reset();
    return;
  }
  MEMMSG& m = *reply_;
  m.Clear(kKindNetmail);
  const GlobalSettings& s = run_.settings();
  if (!s.AreaMgrMsgFrom.empty()) {
    m.SetFromName(s.AreaMgrMsgFrom);
  } else if (!run_.sysop_name().empty()) {
    m.SetFromName(run_.sysop_name());
  } else {
    m.SetFromName(Version());
  }
  m.SetToName(request_ != nullptr ? request_->GetFromName() : std::string());
  // Kept so that a split can go on under the same subject. An empty one is kept as empty and gets
  // the default text 2900 again.
  reply_subject_ = std::string(subject);
  m.SetSubject(subject.empty() ? LanguageText(2900) : std::string(subject));
  FtnAddress origin{};
  // A known link is answered from the AKA meant for it. For an unknown sender the AKA is chosen by
  // the address the request was sent to, and the first own AKA steps in when that gives none or
  // one with zone 0.
  if (link_ != nullptr) {
    origin = link_->OriginAka(&run_);
  } else if (request_ == nullptr || !run_.SelectAka(request_->header().DestAddr, &origin) ||
             origin.zone == 0) {
    (void)run_.GetAka(1, &origin);
  }
  m.SetOrigAddr(origin);
  m.SetDestAddr(sender_);
  (void)m.SetMsgId();
  m.SetIntlKludge();
  if (request_ != nullptr) {
    const std::string msgid = request_->GetKludge("\x01MSGID:");
    // Ties the answer to the request by its message id. A request without one gets a reply without
    // this kludge.
    if (!msgid.empty()) (void)m.SetKludge("\x01REPLY:", msgid);
  }
  m.SetFlag(MsgFlags::Local | MsgFlags::Private, true);
  m.SetFlag(MsgFlags::KillSent, run_.TestAreaMgrOption(kMgrKillAreaMgrMsg));
  if (link_ != nullptr) (void)link_->GetMsgmailStatus(&m);
  (void)m.SetKludge("\x01PID:", Version());
  // Counts text lines only, not kludges. FlushReply and FinishReply send nothing while it is 0, so
  // a request that produced no answer leaves no empty netmail.
  reply_lines_ = 0;
}

void AreaManager::AddReplyLine(std::string_view text) {
  if (reply_ == nullptr) return;
  // A reply is split after 500 lines, and also before its buffer would run
  // full, so that no line of a long list is lost.
  const size_t room = reply_->capacity() - reply_->text_length();
  // With a line of 80 characters the split comes once fewer than 380 bytes are free. The test for
  // reply_lines_ > 0 keeps a single huge line from sending empty replies. The closing lines go
  // straight to AppendLine, as calling this method for them could start the split again.
  if (reply_lines_ > kMaxReplyLines ||
      (reply_lines_ > 0 && room < text.size() + kReplyClosingRoom)) {
    (void)reply_->AppendLine(" ");
    (void)reply_->AppendLine(LanguageText(2901));
    (void)reply_->AppendLine(" ");
    (void)reply_->AppendLine(TearLine());
    WriteReply();
    // A copy is needed: StartReply assigns reply_subject_ and afterwards still reads its argument,
    // which would otherwise point into the replaced string.
    const std::string subject = reply_subject_;
    StartReply(subject);
    if (reply_ == nullptr) return;
  }
  if (reply_->AppendLine(text)) ++reply_lines_;
}

void AreaManager::WriteReply() {
  MsgBase* folder = run_.netmail_base();
  if (folder == nullptr || reply_ == nullptr) return;
  // The errorlevel bit is set only for a netmail that was really written. After a failure the
  // reply is logged and given up, not tried again.
  if (folder->WriteMsg(reply_.get()) != 0) {
    LogHook(-1, "Error: " + LanguageText(113), 255);
    return;
  }
  g_errorlevel |= kErrorlevelNetmail;
}

// Needs a reply that is not null; both callers test that. It neither frees the reply nor resets
// the line count, which is left to them.
void AreaManager::CloseAndWriteReply() {
  (void)reply_->AppendLine(" ");
  (void)reply_->AppendLine(TearLine());
  WriteReply();
}

void AreaManager::FlushReply(std::string_view subject) {
  if (reply_ != nullptr && reply_lines_ > 0) CloseAndWriteReply();
  StartReply(subject);
}

void AreaManager::FinishReply() {
  if (reply_ != nullptr && reply_lines_ > 0) CloseAndWriteReply();
  reply_.reset();
  reply_lines_ = 0;
}

// --- link settings ---

namespace {

// The log text and limit of one kind of password, with the numbers of the language texts for its
// three outcomes. The lower limit of three characters is in the methods.
struct PasswordRule {
  std::string_view event;
  size_t max_length;
  int too_long, too_short, done;
};

constexpr PasswordRule kMgrPassword{"change MGR password", 15, 2939, 2938, 2937};
constexpr PasswordRule kPktPassword{"change PKT password", 8, 2942, 2941, 2940};

}  // namespace

void AreaManager::ChangeMgrPassword(std::string_view value) {
  // Logged ahead of the permission check, so that refused attempts are in the log as well.
  Event(kMgrPassword.event);
  if (!link_->TestFlag(LinkFlag::kChangePwdOk)) {
    AddReplyLine(LanguageText(2943));
    return;
  }
  if (value.empty()) return;
  if (value.size() > kMgrPassword.max_length) {
    AddReplyLine(LanguageText(kMgrPassword.too_long));
  } else if (value.size() <= 2) {
    AddReplyLine(LanguageText(kMgrPassword.too_short));
  } else if (!IsAcceptableAreaTag(value)) {
    AddReplyLine("Unzulaessige Zeichen im Passwort, nicht geaendert.");
  } else {
    // Upper case is required by the comparison in Process. The running request was checked at its
    // start, so its remaining commands still run; the next request needs the new password.
    link_->mutable_record().mgrpwd = STUPCASE(value);
    link_->set_modified(true);
    AddReplyLine(LanguageText(kMgrPassword.done));
  }
}

void AreaManager::ChangePktPassword(std::string_view value) {
  Event(kPktPassword.event);
  if (!link_->TestFlag(LinkFlag::kChangePwdOk)) {
    AddReplyLine(LanguageText(2943));
    return;
  }
  if (value.empty()) return;
  // With a limit of 8, a value of 3 to 8 characters passes and one of 9 gets text 2942.
  if (value.size() > kPktPassword.max_length) {
    AddReplyLine(LanguageText(kPktPassword.too_long));
  } else if (value.size() <= 2) {
    AddReplyLine(LanguageText(kPktPassword.too_short));
  } else if (!IsAcceptableAreaTag(value)) {
    AddReplyLine("Unzulaessige Zeichen im Passwort, nicht geaendert.");
  } else {
    link_->mutable_record().pktpwd = STUPCASE(value);
    link_->set_modified(true);
    AddReplyLine(LanguageText(kPktPassword.done));
  }
}

void AreaManager::ChangeCompression(std::string_view value) {
  const std::string want = STUPCASE(TRIM(value));
  const PackerTable& dos = run_.packer_tables().table(PackerPlatform::kDos);
  // Kinds count from 1 and the table from 0. A packer can be chosen only if the DOS table has both
  // its pack and its unpack command.
  auto usable = [&](int k) {
    const PackerDef& d = dos[static_cast<size_t>(k - 1)];
    return !d.Add.empty() && !d.Extract.empty();
  };
  if (want != "?") {
    for (int k = 1; k <= kArchiverKindCount; ++k) {
      if (ArchiverName(k) != want || !usable(k)) continue;
      LinkRecord& r = link_->mutable_record();
      const std::string old_name = ArchiverNameOfLetter(r.packer);
      // The link is marked as modified only on a real change, but the answer with old and new name
      // comes in either case. The old name has to be read before this point.
      if (r.packer != ArchiverLetter(k)) {
        r.packer = ArchiverLetter(k);
        link_->set_modified(true);
      }
      AddReplyLine(LanguageText(2931) + old_name + LanguageText(2932) + ArchiverName(k) +
                   LanguageText(2933));
      return;
    }
  }
  // Reached by "?" and also by a name that is unknown or not usable, so a wrong name is answered
  // with the list of those that work.
  AddReplyLine(LanguageText(2935));
  std::string names;
  for (int k = 1; k <= kArchiverKindCount; ++k) {
    if (usable(k)) names += " " + ArchiverName(k);
  }
  if (names.size() > 80) names.resize(80);
  AddReplyLine(names);
}

void AreaManager::SendHelp() {
  const std::string path = run_.config_dir() + "AREAFIX.HLP";
  std::vector<std::string> lines;
  if (!FileExists(path) || !ReadTextLines(path, &lines)) {
    LogHook(-1, LanguageText(10) + " AREAFIX.HLP", 1);
    return;
  }
  // The help goes out as a netmail of its own: this flush sends the answers so far, and the second
  // one sends the help and goes back to the default subject. A missing help file is only logged,
  // before the open reply is touched.
  FlushReply(LanguageText(2919));
  for (const std::string& l : lines) AddReplyLine(l);
  FlushReply("");
}

// --- the commands ---

void ProcessAreamgrMessage(MailProcessor& run, MEMMSG* request, const FtnAddress& sender) {
  if (request == nullptr) return;
  AreaManager manager(run);
  manager.Process(request, sender);
}

namespace {

// Zone 0 in an address of a request means the zone of the first own AKA.
bool FillZone(MailProcessor& run, FtnAddress* a) {
  // The result says that the zone was missing, not that one was found; the callers use it only for
  // a debug message.
  if (a->zone != 0) return false;
  FtnAddress aka{};
  if (run.GetAka(1, &aka)) a->zone = aka.zone;
  return true;
}

void HandleFolderMessage(MailProcessor& run, MsgBase& folder, MEMMSG& msg, uint32_t number) {
  const MsgHeader& h = msg.header();
  FtnAddress dest = h.DestAddr;
  if (FillZone(run, &dest) && g_debug) {
    LogHook(0, "ScanMgr: Msg ohne Ziel-Zonenr, Default-Zone gesetzt", 1);
  }
  // Requests to other systems stay in the folder as they are, without the received flag.
  if (!run.IsOwnAka(dest)) return;
  FtnAddress sender = h.OrigAddr;
  if (FillZone(run, &sender) && g_debug) {
    LogHook(0, "ScanMgr: Msg ohne Abs.-Zonenr, Default-Zone gesetzt", 1);
  }
  LogHook(0, LanguageText(2887) + " " + h.FromName, 4);
  if (g_debug) LogHook(0, "AreamgrMsg: von " + ADDRTOADDRSTR(sender), 4);
  ProcessAreamgrMessage(run, &msg, sender);
  // Either way the request must not be found again: it is deleted, or marked as received, which
  // kSkip in ScanMgr leaves out. Otherwise the next scan would carry it out a second time.
  if (run.TestAreaMgrOption(kMgrKillAreaMgrReq)) {
    if (folder.DeleteMsg(number) && g_debug) LogHook(0, LanguageText(2888), 1);
  } else {
    MsgHeader done = h;
    done.Attributes |= MsgFlags::Received;
    if (!folder.UpdateHeader(number, done)) {
      LogHook(-1, "Areamgr: Msg " + std::to_string(number) + " nicht als empfangen markiert", 4);
    }
  }
}

}  // namespace

void ScanMgr(MailProcessor& run) {
  MsgBase* folder = run.netmail_base();
  if (folder == nullptr) {
    if (g_debug) LogHook(-1, "ScanMgr: " + LanguageText(11), 255);
    return;
  }
  std::unique_ptr<MEMMSG> msg(new (std::nothrow) MEMMSG(kMaxMsgBuffer));
  if (msg == nullptr || msg->status() != 0 || !msg->has_buffer()) {
    LogHook(-1, LanguageText(31), 255);
    return;
  }
  LogHook(0, "Areamgr: Scan Netmailfolder", 4);
  // Replies written during the scan get higher numbers and are not read.
  const uint32_t highest = folder->GetHighMsgNum();
  constexpr uint32_t kSkip =
      MsgFlags::Sent | MsgFlags::Received | MsgFlags::InTransit | MsgFlags::Deleted;
  for (folder->SeekMsg(1); folder->MsgFound() && !run.abort_requested();) {
    const uint32_t number = folder->GetCurrentMsgNum();
    if (number > highest) break;
    if (folder->ReadMsg(msg.get()) == 0 && folder->status() == 0 && !msg->TestFlag(kSkip) &&
        IsAreamgrName(msg->GetToName())) {
      HandleFolderMessage(run, *folder, *msg, number);
    }
    // Goes on from the remembered number, since handling the request may have written replies and
    // deleted this message, so the folder's own position cannot be relied on.
    folder->SeekMsg(number + 1);
  }
}

namespace {

struct NotifyCall {
  std::string target = "*";
  std::vector<std::string> commands;
};

// For "NOTIFY * %query %list" the target is "*" and the two commands follow. Parameters before
// NOTIFY are skipped; without the word at all, i ends at the size and the defaults stay.
NotifyCall ReadNotifyCall(const std::vector<std::string>& params) {
  NotifyCall call;
  size_t i = 0;
  while (i < params.size() && STUPCASE(params[i]) != "NOTIFY") ++i;
  if (i + 1 < params.size()) call.target = params[i + 1];
  // The first parameter without "%" ends the list, even if more commands follow it.
  for (size_t k = i + 2; k < params.size() && params[k].starts_with('%'); ++k) {
    if (call.commands.size() >= static_cast<size_t>(kMaxNotifyCommands)) break;
    std::string c = params[k].substr(0, kMaxNotifyCommand);
    if (call.commands.empty()) c = STUPCASE(c);
    call.commands.push_back(std::move(c));
  }
  if (call.commands.empty()) {
    call.commands.push_back("%STATUS");
    LogHook(-1, "%Status erg\x84nzt, korrekter Aufruf: notify <aka> %befehl", 4);
  }
  return call;
}

// Builds the netmail the link's sysop could have written, with the link's password as subject, so
// it takes the same path through Process as a real one. The request is not put into the folder,
// only its answer is. A link without a password gets the refusal as its answer.
void NotifyOne(MailProcessor& run, Link& link, const std::vector<std::string>& commands) {
  MEMMSG request(kMaxMsgBuffer);
  if (!request.has_buffer()) {
    LogHook(-1, LanguageText(31), 255);
    return;
  }
  request.Clear(kKindNetmail);
  request.SetFromName(link.record().sysop);
  request.SetToName("Areamgr");
  request.SetSubject(link.record().mgrpwd);
  request.SetDestAddr(link.OriginAka(&run));
  request.SetOrigAddr(link.address());
  request.SetFlag(MsgFlags::Local | MsgFlags::Private, true);
  for (const std::string& c : commands) (void)request.AppendLine(c);
  (void)request.AppendLine("\r---");
  LogHook(0, LanguageText(212) + ADDRTOADDRSTR(link.address()), 4);
  ProcessAreamgrMessage(run, &request, link.address());
}

}  // namespace

void NotifyLink(MailProcessor& run) {
  if (run.netmail_base() == nullptr) {
    LogHook(-1, LanguageText(11), 255);
    return;
  }
  const NotifyCall call = ReadNotifyCall(zelmor::platform::ProgramArguments());
  LinkList* links = run.link_list();
  if (call.target == "*") {
    if (links == nullptr) return;
    // A copy: the replies must not see a list changed under them.
    const std::vector<Link*> all = links->items();
    for (Link* l : all) {
      if (run.abort_requested()) break;
      // With "*" only links with the notify flag are served. A link named by its address gets its
      // answer whatever the flag says.
      if (l->TestFlag(LinkFlag::kNotify)) NotifyOne(run, *l, call.commands);
    }
    return;
  }
  FtnAddress a{};
  (void)ADDRSTRTOADDR(call.target, a);
  Link* link = run.FindLink(a);
  if (link == nullptr) {
    LogHook(-1, "Nodenummer " + LanguageText(1001), 4);
    return;
  }
  NotifyOne(run, *link, call.commands);
}
