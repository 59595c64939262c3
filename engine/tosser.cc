/*
 * Turns command-line words into pending mode bits on one Tosser object, then runs one operation
 * per bit until none is left. TosserMain prints the usage or starts the object, lets
 * ApplyCommandWord add bits, and calls Run, which feeds RunCommand. The typed order does not
 * decide the order of the bits, but ZIP under NoZip and COMPILE act at once, while words are still
 * being applied. The exit code is the shared g_errorlevel, read after the run object is gone.
 */
#include "engine/tosser.h"

#include <new>
#include <string>

#include "baselib/zllib.h"
#include "config/console_text.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "engine/area_manager.h"
#include "engine/mailbox_import.h"
#include "engine/pack.h"
#include "engine/route.h"
#include "engine/scan.h"
#include "engine/semaphores.h"
#include "engine/unpack.h"
#include "platform/env.h"

uint16_t g_errorlevel = 0;

namespace {

// One word can stand for a chain: TOSS adds the unzip, toss and zip bits, so it unpacks first,
// then tosses, then packs.
struct CommandWord {
  std::string_view word;
  uint32_t bits;
};

// Bits each word adds (ZIP and COMPILE are handled on their own).
constexpr CommandWord kCommandWords[] = {
    {"UNZIP", kModeUnzip},
    {"CLEAN", kModeClean},
    {"TOSS", kModeUnzip | kModeToss | kModeZip},
    {"TOSSII", kModeTossII},
    {"PACK", kModePack | kModeZip},
    {"MGR", kModeMgr},
    {"IMPORT", kModeImport},
    {"SCAN", kModeScan},
    {"BAD", kModeBad},
    {"AUTO", 0x0E9B},
    {"SAYERR", kModeSayErr},
    {"NOTIFY", kModeNotify},
    {"RELINK", kModeRelink},
};

// CP437: 0x81 u-umlaut, 0x84 a-umlaut, 0x94 o-umlaut.
struct UsageLine {
  std::string_view lead;  // cyan "ZLM ", or a yellow command, or empty
  bool lead_is_zlm;
  std::string_view command;
  std::string_view text;
};

// PrintTosserUsage finds the SCAN options by position: row 3 is a placeholder that it replaces
// with a light green line. A row inserted above it shifts that index, and a real help line would
// be dropped.
constexpr UsageLine kUsage[] = {
    {"ZLM ", true, "toss  ", " - Aufruf um Msg-Packets zu tossen"},
    {"", false, "    tossII",
     " - um im 2 Phasen Toss-Mode Msg-Packets in MsgBase einzusortieren"},
    {"", false, "    scan  ", " - um MsgBase nach zu exportierenden Msgs abzusuchen"},
    {"", false, "", ""},  // the SCAN options, light green
    {"", false, "    pack  ", " - um Netmail zu packen -> ZLMROUTE.CFG beachten"},
    {"", false, "    import", " - um Netmail in MessageBase (Mailbox) zu importieren"},
    {"", false, "    mgr   ", " - um Areamgr Requests zu bearbeiten"},
    {"", false, "    notify", " - Areamgr-Msg von Link simulieren und Mgr-Antwort senden"},
    {"", false, "", "             Aufruf:  NOTIFY  <Aka / *>  < %mgrbefehle >"},
    {"", false, "    relink",
     " - Areamgr Bestell Msgs f\x81r alle aktiven Echoareas erstellen"},
    {"", false, "    auto  ", " - f\x81hrt toss tossii scan pack und mgr automatisch aus"},
    {"", false, "    clean ", " - l\x94scht die 0 Byte ARCMail-Archive der Vortage (autom.)"},
    {"", false, "    sayerr", " - Fehlermeldungen (zlsayerr.zlm) an Links senden"},
    {"", false, "    bad   ", " - re-tossen der Msgs im Badarea"},
};

constexpr int kCyan = 0x03, kYellow = 0x0E, kGrey = 0x07, kLightGreen = 0x0A;

// An empty part is skipped, but the line end is written either way.
void UsageRow(std::string_view lead, std::string_view command,
              std::string_view text) {
  if (!lead.empty()) WriteConsoleText(lead, kCyan);
  if (!command.empty()) WriteConsoleText(command, kYellow);
  if (!text.empty()) WriteConsoleText(text, kGrey);
  ConsoleNewLine();
}

}  // namespace

void PrintTosserUsage() {
  ClearConsole();
  WriteConsoleText(g_program_name + " v" + std::string(kProgramVersion) +
                       "     Mailprozessor (Fido kompatible)",
                   0x1F);
  ConsoleNewLine();
  ConsoleNewLine();
  for (size_t i = 0; i < std::size(kUsage); ++i) {
    if (i == 3) {
      WriteConsoleText(
          "             (optionale Parameter /ALL sowie /HMB /JAM /Squish /Ezy /Msg)",
          kLightGreen);
      ConsoleNewLine();
      continue;
    }
    UsageRow(kUsage[i].lead, kUsage[i].command, kUsage[i].text);
  }
  ConsoleNewLine();
  WriteConsoleText("  Packbefehle falls mit Parameter ", kGrey);
  WriteConsoleText("/NOZIP", kYellow);
  WriteConsoleText(" getosst wurde", kGrey);
  ConsoleNewLine();
  UsageRow("ZLM ", "zip   ", " - packen von *.PKT im Outbound zu ARCMail-Archiven");
  UsageRow("ZLM ", "unzip ", " - entpacken der ARCMail-Archive im Inbount");
  ConsoleNewLine();
  UsageRow("", "", "Mehrfachparameter zul\x84ssig");
  UsageRow("ZLM ", "toss mgr pack tossII", "");
}

// A word without an entry, such as a switch or another command's argument, adds nothing and is not
// reported.
void ApplyCommandWord(Tosser& run, std::string_view word) {
  if (word == "ZIP") {
    // With NoZip set, RunCommand answers the zip bit with a log line alone, so an explicit ZIP
    // word packs directly instead of setting it. This happens before Run takes its first bit.
    if (run.settings().NoZip) {
      run.PackOutbound();
    } else {
      run.AddMode(kModeZip);
    }
    return;
  }
  if (word == "COMPILE") {
    // Set before the load so that LoadDataFiles already runs with it. No mode bit is added.
    run.set_force_compile(true);
    (void)run.LoadDataFiles();
    return;
  }
  for (const CommandWord& c : kCommandWords) {
    if (c.word == word) run.AddMode(c.bits);
  }
}

// Handles one bit per call: the switch compares the whole value, so a mask such as kModeToss |
// kModeZip would match no case and do nothing.
void Tosser::RunCommand(uint32_t bit) {
  switch (bit) {
    case kModeUnzip:
      WriteLogEvent(*this, kLogBefehl, {}, "UNZIP");
      UnpackInbound();
      break;
    case kModeToss:
      DrawStatusScreen();
      Toss();
      // The caches are rewritten only when mail came in or went out.
      if (counters().msgs_in > 0 || counters().msgs_out > 0) {
        SaveAreaCache();
        if (link_list() != nullptr) {
          (void)link_list()->SaveCache(config_dir() + "zlmlink.zlm");
        }
      }
      break;
    case kModeSayErr: SendErrorNotices(*this); break;
    case kModeScan: ScanBases(); break;
    case kModeMgr: ScanMgr(); break;
    case kModeNotify: NotifyLink(); break;
    case kModeRelink: RelinkAreas(0); break;
    case kModePack: PackNetmail(); break;
    case kModeBad: RetossBad(); break;
    case kModeZip:
      WriteLogEvent(*this, kLogBefehl, {}, "ZIP");
      // TOSS adds the zip bit even under NoZip, so the setting has to be checked here; the packets
      // then wait for an explicit ZIP word.
      if (!settings().NoZip) PackOutbound();
      break;
    case kModeImport: ImportMailbox(); break;
    case kModeTossII:
      DrawStatusScreen();
      TossII();
      break;
    case kModeClean: CleanOutbound(); break;
    case kModeDailyStats: AreaStatistics(); break;
    default: break;
  }
}

// Zero from TakeMode ends the loop. After an abort request the current operation still returns
// normally; clearing the remaining bits makes the next TakeMode yield zero.
void Tosser::Run() {
  for (uint32_t m = TakeMode(); m != 0; m = TakeMode()) {
    RunCommand(m);
    if (abort_requested()) ClearModes();
  }
}

// The leading :: is needed in these forwarders: inside the class the bare name finds the member,
// which takes no argument.
void Tosser::NotifyLink() { ::NotifyLink(*this); }
void Tosser::ScanBases() { ::ScanBases(*this, ReadScanSwitches()); }
void Tosser::PackNetmail() { ::PackNetmail(*this); }
void Tosser::ScanMgr() { ::ScanMgr(*this); }
void Tosser::ImportMailbox() { ::ImportMailbox(*this); }
void Tosser::UnpackInbound() { ::UnpackInbound(*this); }
void Tosser::PackOutbound() { (void)::PackOutbound(*this); }
void Tosser::CleanOutbound() { ::CleanOutbound(*this); }

namespace {

void Banner() {
  ClearConsole();
  std::string title = g_program_name + " v" + std::string(kProgramVersion) + " DPMI";
  WriteConsoleText(CENTER(title, 78), 0x1E);
  ConsoleNewLine();
}

void ReportFailedStart(const Tosser& run) {
  if (run.status() == kStatusLockHeld) {
    LogHook(0, "Zelmor auf einer anderen Line aufgerufen", 4);
  } else {
    LogHook(-1, "Fehler bei Initialisierung aufgetreten", 255);
  }
}

}  // namespace

uint16_t TosserMain(uint32_t initial_mode) {
  Banner();
  const std::vector<std::string>& params = zelmor::platform::ProgramArguments();
  std::string first = params.empty() ? "" : STUPCASE(params.front());
  // A question mark anywhere in the first parameter asks for help, as in "/?". Having no
  // parameters does so only when initial_mode is 0; a caller that passes a mode can start without
  // words.
  if (first.find('?') != std::string::npos || (initial_mode == 0 && params.empty())) {
    PrintTosserUsage();
    return 0;
  }
  RunObjectPtr<Tosser> run(new (std::nothrow) Tosser(0));
  if (run == nullptr) return 0;
  run->Start();
  if (run->status() != kStatusOk) {
    ReportFailedStart(*run);
    run.reset();
    return 0;
  }
  if (g_debug) {
    std::string line = "Command Line Parameter: ";
    for (const std::string& p : params) line += p + " ";
    WriteLogEvent(*run, kLogComment, {}, line);
  }
  // Comes before the words are applied, because ZIP or COMPILE may begin work right there.
  RemoveStaleBusyFlags(*run);
  if (initial_mode >= 1) run->AddMode(initial_mode);
  for (const std::string& p : params) ApplyCommandWord(*run, STUPCASE(p));
  run->Run();
  WriteLogEvent(*run, kLogEnde, {}, "");
  // Destroyed before g_errorlevel is read, so the debug line and the exit code show its value
  // after teardown.
  run.reset();
  if (g_debug) LogHook(0, "Exit with errorlevel " + std::to_string(g_errorlevel), 1);
  return g_errorlevel;
}
