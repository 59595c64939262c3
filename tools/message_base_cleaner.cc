/*
 * Drives the ZLMCLEAN program: it turns command words and switches into command bits and format
 * flags, then runs the requested re-index, pack and link passes over the configured areas.
 * CleanerMain creates the run object, whose start-up ends with reading the command line, and then
 * calls one method per command bit. The pack methods work out the first message number an area
 * keeps and pass it to the routine for its base type; the Hudson base is packed as a whole
 * instead. Linking uses one shared collection that is emptied after each linked area. The start-up
 * must come before the commands, because it sets the format flags they test.
 */
#include "tools/message_base_cleaner.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "config/area.h"
#include "config/area_list.h"
#include "config/console_text.h"
#include "config/log_file.h"
#include "config/text_file.h"
#include "msgstore/file_tools.h"
#include "msgstore/jam_index_rebuild.h"
#include "msgstore/msg_base.h"
#include "msgstore/msg_factory.h"
#include "msgstore/reply_linker.h"
#include "platform/env.h"

namespace {

constexpr uint8_t kTitleColour = 0x1F;  // white on blue
constexpr uint8_t kPlainColour = 0x07;

void TitleLine(const std::string& text) {
  WriteConsoleText(text + std::string(kProgramVersion), kTitleColour);
  WriteConsoleText("", kPlainColour);
  ConsoleNewLine();
}

// The number of the first of the last `keep` messages. Squish numbers are
// UIDs with gaps where messages were removed, so they are walked there;
// the other bases number without gaps.
int32_t FirstOfLast(char base_type, MsgBase& base, int32_t keep) {
  // With low number 1, 10 messages and keep 3, the result is 1 + (10 - 3) = 8, so 8, 9 and 10
  // stay. With only 2 messages and keep 5 it is -2; callers raise values below 1 to 1.
  const int32_t low = static_cast<int32_t>(base.GetLowMsgNum());
  if (base_type != 'S') return low + (static_cast<int32_t>(base.GetMsgCount()) - keep);
  std::vector<uint32_t> numbers;
  for (base.SeekMsg(base.GetLowMsgNum()); base.MsgFound(); base.NextMsg()) {
    numbers.push_back(base.GetCurrentMsgNum());
  }
  // Guards the index below, which would otherwise lie outside the list. With numbers 2, 5, 9, 12
  // and keep 2, the index is 4 - 2 = 2 and the result is 9.
  if (keep <= 0 || numbers.size() <= static_cast<size_t>(keep)) {
    return low + (static_cast<int32_t>(numbers.size()) - keep);
  }
  return static_cast<int32_t>(numbers[numbers.size() - static_cast<size_t>(keep)]);
}

}  // namespace

// The pack-one bit and the tag belong together: without a tag the bit is cleared, so PackOneArea
// is not started with nothing to look for. A command line may still set both later.
MessageBaseCleaner::MessageBaseCleaner(uint32_t initial_commands, std::string tag)
    : Tosser(0), commands_(initial_commands) {
  if (TestCleanerCommand(CleanerCommand::kPackOne) && !tag.empty()) {
    one_tag_ = std::move(tag);
  } else {
    ClearCleanerCommand(CleanerCommand::kPackOne);
  }
}

MessageBaseCleaner::~MessageBaseCleaner() { MessageBaseCleaner::Done(); }

// The link collection is released before the base class shuts down. The destructor calls this too,
// and resetting an empty pointer a second time does nothing.
void MessageBaseCleaner::Done() {
  links_.reset();
  Tosser::Done();
}

// The arguments are read only if the base start-up succeeded, so its error status is not
// overwritten by the one for a bad command line.
void MessageBaseCleaner::StartUp() {
  Tosser::StartUp();
  if (status() == kStatusOk) ReadCommandLine();
}

// Adds to the command bits given to the constructor and does not replace them. Words are compared
// in upper case, so "packone:fido.ger" sets the tag "FIDO.GER". Words that match no command are
// passed over here, and a PACKONE without a tag is remembered until the end, when it sets the
// error status.
void MessageBaseCleaner::ReadCommandLine() {
  using namespace CleanerCommand;
  bool bad = false;
  for (const std::string& raw : zelmor::platform::ProgramArguments()) {
    const std::string p = STUPCASE(raw);
    if (p == "PACK") {
      commands_ |= kPack;
    } else if (p == "PACKALL") {
      commands_ |= kPackAll;
    } else if (p.starts_with("PACKONE:")) {
      one_tag_ = EXTRACTWORD(2, p, MakeCharSet(":"));
      if (one_tag_.empty()) {
        bad = true;
      } else {
        commands_ |= kPackOne;
      }
    } else if (p == "INDEX") {
      commands_ |= kIndex;
    } else if (p == "LINK") {
      commands_ |= kLink;
    }
  }
  // The flags start from the bits the caller passed in, and the switches below can only turn more
  // of them on.
  jam_ = TestCleanerCommand(kJam);
  hmb_ = TestCleanerCommand(kHmb);
  msg_ = TestCleanerCommand(kMsg);
  squish_ = TestCleanerCommand(kSquish);
  std::string unused;
  if (GetParamOption("LINK", &unused)) commands_ |= kLink;
  if (GetParamOption("NEW", &unused)) commands_ |= kNew;
  const std::pair<const char*, bool*> switches[] = {
      {"JAM", &jam_}, {"SQUISH", &squish_}, {"HMB", &hmb_}, {"MSG", &msg_}};
  const uint32_t bits[] = {kJam, kSquish, kHmb, kMsg};
  for (size_t i = 0; i < 4; ++i) {
    if (GetParamOption(switches[i].first, &unused)) {
      *switches[i].second = true;
      commands_ |= bits[i];
    }
  }
  // No format chosen means all four; the bits are set as well, so that the flags and commands_
  // agree.
  if (!jam_ && !hmb_ && !squish_ && !msg_) {
    jam_ = hmb_ = squish_ = msg_ = true;
    commands_ |= kJam | kSquish | kHmb | kMsg;
  }
  // This is also true when all four switches are given one by one. LinkArea then skips its format
  // check, which lets in type 'E', a type that FormatSwitchOn refuses.
  all_formats_ = jam_ && hmb_ && squish_ && msg_;
  if (TestCleanerCommand(kLink)) {
    // If memory runs out, only the linking is given up; the other commands still run.
    links_.reset(new (std::nothrow) LinkCollection);
    if (links_ == nullptr) {
      LogHook(-1, "Speicher zum Linken der Msgs nicht ausreichend", 4);
      ClearCleanerCommand(kLink);
    }
  }
  // CleanerMain sees this status after Start and ends before running any command.
  if (bad) set_status(kStatusBadCommandLine);
}

bool MessageBaseCleaner::FormatSwitchOn(char base_type) const {
  switch (base_type) {
    case 'J': return jam_;
    case 'S': return squish_;
    case 'N': return msg_;
    case 'H': return hmb_;
    default: return false;
  }
}

// The loops call this between areas, not within one, so a key press does not interrupt an area
// halfway through its pack or link.
bool MessageBaseCleaner::StopRequested() {
  if (!EscPressed() && !abort_requested()) return false;
  LogHook(0, "Abbruch durch Anwender", 4);
  return true;
}

// Only JAM areas are rebuilt. The result is ignored, so one base that fails does not keep the
// remaining areas from their turn.
void MessageBaseCleaner::ReindexAreas() {
  LogHook(0, "Start re-index areas", 4);
  for (Area* area : *area_list()) {
    if (area->record().Basetyp == 'J' && jam_) (void)ReindexJamBase(area->GetBasePath());
    if (StopRequested()) return;
  }
}

// Minmsgs, when set, decides how many messages stay, and Maxmsgs is used only without it. With
// neither limit the answer is 1, which cuts nothing off by number.
int32_t MessageBaseCleaner::FirstToKeep(Area* area) {
  const AreaRecord& r = area->record();
  int32_t first = 1;
  std::unique_ptr<MsgBase> base = OpenMsgBase(r.Basetyp, area->GetBasePath(), r.Nr);
  if (base == nullptr) return first;
  if (r.Minmsgs > 0) {
    first = FirstOfLast(r.Basetyp, *base, r.Minmsgs);
  } else if (r.Maxmsgs > 0) {
    first = FirstOfLast(r.Basetyp, *base, r.Maxmsgs);
  }
  (void)CloseMsgBase(base);
  // A base holding fewer messages than its limit gives a number below 1, while message numbers
  // start at 1.
  return first < 1 ? 1 : first;
}

// An area whose format is switched off is left alone without a log entry. Hudson areas fall
// through to the default, since PackHudsonBase handles them together.
void MessageBaseCleaner::PackFirstFrom(Area* area, int32_t first) {
  const std::string path = area->GetBasePath();
  switch (area->record().Basetyp) {
    case 'J':
      if (!jam_) return;
      LogHook(1, "pack JAM " + path, 4);
      (void)PurgeAndRebuild(area, first);
      return;
    case 'S':
      if (!squish_) return;
      LogHook(1, "pack Squish " + path, 4);
      (void)PurgeAndRebuild(area, first);
      return;
    case 'N':
      if (!msg_) return;
      LogHook(1, "pack Fido MSG " + path, 4);
      (void)PackMsgDirectory(area, first);
      return;
    default: return;
  }
}

void MessageBaseCleaner::PackAreas() {
  LogHook(0, "Start pack message base", 4);
  // All Hudson boards share one set of files, so they are packed once, before the loop. The call
  // returns by itself when the format is off or no path is configured.
  PackHudsonBase();
  for (Area* area : *area_list()) {
    if (StopRequested()) return;
    const AreaRecord& r = area->record();
    // A Maxmsgs of 0 takes the area out of PACK altogether, even if Daysold is set; PACKALL does
    // not make this test.
    if ((r.Basetyp != 'J' && r.Basetyp != 'N' && r.Basetyp != 'S') || r.Maxmsgs == 0 ||
        !FormatSwitchOn(r.Basetyp)) {
      continue;
    }
    const std::string path = area->GetBasePath();
    std::unique_ptr<MsgBase> base = OpenMsgBase(r.Basetyp, path, r.Nr);
    if (base == nullptr) {
      LogHook(-1, "Fehler beim oeffnen " + path, 4);
      continue;
    }
    const int32_t keep = r.Minmsgs > 0 ? r.Minmsgs : r.Maxmsgs;
    int32_t first = FirstOfLast(r.Basetyp, *base, keep);
    bool pack = false;
    // One surplus message alone does not start a pack: starting at number 1 with 100 to keep, 101
    // messages give first = 2 and 102 give 3. An age limit always starts one, because the dates
    // are not looked at here.
    if (first > 2 || r.Daysold > 0) {
      pack = true;
      if (first < 1) first = 1;
    } else if (base->CheckIntegrity() != 0) {
      LogHook(-1, "Base fehlerhaft (" + area->GetAreaName() + ").... Reorg-Lauf", 4);
      pack = true;
      first = 1;
    }
    (void)CloseMsgBase(base);
    // The base has been closed before this point because the pack replaces or renames the files it
    // had open.
    if (!pack) continue;
    LogHook(1, area->GetAreaName() + " (" + path + ")", 4);
    if (r.Basetyp == 'N') {
      (void)PackMsgDirectory(area, first);
    } else {
      (void)PurgeAndRebuild(area, first);
    }
  }
}

// Unlike PACK, this does not ask whether a limit is exceeded or the base is damaged: each J, N or
// S area whose format is on is handed to its pack routine.
void MessageBaseCleaner::PackAllAreas() {
  LogHook(0, "Start pack all areas", 4);
  PackHudsonBase();
  for (Area* area : *area_list()) {
    if (StopRequested()) return;
    const char type = area->record().Basetyp;
    if (type != 'J' && type != 'N' && type != 'S') continue;
    PackFirstFrom(area, FirstToKeep(area));
  }
}

void MessageBaseCleaner::PackOneArea() {
  LogHook(0, "Start pack one area", 4);
  Area* area = FindAreaByTag(one_tag_, this);
  if (area == nullptr) {
    LogHook(-1, one_tag_ + " nicht gefunden", 4);
    return;
  }
  LogHook(2, "reorg " + area->GetAreaName(), 4);
  const char type = area->record().Basetyp;
  if (type != 'J' && type != 'N' && type != 'S') return;
  PackFirstFrom(area, FirstToKeep(area));
}

// Does nothing without an area or a link collection, the latter being the case when LINK was not
// requested or memory ran out.
void MessageBaseCleaner::LinkArea(Area* area) {
  if (area == nullptr || links_ == nullptr) return;
  const AreaRecord& r = area->record();
  const std::string kinds = "EHJNS";
  if (kinds.find(r.Basetyp) == std::string::npos || r.Basetyp == 0) return;
  // /JAM, /HMB, /SQUISH and /MSG limit the linking too; without any of
  // them every base kind is linked.
  if (!all_formats_ && !FormatSwitchOn(r.Basetyp)) return;
  LogHook(1, area->GetAreaName(), 4);
  std::unique_ptr<MsgBase> base = OpenMsgBase(r.Basetyp, area->GetBasePath(), r.Nr);
  if (base == nullptr) return;
  LinkMsgBaseReplies(*base, *links_);
  (void)CloseMsgBase(base);
  // The collection is reused, so entries left from this area would mix with the messages of the
  // next one.
  links_->FreeAll();
}

// Without /NEW it walks the whole area list. With /NEW it takes the area tags from the import log,
// one per line, and a missing log only means that there is nothing to link.
void MessageBaseCleaner::LinkReplyChains() {
  LogHook(2, "Link Msgs (erzeuge link-reply-chain)", 4);
  if (!TestCleanerCommand(CleanerCommand::kNew)) {
    LogHook(3, "Alle Areas", 4);
    for (Area* area : *area_list()) {
      LinkArea(area);
      if (StopRequested()) return;
    }
    return;
  }
  LogHook(3, "nur Areas mit NEW Messages (import.log)", 4);
  const std::string& list = settings().ImportLog;
  if (list.empty()) {
    LogHook(-1, "keine Import.log Datei configuriert", 4);
    return;
  }
  if (!FileExists(list)) {
    LogHook(3, "kein import.log vorhanden", 4);
    return;
  }
  std::vector<std::string> lines;
  // A read error ends the list like its end: the lines read so far count.
  (void)ReadTextLines(list, &lines);
  for (const std::string& line : lines) {
    // The line is trimmed and put in upper case before the lookup; a tag that matches no area is
    // skipped.
    Area* area = FindAreaByTag(STUPCASE(TRIM(line)), this);
    if (area != nullptr) LinkArea(area);
    if (StopRequested()) return;
  }
}

void PrintCleanerUsage() {
  const uint8_t kWord = 0x0F;
  const uint8_t kText = 0x07;
  // Writes the pieces side by side, each in its own colour, then ends the line; an empty list
  // gives a blank line.
  auto line = [](std::initializer_list<std::pair<std::string, uint8_t>> pieces) {
    for (const auto& [text, colour] : pieces) WriteConsoleText(text, colour);
    ConsoleNewLine();
  };
  line({{"Aufruf: ", kText}, {"ZLMCLEAN", kWord}, {"  <Befehl>", 0x0E}, {"  [Parameter]", 0x0B}});
  line({});
  line({{"<Befehle>", 0x0E}});
  line({{" ?                  ", kWord}, {" Gibt diesen Hilfebildschirm aus", kText}});
  line({{" PACK               ", kWord}, {" Aufr\x84umen der Messagebase nach den Angaben", kText}});
  line({{"                     in Zelmor (Msganzahl, Msgalter)", kText}});
  line({{" PACKALL            ", kWord},
        {" Neu erstellen aller Messagebasen auch wenn in den", kText}});
  line({{"                     Areas die in Zelmor angegebene Msganzahl oder Msgalter", kText}});
  // The literal is split after \x81 because a hex escape takes in all hex digits that follow, and
  // the "be" of the next word would become part of it.
  line({{"                     nicht \x81" "berschritten ist", kText}});
  line({{" PACKONE:areatag    ", kWord}, {" Aufr\x84umen eines einzelnen Areas", kText}});
  line({{" LINK               ", kWord}, {" Linken (reply chain) der Msgs in allen Areas", kText}});
  line({{" LINK  ", kWord},
        {"/NEW         ", 0x0B},
        {" nur Echoareas mit neuen Msgs (siehe import.log)", kText}});
  line({{" INDEX              ", kWord}, {" Index der Messagebase neu erstellen", kText}});
  line({});
  line({{"[Parameter]", 0x0B}});
  line({{"  ohne                    ", 0x0B}, {" bearbeitet alle Baseformate", kText}});
  line({{"  /JAM /HMB /SQUISH /MSG  ", 0x0B},
        {" bearbeitet nur Areas mit entsprechendem Baseformat", kText}});
  line({{"  /LINK                   ", 0x0B}, {" f\x81hrt link bei zu packenden Areas aus", kText}});
  line({});
  line({{"Beispiel: ", kText}, {"zlmclean.exe packone:fido.ger", kText}});
  line({{"          zlmclean.exe packall /jam /squish", kText}});
  line({{"          zlmclean.exe pack /link", kText}});
}

int CleanerMain(uint32_t initial_commands, const std::string& tag) {
  ClearConsole();
  TitleLine("Zelmor                       Messagebase Cleaner              v");
  const std::vector<std::string>& params = zelmor::platform::ProgramArguments();
  // "?" asks for help only as the first argument. A caller that passes initial commands gets no
  // usage text for an empty command line.
  if ((initial_commands == 0 && params.empty()) || (!params.empty() && params[0] == "?")) {
    PrintCleanerUsage();
    return 0;
  }
  g_program_name = "ZLMCLEAN";
  RunObjectPtr<MessageBaseCleaner> run(new (std::nothrow)
                                           MessageBaseCleaner(initial_commands, tag));
  if (run == nullptr) return 0;
  run->Start();
  if (run->status() != kStatusOk) {
    // The status must be logged before the run object is released, as it is read from it.
    LogHook(-1, "Init Fehler " + std::to_string(run->status()), 4);
    run.reset();
    LogHook(0, "Programm nicht ausgefuehrt....", 0);
    return 0;
  }
  ClearConsole();
  TitleLine("Zelmor/ZLMClean              Messagebase Cleaner              v");
  WriteConsoleLine(">>>> ESC Taste um abzubrechen <<<<");
  WriteConsoleLine("");
  using namespace CleanerCommand;
  // Each re-index or pack command clears the link bit only after it has run. PackHudsonBase can
  // therefore still test the bit in a pack that comes first, while the separate link pass at the
  // end is left for a LINK given without these commands.
  if (run->TestCleanerCommand(kIndex)) {
    run->ReindexAreas();
    run->ClearCleanerCommand(kLink);
  }
  if (run->TestCleanerCommand(kPackAll)) {
    run->PackAllAreas();
    run->ClearCleanerCommand(kLink);
  }
  // PACK runs only without PACKALL, so the Hudson base is packed once.
  if (run->TestCleanerCommand(kPack) && !run->TestCleanerCommand(kPackAll)) {
    run->PackAreas();
    run->ClearCleanerCommand(kLink);
  }
  if (run->TestCleanerCommand(kPackOne)) {
    run->PackOneArea();
    run->ClearCleanerCommand(kLink);
  }
  if (run->TestCleanerCommand(kLink)) run->LinkReplyChains();
  // The closing log event takes the run object as an argument, so it has to come before the reset.
  WriteLogEvent(*run, kLogEnde, {}, "ZLMClean");
  run.reset();
  LogHook(0, "Done.", 4);
  return 0;
}
