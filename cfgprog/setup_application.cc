/*
 * Runs the configuration program, either as one batch command or as a windowed application,
 * depending on whether arguments were given. In the windowed case a menu choice arrives as a
 * command in HandleEvent, and RunCommand passes it to the ConfigEditor or to a dialog that works
 * on it. Log output takes another path: the global LogHook points to one of two functions here,
 * which show the line in the window or on the console and send errors on to the log file. Start-up
 * order matters, because hook and log window must be in place before the editor is created and
 * begins to log. Shutdown runs the other way, with the editor going first.
 */
#include "cfgprog/setup_application.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "baselib/log_hook.h"
#include "cfgprog/dialog_blocks.h"
#include "cfgprog/help_index.h"
#include "cfgprog/mailbox_exporter.h"
#include "config/console_text.h"
#include "config/settings.h"
#include "platform/env.h"
#include "tui/curses_backend.h"
#include "tui/menu.h"
#include "tui/message_box.h"
#include "tui/static_text.h"
#include "tui/window.h"

using namespace tui;

namespace {

// Lets the log hook, a plain function without an object, find the desktop. It does not own the
// application. It is set by the constructor and cleared by the destructor, and while it is null
// log lines skip the window.
SetupApplication* g_setup_app = nullptr;

// Menu commands.
enum : uint16_t {
  // Each number links an entry in SetupMenu to a case in RunCommand. Most exports and the imports
  // use bare numbers from 5001 and 6001 in both places, so new commands must avoid those too.
  cmMemory = 1001,
  cmTestRouting = 1003,
  cmResetAreaStat = 1006,
  cmNoAction = 1007,
  cmRemoveQuiet = 1008,
  cmRemoveUnordered = 1009,
  cmRelink = 1010,
  cmDirectories = 3002,
  cmPackers = 3003,
  cmSaveCfg = 3004,
  cmTosserFlags = 3006,
  cmAkas = 3007,
  cmGroups = 3008,
  cmUplinks = 3009,
  cmAliases = 3010,
  cmMailer = 3012,
  cmLimits = 3013,
  cmInOutbound = 3014,
  cmLinkEdit = 4003,
  cmAreaEdit = 4004,
  cmGlobalArea = 4005,
  cmGlobalLink = 4006,
  cmSaveAreas = 4007,
  cmAreaMgr = 4008,
  cmSaveLinks = 4010,
  cmRouting = 4011,
  cmLinkTemplate = 4012,
  cmAutoExport = 5000,
  cmMailbox = 5007,
};

// Negative levels are errors; other lines are not written to the file. While there is no current
// instance there is no log to write to, and the error appears only where the calling hook has
// shown it.
void WriteErrorToLog(int16_t level, std::string_view text) {
  if (level < 0 && g_current_instance != nullptr) {
    WriteLogEvent(*g_current_instance, kLogError, {}, text);
  }
}

// The fourth argument of an item is its help context, the number for which HintStatusLine::Hint
// returns a text. Link Edit, for instance, has 127 and gets the hint about up- and downlinks. A
// new command needs a case in RunCommand as well, unless the base class handles it as it does
// cmQuit.
Menu SetupMenu(int /*width*/) {
  return Menu{
      SubMenu(" ~S~etup",
              {Item("~A~KAs", cmAkas), Item("~G~ruppen", cmGroups),
               Item("~T~osser Flags", cmTosserFlags), Item("Al~i~asnamen", cmAliases), Separator(),
               Item("~V~erzeichnisse", cmDirectories), Item("~O~ut/Inbound Dirs", cmInOutbound),
               Item("~P~acker", cmPackers, 0, 144), Item("~M~ailer / Mailbox", cmMailer),
               Item("~L~imits", cmLimits), Separator(), Item("~s~peichern CFG", cmSaveCfg),
               Item("Ende", cmQuit, AltKey('x'), 158, "Alt-X")}),
      SubMenu(" ~L~inkmanager",
              {Item("~L~ink Edit", cmLinkEdit, 0, 127), Item("~S~peichern Links", cmSaveLinks),
               Separator(), Item("~G~lobal Link Edit", cmGlobalLink, 0, 82), Separator(),
               Item("~V~orgabe Linkdaten", cmLinkTemplate, 0, 128),
               Item("~U~plink Manager", cmUplinks, 0, 152)}),
      SubMenu(
          " ~A~reamanager",
          {Item("~A~rea Edit", cmAreaEdit, 0, 132),
           Item("~G~lobal Area Edit", cmGlobalArea, 0, 183), Item("~S~peichern Areas", cmSaveAreas),
           Separator(), Item("Area~M~gr Setup", cmAreaMgr), Separator(),
           Item("~R~outing (Netmails)", cmRouting, 0, 196), Item("~T~est Routing", cmTestRouting),
           Separator(), Item("~0~ Traffic Areas abmelden", cmRemoveQuiet, 0, 164),
           Item("~L~ink 0 Areas l\x94schen", cmRemoveUnordered, 0, 165),
           Item("Reset Area-Statistik", cmResetAreaStat, 0, 195),
           Item("Relink Areas", cmRelink, 0, 213)}),
      SubMenu(
          " ~E~xport",
          {Item("Auto E~X~port Setup", cmAutoExport), Item("~A~reas.BBS", 5001, 0, 134),
           Item("Area~L~iste/Beschreibung", 5013),
           Item("~U~ser definierte Area List", 5015, 0, 137),
           Item("~B~estellt-AreaListe", 5002, 0, 135), Item("~E~chostatistik", 5003, 0, 159),
           Item("L~i~nkstatistik", 5004, 0, 160), Item("~0~ Link Echos", 5005, 0, 162),
           Item("~T~raffik 0 Echos", 5006, 0, 161),
           Item("export Areas to ~M~ailbox", cmMailbox, 0, 133),
           Item("export TimEd AreaCfg ", 5008), Item("export GoldEd AreaCfg ", 5010),
           Item("export ~G~oldEd 2.5 Areadef", 5011), Item("export ~S~quish.cfg", 5014),
           Item("export ~P~assword Liste", 5009, 0, 163), Item("export ~R~ulefile Liste", 5012)}),
      SubMenu(" ~I~mport", {Item("~A~REAS.BBS importieren", 6001), Item("~S~quish Area Cfg", 6005),
                            Item("~E~zycom-Areanummern", 6006, 0, 142), Separator(),
                            Item("Area-~B~eschreibungen", 6010, 0, 136),
                            Item("Area-R~u~lefile Liste", 6011, 0, 143)}),
      SubMenu(" In~f~o",
              {Item("~S~peicherbelegug", cmMemory), Item("~I~nfofenster zeigen", cmShowInfo)}),
  };
}

// The ranges overlap, so the narrow ones stand before the wide ones: context 132 also lies in 0 to
// 148, and 149 and 180 also lie in the final range that covers all contexts. Keep that order when
// adding one. Alt-F3 and Esc lead to cmClose in each definition.
std::vector<StatusDef> StatusDefs() {
  const StatusItem help{"~F1~ Hilfe", kbF1, cmHelp};
  const StatusItem alt_f3{"", kbAltF3, cmClose};
  const StatusItem esc{"", kbEsc, cmClose};
  return {
      {180, 180, {help, {"ALT-F3 close", kbAltF3, cmClose}, {"ESC exit", kbEsc, cmClose}}},
      {132, 132, {help, alt_f3, esc}},
      {149, 149, {help, {"~F10~ Areamen\x81", kbF10, cmMenu}, alt_f3, esc}},
      {0, 148, {help, {"~F10~ Men\x81", kbF10, cmMenu}, alt_f3, esc}},
      {0, 0xFFFF, {help, alt_f3, esc}},
  };
}

}  // namespace

// --- HintStatusLine ---

HintStatusLine::HintStatusLine(const Rect& bounds) : StatusLine(bounds, StatusDefs()) {}

// Context 0 gives no hint, and a context without a case gets the general text about the Tab key.
// The umlauts are written as code page 437 bytes, for example \x84 for a-umlaut.
std::string HintStatusLine::Hint(uint16_t ctx) {
  switch (ctx) {
    case 0:
      return {};
    case 82:
      return "globales \x84ndern von Linkdaten";
    case 95:
      return "[Einf]\x81gen  [Entf]ernen";
    case 98:
    case 99:
      return "F2=Gruppe einblenden (oder Doppelklick)";
    case 111:
      return "Outbound, hier werden Mailarchive erstellt";
    case 121:
      return "Pfad und Verzeichnis der ECHOTOSS.LOG Datei";
    case 122:
      return "Pfad zur ECHOMAIL.JAM/NETMAIL.JAM Datei";
    case 127:
      return "bearbeiten der Up- und Downlinks >Nodenr/Passwort/Flags<";
    case 128:
      return "Vorgabe Daten f\x81r neue Links eingeben/\x84ndern";
    case 132:
      return "einrichten der Echomailareas >Name/Einstellungen/Downlinks";
    case 133: {
      // The type is read anew on each call, so a mailbox chosen in EditMailerSetup shows at the
      // next hint. Without an instance type 0 is assumed, which reports that no mailbox is
      // selected. The numbers are the button positions of that dialog.
      const uint16_t type =
          g_current_instance != nullptr ? g_current_instance->settings().MailboxType : 0;
      switch (type) {
        case 0:
          return "keine Mailbox gew\x84hlt";
        case 1:
          return "gew\x84hlte Mailbox --> RemoteAccess";
        case 2:
          return "gew\x84hlte Mailbox --> Proboard";
        case 4:
          return "gew\x84hlte Mailbox --> Ezycom 1.10";
        case 5:
          return "gew\x84hlte Mailbox --> Maximus 3.0";
        case 6:
          return "gew\x84hlte Mailbox --> RemoteAccess 2.5";
        case 7:
          return "gew\x84hlte Mailbox --> Ezycom 1.20";
        case 8:
          return "gew\x84hlte Mailbox --> Ezycom 1.48";
        case 10:
          return "gew\x84hlte Mailbox --> Concord 0.01";
        default:
          return {};
      }
    }
    case 134:
      return "erstellen einer AREAS.BBS mit allen Areas";
    case 135:
      return "erstellen einer Liste aller Areas eines Links";
    case 149:
      return "[Einf]\x81gen  [Entf]ernen  [Leer]-markieren  [\x11\xD9]-edit";
    case 151:
      return "[Einf]\x81gen  [Entf]ernen  [Leer]-markieren  [\x11\xD9]-edit [ALT-T]-tag";
    case 152:
    case 153:
      return "[Einf]\x81gen  [Entf]ernen  [\x11\xD9]-edit";
    case 155:
      return "H=Hudson J=Jam S=Squish N=*.MSG P=Passtrough";
    case 166:
      return "E=Echoarea L=Local N=Netmailarea B=Badarea D=Dupearea";
    case 181:
      return "eine Nodenummer pro Zeile,  *** 1. Zeile = Main-Aka ***";
    case 195:
      return "Z\x84hler f\x81r alle Areas auf NULL setzen";
    case 196:
      return "eingeben des Netmail-Routings";
    default:
      // Split after \x84 because the following "c" is a hex digit and would be read as part of the
      // escape.
      return "TAB n\x84"
             "chstes Feld";
  }
}

// --- log hooks ---

void SetupLogHook(int16_t level, std::string_view text, uint16_t /*detail*/) {
  // The broadcast carries a pointer to a local string that is gone when this function returns, so
  // a receiver must not keep the pointer. GetEvent and HandleEvent send the same broadcast with a
  // null pointer, which receivers must expect too.
  if (g_setup_app != nullptr) {
    std::string line(text);
    Message(g_setup_app->desktop(), evBroadcast, cmInfoLine, &line);
  }
  WriteErrorToLog(level, text);
}

// SetupMain installs this before it creates the editor, so that messages from loading the
// configuration reach the console as well.
void BatchLogHook(int16_t level, std::string_view text, uint16_t /*detail*/) {
  WriteConsoleLine(text);
  WriteErrorToLog(level, text);
}

// --- SetupApplication ---

SetupApplication::SetupApplication(Backend* backend, bool report_status) : Application(backend) {
  InitMenuBar();
  InitStatusLine();
  // Set before our hook is installed, since SetupLogHook reaches the desktop through it.
  g_setup_app = this;
  // The unit's first start-up installs the console hook; do it now so
  // that ours stays.
  InitTosserBaseUnit();
  LogHook = &SetupLogHook;
  // Inserted before the editor is created, so that lines logged while it starts already have a
  // window to appear in.
  desktop()->Insert(std::make_unique<MessageLogWindow>(Rect(2, 15, 78, 23)));
  // The result can be null, which is why it is tested here and again in GetEvent and RunCommand.
  editor_ = MakeRunObject<ConfigEditor>(kQuietStart);
  if (editor_ && editor_->status() != kStatusOk) {
    if (report_status) ShowStartProblem();
    // The editor is kept in spite of a start-up problem. Resetting the status, with or without a
    // report, keeps the old problem from being taken for the outcome of a later action.
    editor_->set_status(kStatusOk);
  }
}

// The editor goes first, while hook and log window still work, so lines logged during its
// destruction are still shown. The hook is replaced only if it is still ours. The pointer is
// cleared last, but still before the base class destructor runs and takes the application apart.
SetupApplication::~SetupApplication() {
  editor_.reset();
  if (LogHook == &SetupLogHook) LogHook = &WriteStdoutLine;
  g_setup_app = nullptr;
}

// Needs an existing editor and must run before the constructor resets the status. Statuses without
// a text of their own are shown by number.
void SetupApplication::ShowStartProblem() {
  const int16_t status = editor_->status();
  std::string text;
  if (status == kStatusFatal) {
    text = "Fehler bei Initialisierung aufgetreten";
  } else if (status == kStatusNoNetmailFolder) {
    text = "kein Netmail Folder";
  } else {
    text = "undefinierter Initialisierungs- Fehler, Status " + std::to_string(status);
  }
  MessageBox(text, mfError | mfOKButton);
}

void SetupApplication::InitMenuBar() {
  SetMenuBar(std::make_unique<MenuBar>(Rect(0, 0, width(), 1), SetupMenu(width())));
}

// Rectangles exclude their right and lower edge, so this is exactly the last row: on a screen of
// 80 by 25 it is Rect(0, 24, 80, 25).
void SetupApplication::InitStatusLine() {
  SetStatusLine(std::make_unique<HintStatusLine>(Rect(0, height() - 1, width(), height())));
}

// Needs the desktop, so it is called after construction. The window is 17 columns wide and 3 rows
// high, and the leading \r moves the text from row 0 to row 1.
void SetupApplication::InsertTitleWindow() {
  auto w = std::make_unique<Window>(Rect(62, 1, 79, 4), "", Palette::kGray);
  w->set_flags(0);
  w->SetState(sfShadow, false);
  // The text covers the whole window: the name stands on its middle row.
  w->Insert(std::make_unique<StaticText>(
      w->extent(), "\r\x03" + g_program_name + " v" + std::string(kProgramVersion)));
  desktop()->Insert(std::move(w));
}

void SetupApplication::GetEvent(Event& e) {
  Application::GetEvent(e);
  // Help is taken out while events are fetched, so cmHelp does not get as far as HandleEvent or
  // RunCommand.
  if (e.what == evCommand && e.command == cmHelp) {
    Message(desktop(), evBroadcast, cmInfoLine, nullptr);
    // Without an editor the directory stays empty and the help file is looked up by its bare name.
    const std::string dir = editor_ != nullptr ? editor_->program_dir() : std::string();
    // Read before the help opens, so that it is the context of the view the user was in.
    const uint16_t ctx = GetHelpCtx();
    ClearEvent(e);
    ShowHelp("Zelmor Hilfe", dir + "ZLMCFG", ctx);
  }
}

// Our own commands come first. One that was carried out is cleared, so the base class does not see
// it as a command again; others, such as cmQuit and cmShowInfo, reach the base class unchanged.
// The null broadcast goes out for both kinds.
void SetupApplication::HandleEvent(Event& e) {
  if (e.what == evCommand) {
    Message(desktop(), evBroadcast, cmInfoLine, nullptr);
    if (RunCommand(e.command)) ClearEvent(e);
  }
  Application::HandleEvent(e);
}

// True means that the command belongs to this program, not that it succeeded: declining the reset
// of the counters also returns true. Without an editor nothing is accepted, so the cases below,
// and the save methods they call, can rely on ed being set.
bool SetupApplication::RunCommand(uint16_t command) {
  ConfigEditor* ed = editor_.get();
  if (ed == nullptr) return false;
  switch (command) {
    case cmMemory:
      ShowMemoryEstimate(*ed);
      return true;
    case cmTestRouting:
      RunRoutingTest(*ed);
      return true;
    case cmResetAreaStat:
      if (MessageBox("wirklich alle Z\x84hler auf 0 setzen ?", mfWarning | mfOKCancel) == cmOK) {
        ed->ResetAreaStatistics();
        Redraw();
      }
      return true;
    case cmNoAction:
      return true;
    case cmRemoveQuiet:
      ed->RemoveQuietAreas();
      return true;
    case cmRemoveUnordered:
      ed->RemoveUnorderedAreas();
      return true;
    case cmRelink: {
      const uint16_t r = MessageBox("Relink Msg an alle Links =YES\r           nur an Uplinks=NO",
                                    mfConfirmation | mfYesNoCancel);
      // Yes passes 0 for all links and No passes 1 for uplinks only. Cancel matches neither line,
      // so nothing is sent.
      if (r == cmYes) ed->RelinkAreas(0);
      if (r == cmNo) ed->RelinkAreas(1);
      return true;
    }
    case cmDirectories:
      ed->EditDirectories();
      return true;
    case cmPackers:
      ed->EditDosPackers();
      return true;
    case cmSaveCfg:
      SaveConfiguration();
      return true;
    case cmTosserFlags:
      ed->EditTosserSettings();
      return true;
    case cmAkas:
      ed->EditAkas();
      return true;
    case cmGroups:
      ed->EditGroups();
      return true;
    case cmUplinks:
      ed->EditUplinks();
      return true;
    case cmAliases:
      ed->EditAliases();
      return true;
    case cmMailer:
      ed->EditMailerSetup();
      return true;
    case cmLimits:
      ed->EditLimits();
      return true;
    case cmInOutbound:
      ed->EditInOutbound();
      return true;
    case cmLinkEdit:
      ed->EditLinks();
      return true;
    case cmAreaEdit:
      // The menu entry for editing areas starts through this method, not through an Edit method
      // like its neighbours.
      ed->CheckAreaIniInUse();
      return true;
    case cmGlobalArea:
      ed->EditAreasGlobally();
      return true;
    case cmGlobalLink:
      ed->EditLinksGlobally();
      return true;
    case cmSaveAreas:
      SaveOneList(true);
      return true;
    case cmAreaMgr:
      ed->EditAreaMgrSetup();
      return true;
    case cmSaveLinks:
      SaveOneList(false);
      return true;
    case cmRouting:
      ed->EditRouteFile();
      return true;
    case cmLinkTemplate:
      ed->EditLinkTemplate();
      return true;
    case cmAutoExport:
      ed->EditAutoExportNames();
      return true;
    // From here on the bare numbers must match those in the export and import menus of SetupMenu.
    case 5001:
      ed->ExportAreasBbsDialog();
      return true;
    case 5002:
      ed->ExportAreasLst();
      return true;
    case 5003:
      ed->ExportAreaStatisticsDialog();
      return true;
    case 5004:
      ed->ExportLinkStatisticsDialog();
      return true;
    case 5005:
      ed->ExportSingleLinkList();
      return true;
    case 5006:
      ed->ExportNoTrafficList();
      return true;
    case cmMailbox:
      // Type 0 is the first button in EditMailerSetup, "andere oder keine", for which there is
      // nothing to export to.
      if (ed->settings().MailboxType == 0) {
        MessageBox("Es ist keine Mailbox konfiguriert", mfError | mfOKButton);
      } else {
        ExportToMailbox(*ed, ed->settings().MailboxType);
      }
      return true;
    case 5008:
      ed->ExportTimEdDialog();
      return true;
    case 5009:
      ed->ExportPasswordList();
      return true;
    case 5010:
      ed->ExportGoldEdDialog();
      return true;
    case 5011:
      ed->ExportGoldEd25Dialog();
      return true;
    case 5012:
      ed->ExportAreaRuleList();
      return true;
    case 5013:
      ed->ExportAreaTagList();
      return true;
    case 5014:
      ed->ExportSquishCfgDialog();
      return true;
    case 5015:
      ed->ExportUserAreaList();
      return true;
    case 6001:
      ed->ImportAreasBbsDialog();
      return true;
    case 6005:
      ed->ImportSquishCfgDialog();
      return true;
    case 6006:
      ImportEzycomBoardNumbers(ed);
      return true;
    case 6010:
      ed->ImportAreaDescriptions();
      return true;
    case 6011:
      ed->ImportRuleFileNames();
      return true;
    // Commands of the base class end up here, and false lets HandleEvent pass them on.
    default:
      return false;
  }
}

// Settings, packers and groups are saved before the two lists are tried. If another task holds the
// lock, the message therefore concerns only the link and area lists; the three earlier saves have
// already been carried out.
void SetupApplication::SaveConfiguration() {
  ConfigEditor* ed = editor_.get();
  ed->SaveSettings();
  ed->SavePackers();
  ed->SaveGroups();
  if (ed->SaveListInis(true, true) == ConfigEditor::ListSave::kLockHeld) {
    MessageBox("anderer Task verwendet LINK/AREA.INI", mfError | mfOKButton);
  }
}

void SetupApplication::SaveOneList(bool areas) {
  ConfigEditor* ed = editor_.get();
  // SaveListInis takes the links first and the areas second. With areas true the call is (false,
  // true) and leaves the links alone; with areas false it is (true, false).
  if (ed->SaveListInis(!areas, areas) == ConfigEditor::ListSave::kLockHeld) {
    MessageBox(areas ? "anderer Task verwendet ZLMAREA.INI" : "anderer Task verwendet ZLMLINK.INI",
               mfError | mfOKButton);
  }
}

// --- the program ---

int SetupMain() {
  // Arguments decide the mode. A leading "?" prints the usage, any other argument makes this one
  // batch command without a screen, and no argument opens the windows.
  const std::vector<std::string>& params = zelmor::platform::ProgramArguments();
  if (!params.empty() && params.front() == "?") {
    PrintSetupUsage();
    return 0;
  }
  if (!params.empty()) {
    LogHook = &BatchLogHook;
    RunObjectPtr<ConfigEditor> editor = MakeRunObject<ConfigEditor>(kQuietStart);
    if (!editor) return 0;
    // Clears a start-up status before the command runs, as the windowed constructor does, but
    // without showing it.
    editor->set_status(kStatusOk);
    const int code = RunBatchCommand(*editor, params);
    editor.reset();
    return code;
  }
  CursesBackend backend;
  std::string error;
  if (!backend.Open(&error)) {
    // The screen is not available at this point, so the message goes to standard error and is
    // converted from code page 437 to the user's locale.
    std::fprintf(stderr, "%s\n", Cp437ToLocale(error).c_str());
    return 1;
  }
  {
    // The inner block destroys the application, and with it the editor and the windows, before the
    // backend is closed. Without it the application would outlive the open terminal it draws on.
    SetupApplication app(&backend, true);
    app.InsertTitleWindow();
    app.Run();
  }
  backend.Close();
  return 0;
}
