// The commands around tossing: TOSS over the inbound directories, TOSSII
// over the local toss packets, BAD, the daily area statistics and the
// IMPORTLOG list.

#include "config/area.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/log_file.h"
#include "config/modes.h"
#include "config/text_file.h"
#include "config/tosser_base_data.h"
#include "dupedb/zlmlib.h"
#include "engine/notices.h"
#include "engine/semaphores.h"
#include "engine/toss_commands.h"
#include "engine/toss_engine.h"
#include "engine/tosser.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"
#include "msgstore/pkt_base.h"
#include "msgstore/record_collection.h"
#include "platform/path_map.h"

namespace {

void Log(int16_t level, const std::string& text, uint16_t detail) {
  LogHook(level, text, detail);
}

// A path that cannot be mapped comes back as stored, so the caller still has a name to try and to
// report.
std::string NativePath(const std::string& stored) {
  const zelmor::platform::MappedPath m = zelmor::platform::MapPath(stored);
  return m.error == 0 ? m.native : stored;
}

void LogDupeDbStatus() {
  if (GETCRCSTATUS() != 0) Log(-1, GETCRCSTATUSTEXT(), 1);
}

// The count is divided by seconds as a double, so seconds must not be 0. Toss passes at least 1 as
// long as its clock does not run backwards.
std::string Rate(int32_t count, int32_t seconds) {
  return REAL2STR(static_cast<double>(count) / seconds, 4, 1);
}

LogSubject SubjectOf(const Link& link) {
  LogSubject s;
  s.has_link = true;
  s.link_address = ADDRTOADDRSTR(link.address());
  s.link_dupes = link.dupe_count();
  return s;
}

}  // namespace

// The passes hold pointers into the settings, not copies of the paths, so the settings object must
// outlive the returned vector.
std::vector<TossPass> TossPasses(const GlobalSettings& s) {
  return {{{&s.LocalInbound}, 1, {100}},
          {{&s.TmpInbound, &s.Inbound}, 0, {101, 102}},
          {{&s.UnsecInbound}, -1, {103}}};
}

void RunTossPass(Tosser& run, const TossPass& pass) {
  for (int text : pass.headings) Log(1, LanguageText(text), 2);
  std::unique_ptr<SortedStringCollection> list;
  // The list built so far is handed in and taken back, so the packets of the temporary inbound and
  // the inbound reach the engine as one list in one call. It can still be null afterwards, which
  // the next test covers.
  for (const std::string* dir : pass.dirs) list = ListPacketFiles(*dir, std::move(list));
  if (list != nullptr && list->count() > 0) {
    TossEngineOf(run).TossPktList(pass.kind, list.get());
  } else if (g_debug) {
    Log(0, list == nullptr ? "  No pkt to toss" : "  No Input Pkt Found", 1);
  }
}

// The duplicate data is loaded before the first pass and saved after the last one. The sysop note,
// the rates and the reports come after that, because they read the counters the passes have
// filled.
void Tosser::Toss() {
  TossEngine& engine = TossEngineOf(*this);
  WriteLogEvent(*this, kLogBefehl, {}, "TOSS");
  counters() = RunCounters{};
  const int64_t start = elapsed_seconds();
  // Read once and kept, so the CRCDONE below runs exactly when CRCINIT ran, even if the option
  // changes during the passes.
  const bool crc = TestOption(kOptCrcDupeCheck);
  if (crc) {
    if (g_debug) Log(0, "Load Dupecheck-CRC data", 1);
    CRCINIT(NativePath(config_dir() + "zlmdupe.zlm"));
    LogDupeDbStatus();
  }
  for (const TossPass& pass : TossPasses(settings())) {
    RunTossPass(*this, pass);
    // An abort leaves only this loop. The duplicate data of the packets already tossed is still
    // saved, and the statistics are still written.
    if (abort_requested()) break;
  }
  if (crc) {
    if (g_debug) Log(0, "Save Dupecheck-CRC data", 1);
    CRCDONE();
    LogDupeDbStatus();
  }
  const int32_t dupes = counters().dupes;
  if (dupes > 0) engine.AddSysopNote(std::to_string(dupes) + " Dupes aufgetreten");
  // The added second keeps Rate from dividing by zero: a toss that starts and ends at second 100
  // counts as 1 second, one from 100 to 109 as 10, so 30 messages then give 3 per second.
  const int32_t secs = static_cast<int32_t>(elapsed_seconds() - start + 1);
  WriteLogEvent(*this, kLogStatistik, {},
                "in " + Rate(counters().msgs_in, secs) + " Msgs/s" + "   out " +
                    Rate(counters().msgs_out, secs) + " Msgs/s");
  // With two-pass tossing the list is not written here but by TossII, which files the local
  // packets.
  if (!TestOption(kOptTwoPassToss) && !settings().ImportLog.empty()) WriteTossedAreaList();
  if (dupes > 0 && link_list() != nullptr) ReportDupeSenders(engine);
}

// The run's link list must exist, since it is dereferenced without a test; Toss checks it before
// the call. Links without dupes are passed over.
void ReportDupeSenders(TossEngine& engine) {
  MailProcessor& run = engine.run();
  for (Link* l : *run.link_list()) {
    if (l->dupe_count() <= 0) continue;
    const std::string count = std::to_string(l->dupe_count());
    WriteLogEvent(run, kLogDuper, SubjectOf(*l), "");
    engine.AddSysopNote(count + " Dupes von " + ADDRTOADDRSTR(l->address()));
    engine.ReportErrorToLink(l->address(), NoticeCode::kSendDupes, count);
  }
}

// --- TOSSII ---

namespace {

// Files the messages of one local toss packet; false when the abort flag
// or a lack of memory stops the command.
bool TossLocalPacket(Tosser& run, TossEngine& engine, const std::string& name) {
  // A name that has vanished since the listing counts as done, so the caller goes on with the next
  // packet.
  if (!FileExists(name)) return true;
  if (g_debug) Log(0, "opening " + name, 1);
  PktBase packet;
  packet.SetPath(name);
  if (packet.Open() != 0) {
    Log(-1, "PKT " + name + " nicht zu oeffnen", 255);
    return true;
  }
  // The count of open files is kept by hand, so each way out of the function from here on has to
  // take this one off again.
  ++g_open_file_count;
  auto msg = std::make_unique<MEMMSG>();
  if (!msg->has_buffer() || msg->status() != 0) {
    packet.Close();
    --g_open_file_count;
    Log(-1, LanguageText(31), 255);
    return false;
  }
  // Set as soon as one message could not be filed. The loop still goes on, and the flag decides at
  // the end whether the packet is kept.
  bool failed = false;
  // The mail of a local toss packet passed the checks of its toss here.
  FtnAddress own{};
  (void)run.GetAka(1, &own);
  while (packet.ReadNextMsg(msg.get()) == 0) {
    if (packet.status() != 0) {
      engine.RecordBadSender(msg.get(), &own);
      // The |= does not short-circuit: the message is filed even when an earlier one has already
      // failed. Writing this with || would skip the call and lose the message.
      failed |= !engine.MoveToBadArea(msg.get());
      continue;
    }
    Area* area = nullptr;
    // Netmail without an open netmail base fails this test and the echomail test below, so it ends
    // in the bad area, as does echomail whose area is not found.
    if (msg->header().Kind == kKindNetmail && run.netmail_base() != nullptr) {
      if (run.netmail_base()->WriteMsg(msg.get()) != 0) {
        Log(-1, LanguageText(118), 255);
        failed = true;
      } else {
        g_errorlevel |= kErrorlevelNetmail;
      }
    } else if (msg->header().Kind == kKindEchomail &&
               (area = FindAreaByTag(msg->GetArea(), &run)) != nullptr) {
      ++run.counters().msgs_in;
      failed |= !engine.StoreEchomail(msg.get(), area);
    } else {
      engine.RecordBadSender(msg.get(), &own);
      failed |= !engine.MoveToBadArea(msg.get());
    }
  }
  msg.reset();
  // The bases hold this packet's mail before the packet goes.
  if (!engine.StoreEchomail(nullptr, nullptr)) failed = true;
  if (failed && packet.status() == 0) {
    // A message of it is nowhere else: keep the packet for the sysop.
    Log(-1, "PKT " + name + " nicht vollstaendig verarbeitet -> *.BAD", 255);
    (void)packet.RenameWithExtension("BAD");
  } else if (packet.DoneTossed() != 0) {
    Log(-1, "PKT " + name + " nicht zu loeschen", 255);
  }
  // The test keeps the count from going below 0.
  if (g_open_file_count > 0) --g_open_file_count;
  return true;
}

}  // namespace

void Tosser::TossII() {
  TossEngine& engine = TossEngineOf(*this);
  // This check comes before any counter or option is touched, so a busy BBS leaves the run as it
  // was.
  if (CheckBbsBusy(settings())) {
    Log(0, LanguageText(115), 0);
    Log(-1, LanguageText(116), 4);
    Log(0, LanguageText(117), 4);
    return;
  }
  RunCounters& n = counters();
  n.msgs_in = n.msgs_out = n.dupes = n.bad = 0;
  const bool two_pass = TestOption(kOptTwoPassToss);
  // The option is off while the local packets are filed and gets its former value back on the last
  // line. A return added in between would leave it off for the rest of the run.
  SetOption(kOptTwoPassToss, false);
  const std::vector<std::string> list = engine.ListLocalPackets(settings().WorkPath);
  if (!list.empty()) {
    WriteLogEvent(*this, kLogBefehl, {}, "TOSSII");
    engine.UpdateStatus(StatusField::kPacketTotal, static_cast<int32_t>(list.size()));
    for (size_t i = 0; i < list.size() && !abort_requested(); ++i) {
      engine.UpdateStatus(StatusField::kPacketIndex, static_cast<int32_t>(i));
      // Leaving the loop early still closes the area bases and writes the import list for what was
      // filed so far.
      if (!TossLocalPacket(*this, engine, list[i])) break;
    }
    (void)engine.StoreEchomail(nullptr, nullptr);
    if (!settings().ImportLog.empty()) WriteTossedAreaList();
  }
  SetOption(kOptTwoPassToss, two_pass);
}

// --- BAD ---

namespace {

// The tag a bad message is tossed again under; "" when it has none.
std::string RetossTag(MEMMSG* msg) {
  // The area set in the message wins; the ORIGAREA line is read only when there is none, and is
  // put into upper case.
  std::string tag = msg->GetArea();
  if (tag.empty()) tag = STUPCASE(msg->GetKludge("\x01ORIGAREA:"));
  return tag;
}

}  // namespace

// Copies the tagged messages of the bad area into one new packet in the local inbound and asks for
// a toss, rather than filing them itself. Messages without a tag stay where they are.
void Tosser::RetossBad() {
  counters().bad = 0;
  WriteLogEvent(*this, kLogBefehl, {}, "BAD");
  TossEngine& engine = TossEngineOf(*this);
  Area* bad = engine.GetBadArea();
  if (bad == nullptr) {
    WriteLogEvent(*this, kLogError, {}, "kein BAD Area vorhanden");
    return;
  }
  if (settings().LocalInbound.empty()) {
    Log(-1, LanguageText(142), 4);
    return;
  }
  std::unique_ptr<MsgBase> base = engine.OpenAreaBase(bad);
  if (base == nullptr) {
    Log(-1, LanguageText(29), 4);
    return;
  }
  // The files of the base are added to the open count here, and both ways out below subtract the
  // same number.
  g_open_file_count = static_cast<uint16_t>(g_open_file_count + kFilesPerBase);
  auto msg = std::make_unique<MEMMSG>();
  if (!msg->has_buffer() || msg->status() != 0) {
    (void)CloseMsgBase(base);
    g_open_file_count = static_cast<uint16_t>(g_open_file_count - kFilesPerBase);
    Log(-1, LanguageText(31), 4);
    return;
  }
  Log(0, LanguageText(141), 4);
  PktBase packet;
  // The packet is made only when the first message needs it, so a bad area with nothing to toss
  // again leaves no empty packet.
  bool created = false;
  int32_t count = 0;
  base->SeekMsg(1);
  while (base->MsgFound()) {
    // Taken before the message is changed or deleted, because the seek at the end of the loop
    // continues from this number: after message 3 it looks for 4.
    const uint32_t number = base->GetCurrentMsgNum();
    if (base->ReadMsg(msg.get()) == 0 && !msg->TestFlag(MsgFlags::Scanned)) {
      const std::string tag = RetossTag(msg.get());
      if (!tag.empty()) {
        msg->SetKind(kKindEchomail);
        msg->SetArea(tag);
        (void)msg->DeleteLineWith("\x01INTL");
        (void)msg->DeleteLineWith("\x01ORIGAREA:");
        if (!created) {
          Log(0, "Export from Badmail Area", 4);
          FtnAddress aka{};
          (void)GetAka(1, &aka);
          std::string name;
          // The packet goes from our first AKA to itself, and its password marks it as one of this
          // command. CreateNewPkt returns 0 on success, hence the comparison.
          created = packet.CreateNewPkt(name, kPktKindType2Plus, settings().LocalInbound,
                                        aka, aka, std::string(kRetossPassword)) == 0;
          if (!created) {
            Log(-1, "Error: PKT in " + settings().LocalInbound + " nicht erstellt", 255);
            // The current message has not been deleted yet, so it stays in the bad area. The base
            // is still closed below.
            break;
          }
        }
        // Deleted from the bad area only once it is in the packet.
        if (packet.WriteMsg(msg.get()) == 0) {
          MsgHeader h = msg->header();
          // With Scanned set first, a message whose deletion fails is skipped by the test above on
          // the next BAD instead of being exported twice.
          h.Attributes |= MsgFlags::Scanned | MsgFlags::Sent;
          (void)base->UpdateHeader(number, h);
          (void)base->DeleteMsg(number);
        }
        ++count;
        ++counters().bad;
      }
    }
    base->SeekMsg(number + 1);
  }
  msg.reset();
  (void)CloseMsgBase(base);
  g_open_file_count = static_cast<uint16_t>(g_open_file_count - kFilesPerBase);
  if (created) {
    (void)packet.Close();
    // Only a packet that was really made asks for the toss, and it is closed before that.
    AddMode(kModeToss);
  }
  Log(0, std::to_string(count) + " Badmails verarbeitet", 2);
}

// --- the daily area statistics ---

namespace {

// The figures belong to the day before the run: on the 19th the heading names the 18th.
std::string YesterdayText() { return DATETOSTRING(TODAY() - 1); }

// Builds the report of one group as a packet in the local inbound, so it reaches its area through
// a toss. Needs the area list. False when the packet could not be created, written or closed.
bool WriteStatisticsMessage(Tosser& run, const AreaGroup& group, Area* stat_area) {
  const FtnAddress aka = stat_area->record().Mainaka;
  PktBase packet;
  std::string name;
  if (packet.CreateNewPkt(name, kPktKindType2Plus, run.settings().LocalInbound, aka, aka,
                          "") != 0) {
    return false;
  }
  MEMMSG msg;
  msg.Clear(kKindEchomail);
  msg.SetFlag(MsgFlags::Local, true);
  msg.SetArea(stat_area->GetAreaName());
  msg.SetOrigAddr(aka);
  msg.SetDestAddr(aka);
  msg.SetFromName(run.sysop_name().empty() ? g_program_name : run.sysop_name());
  msg.SetToName("All");
  msg.SetSubject("Area-Statistik " + std::string(1, group.Tag));
  (void)msg.SetMsgId();
  (void)msg.SetKludge("\x01PID:", g_program_name + " v" + std::string(kProgramVersion));
  (void)msg.AppendLine("Area Tagesstatistik   vom " + YesterdayText());
  (void)msg.AppendLine("Gruppe: " + group.Desc);
  (void)msg.AppendLine("Area                                  Anzahl");
  (void)msg.AppendLine(std::string(44, '-'));
  bool any = false;
  for (Area* a : *run.area_list()) {
    // Only areas of this group with mail today get a line; when none qualifies, a line saying so
    // takes their place.
    if (a->record().Group != group.Tag || a->record().Todayflow <= 0) continue;
    (void)msg.AppendLine(PADCH(a->GetAreaName(), '.', 40) + " " +
                         std::to_string(a->record().Todayflow));
    any = true;
  }
  if (!any) (void)msg.AppendLine("  heute keine Areas mit Traffic");
  (void)msg.AppendLine("");
  (void)msg.AppendLine("---");
  (void)msg.AppendLine(" * Origin: " + stat_area->GetOrigin() + " (" + ADDRTOADDRSTR(aka) +
                       ")");
  // The result is kept rather than returned at once, so the packet is closed even after a failed
  // write.
  const bool ok = packet.WriteMsg(&msg) == 0;
  return packet.Close() == 0 && ok;
}

}  // namespace

// The messages are written before the counters are cleared, because they read Todayflow. The early
// return also protects WriteStatisticsMessage, which uses the area list without a test.
void Tosser::AreaStatistics() {
  CleanOutbound();
  if (area_list() == nullptr) return;
  LoadGroups();
  if (groups()) {
    for (const AreaGroup& g : groups()->items()) {
      if (g.StatArea.empty()) continue;
      Area* stat = FindAreaByTag(g.StatArea, this);
      if (stat == nullptr) {
        Log(0, LanguageText(28) + g.StatArea, 1);
        continue;
      }
      Log(0, LanguageText(213), 2);
      if (!WriteStatisticsMessage(*this, g, stat)) {
        Log(-1, "Error: Area-Statistik " + std::string(1, g.Tag) + " nicht geschrieben", 255);
      }
    }
  }
  Log(0, LanguageText(202), 4);
  // Clears every area, also those in no group or in a group without a statistics area, so the next
  // day starts from 0.
  for (Area* a : *area_list()) {
    a->mutable_record().Todayflow = 0;
    a->set_modified(true);
  }
  area_list()->set_modified(true);
}

// The file is replaced on each call: when no area got mail it is written empty, so no names from
// an earlier toss remain in it.
void Tosser::WriteTossedAreaList() {
  const std::string file = settings().ImportLog;
  if (file.empty()) return;
  Log(0, LanguageText(302) + " (" + file + ")", 1);
  std::string text;
  if (area_list() != nullptr) {
    for (const Area* a : *area_list()) {
      if (a->got_mail()) text += a->GetAreaName() + "\r\n";
    }
  }
  (void)WriteFileAtomic(file, text);
}
