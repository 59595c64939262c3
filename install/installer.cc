/*
 * Drives a text-mode menu program that installs a directory tree or imports settings from other
 * mailers, tossers and mailbox systems. A command in the install range goes from HandleEvent to
 * RunCommand, which finds its table row, asks for a directory or file and calls the row's method.
 * The methods work on one shared run object and do nothing when it is null. Log lines pass through
 * global hooks to g_installer, whose desktop broadcasts them to the log window, so the hooks must
 * be put back before the application is gone.
 */
#include "install/installer.h"

#include <cstdio>
#include <memory>

#include "baselib/log_hook.h"
#include "install/bbs_importers.h"
#include "install/console_line.h"
#include "install/fastecho141_importer.h"
#include "install/fastecho_importer.h"
#include "install/fmail_importer.h"
#include "install/gecho_importer.h"
#include "install/imail_importer.h"
#include "install/mailer_importers.h"
#include "msgstore/file_tools.h"
#include "tui/menu.h"
#include "tui/message_box.h"
#include "tui/static_text.h"
#include "tui/status_line.h"
#include "tui/terminal.h"
#include "tui/window.h"

using namespace tui;

namespace {

// The hooks are free functions without an object argument, so they find the application here. The
// constructor sets it and the destructor clears it; while it is null, log lines are dropped.
InstallerApplication* g_installer = nullptr;

// Every log line of the run, errors included, goes to the info window only.
void InstallerLogHook(int16_t /*level*/, std::string_view text, uint16_t /*detail*/) {
  if (g_installer == nullptr || g_installer->desktop() == nullptr) return;
  std::string line(text);
  // The event carries a pointer to a string on this stack frame. The receiver must therefore use
  // the text during the broadcast and may not keep the pointer.
  Message(g_installer->desktop(), evBroadcast, cmInstallLog, &line);
}

// The importers' own lines: into the info window too, never onto the screen
// under the dialogs.
void InstallerConsoleLine(std::string_view text) { InstallerLogHook(0, text, 0); }

// "Meldungen": 78 columns by 11 rows over a buffer of 869 characters.
class InstallLogWindow : public Window {
 public:
  explicit InstallLogWindow(const Rect& r) : Window(r, "Meldungen", Palette::kBlue) {
    set_flags(wfMove | wfZoom);
    options_ |= ofPreProcess;
    term_ = Insert(std::make_unique<Terminal>(interior(), nullptr, nullptr, 869));
  }
  void HandleEvent(Event& e) override {
    Window::HandleEvent(e);
    // Only log broadcasts with a text are taken. The text is copied into the terminal at once,
    // because the sender's string does not outlive the broadcast.
    if (e.what == evBroadcast && e.command == cmInstallLog && e.info_ptr != nullptr) {
      term_->Write(*static_cast<std::string*>(e.info_ptr) + "\n");
      ClearEvent(e);
    }
  }

 private:
  // Borrowed: the window owns the terminal through Insert, so this is valid as long as the view
  // stays inserted.
  Terminal* term_;
};

// A row of RunCommand: where the default text comes from and what is asked.
struct CommandRow {
  uint16_t command;
  // The environment variable whose value becomes the suggested text of the input box.
  const char* variable;
  // Null in rows that ask for a directory. When set, RunCommand appends it to the suggestion and
  // passes the answer on as typed, without turning it into a directory.
  const char* file;  // mailer rows: the file name after the directory
  const char* title;
  const char* label;
  int max_len;
  // Called through this, so an override in a derived class is still reached.
  void (InstallerApplication::*op)(const std::string&);
};

// The numbers must match the items in InitMenuBar and lie between cmInstallFirst and
// cmInstallLast, or HandleEvent does not pass them on. 10001 has no row because RunCommand treats
// it separately.
const CommandRow kRows[] = {
    {10002, "RA", nullptr, "Import", "Verzeichnis", 128,
     &InstallerApplication::ImportRemoteAccess200},
    {10003, "RA", nullptr, "Import", "Verzeichnis", 128,
     &InstallerApplication::ImportRemoteAccess250},
    {10004, "PB", nullptr, "Import Proboard 2.12", "Verzeichnis", 128,
     &InstallerApplication::ImportProboard},
    {10005, "EZY", nullptr, "Ezycom-Import", "Ezycom-Verzeichnis", 128,
     &InstallerApplication::ImportEzycom110},
    {10006, "EZY", nullptr, "Ezycom 1.20-Import", "Ezycom-Verzeichnis", 128,
     &InstallerApplication::ImportEzycom120},
    {10007, "EZY", nullptr, "Ezycom 1.48-Import", "Ezycom-Verzeichnis", 128,
     &InstallerApplication::ImportEzycom148},
    {10011, "FMAIL", nullptr, "FMail 1.00 Import", "FMail-Verzeichnis", 128,
     &InstallerApplication::ImportFMail100},
    {10012, "FMAIL", nullptr, "FMail 1.22 Import", "FMail-Verzeichnis", 128,
     &InstallerApplication::ImportFMail122},
    {10013, "FE", nullptr, "Fastecho 1.41 Import", "FE Verzeichnis", 128,
     &InstallerApplication::ImportFastEcho141},
    {10014, "FE", nullptr, "Fastecho 1.45 Import", "FE Verzeichnis", 128,
     &InstallerApplication::ImportFastEcho145},
    {10015, "FE", nullptr, "Fastecho 1.46 Import", "FE Verzeichnis", 128,
     &InstallerApplication::ImportFastEcho146},
    {10016, "IMAIL", nullptr, "Imail 1.60 Import", "Imail Verzeichnis", 128,
     &InstallerApplication::ImportIMail},
    {10021, "GECHO", nullptr, "GEcho 1.10 Import", "Gecho-Verzeichnis", 128,
     &InstallerApplication::ImportGEcho},
    {10031, "T-MAIL", "T-MAIL.CTL", "T-Mail Import", "T-Mail Ctl Datei", 250,
     &InstallerApplication::ImportTMail},
    {10032, "BINKLEY", "binkley.cfg", "Binkley Import", "Bink Configfile", 250,
     &InstallerApplication::ImportBinkley},
    {10033, "FD", nullptr, "Frontdoor Import", "Frontdoor-Verzeichnis", 128,
     &InstallerApplication::ImportFrontDoor},
    {10034, "XENIA", "xenia.cfg", "Xenia Import", "Xenia Configfile", 250,
     &InstallerApplication::ImportXenia},
};

}  // namespace

InstallerApplication::InstallerApplication(Backend* backend) : Application(backend) {
  InitMenuBar();
  // One definition covers all help contexts from 0 to 0xFFFF. The last entry has no text, so it
  // shows nothing but still binds Alt-F3 to cmClose.
  SetStatusLine(std::make_unique<StatusLine>(
      Rect(0, height() - 1, width(), height()),
      std::vector<StatusDef>{StatusDef{0,
                                       0xFFFF,
                                       {{"~Alt-X~ Ende", AltKey('x'), cmQuit},
                                        {"~F10~ Men\x81", kbF10, cmMenu},
                                        {"", kbAltF3, cmClose}}}}));
  // From here on log lines are sent to the desktop. The log window is inserted before the run
  // object starts, since lines sent without it would find no receiver.
  g_installer = this;
  LogHook = &InstallerLogHook;
  ConsoleLineHook = &InstallerConsoleLine;
  // 80 by 13 with the frame, which leaves 78 by 11 for the text.
  desktop()->Insert(std::make_unique<InstallLogWindow>(Rect(0, 10, 80, 23)));
  run_ = MakeRunObject<InstallRunObject>(kQuietStart);
  // The start-up installs the console hook; the info window takes over again.
  LogHook = &InstallerLogHook;
}

// The run object goes first, while the hooks still lead to the window, so lines logged during its
// shutdown have somewhere to go. The hooks then return to the stdout writers. The pointer is
// cleared only if it still names this object, so a newer application keeps its own.
InstallerApplication::~InstallerApplication() {
  run_.reset();
  LogHook = &WriteStdoutLine;
  ConsoleLineHook = &WriteConsoleLineToStdout;
  if (g_installer == this) g_installer = nullptr;
}

// A new item needs a row in kRows too; without one RunCommand returns before asking anything.
// "Ende" sends cmQuit, which lies outside the install range and is left to the base class.
void InstallerApplication::InitMenuBar() {
  SetMenuBar(std::make_unique<MenuBar>(
      Rect(0, 0, width(), 1),
      Menu{SubMenu(" ~I~nstall", {Item("~C~reate Verzeichnis & Copy", 10001),
                                  Item("~E~nde", cmQuit, AltKey('x'), hcNoContext, "ALT-X")}),
           SubMenu(" Mail~b~ox-Daten-Import",
                   {Item("~R~A 2.0x importieren", 10002), Item("~R~A 2.50 importieren", 10003),
                    Item("~E~zycom 1.10 importieren", 10005),
                    Item("Ezycom 1.~2~0 importieren", 10006),
                    Item("Ezycom 1.~4~8 importieren", 10007),
                    Item("~P~roboard 2.12-2.16importieren", 10004)}),
           SubMenu(" ~T~osser-Daten-Import",
                   {Item("~F~mail 1.00 importieren", 10011), Item("~F~mail 1.22 importieren", 10012),
                    Item("FastEcho 1.4~1~ importieren", 10013),
                    Item("FastEcho 1.4~5~ importieren", 10014),
                    Item("FastEcho 1.4~6~ importieren", 10015),
                    Item("~I~mail 1.60 importieren", 10016),
                    Item("~G~Echo 1.10 importieren", 10021)}),
           SubMenu(" ~M~ailer-Daten-Import",
                   {Item("~F~rontdoor impotieren", 10033), Item("~B~inkley importieren", 10032),
                    Item("~T~mail importieren", 10031), Item("~X~enia importieren", 10034)})}));
}

void InstallerApplication::HandleEvent(Event& e) {
  if (e.what == evCommand && e.command >= cmInstallFirst && e.command <= cmInstallLast) {
    // Copied because ClearEvent resets the event. It is cleared before RunCommand opens its
    // dialogs, so the base class below finds it already handled.
    const uint16_t command = e.command;
    ClearEvent(e);
    RunCommand(command);
  }
  Application::HandleEvent(e);
}

// Works out a suggestion, asks for the final text and runs the action. With BINKLEY set to "/bt",
// command 10032 suggests "/bt/binkley.cfg". Anything but OK in the input box ends the command with
// nothing changed and no reminder.
void InstallerApplication::RunCommand(uint16_t command) {
  if (!run_) {
    std::puts("Initialisierung fehlgeschlagen");
    return;
  }
  const CommandRow* row = nullptr;
  for (const CommandRow& r : kRows) {
    if (r.command == command) row = &r;
  }
  // The range let through by HandleEvent is wider than the table, so numbers without a row are
  // ignored. After this line row is null only for 10001.
  if (command != 10001 && row == nullptr) return;
  std::string text;
  if (command == 10001) {
    text = GetEnvironmentValue("ZELMOR");
    if (text.empty()) text = "c:\\zelmor\\";
  } else {
    text = GetEnvironmentValue(row->variable);
    if (row->file != nullptr) text = NormalizeDirectory(text) + row->file;
  }
  const bool is_install = command == 10001;
  // text goes in as the suggestion and comes back as the answer. The row is read only when the
  // command is not 10001, where it is null.
  if (InputBox(is_install ? "Install" : row->title, is_install ? "Tosser-Verzeichnis" : row->label,
               &text, is_install ? 255 : row->max_len) != cmOK) {
    return;
  }
  // The directory methods append file names directly, so a directory needs its trailing separator.
  // The path of a file must not get one.
  if (is_install || row->file == nullptr) text = NormalizeDirectory(text);
  if (is_install) {
    (void)RunInstall(text);
  } else {
    (this->*(row->op))(text);
  }
  // Shown once the action has returned, whatever its outcome, as no result reaches this point.
  MessageBox("bitte ZLMCFG aufrufen und die Packereinstellungen erg\x84nzen",
             mfConfirmation | mfOKButton);
}

bool InstallerApplication::RunInstall(const std::string& dir) {
  if (!run_) return false;
  // The leading :: reaches the free function, which the method of the same name hides.
  return ::RunInstall(*run_, dir, sources_);
}

void InstallerApplication::ImportFMail100(const std::string& dir) {
  if (run_) ImportFMail(*run_, dir, FMailVersion::k100);
}
void InstallerApplication::ImportFMail122(const std::string& dir) {
  if (run_) ImportFMail(*run_, dir, FMailVersion::k122);
}
// dir must end in a separator, as the file name is appended directly. Only an importer that
// reports kReady imports and saves; the closing line is logged either way. The inner block
// destroys the importer first, so the closing line comes after anything its destructor may log.
void InstallerApplication::ImportFastEcho141(const std::string& dir) {
  if (!run_) return;
  {
    FastEcho141Importer importer(*run_, dir + "fastecho.cfg");
    if (importer.status() == ConfigImporter::kReady) {
      importer.ImportAll();
      run_->SaveSettings();
    }
  }
  LogHook(0, "Programm beendet", 1);
}
void InstallerApplication::ImportFastEcho145(const std::string& dir) {
  if (!run_) return;
  {
    FastEcho145Importer importer(*run_, dir + "fastecho.cfg");
    if (importer.status() == ConfigImporter::kReady) {
      importer.ImportAll();
      run_->SaveSettings();
    }
  }
  LogHook(0, "Programm beendet", 1);
}
void InstallerApplication::ImportFastEcho146(const std::string& dir) {
  if (!run_) return;
  {
    FastEcho146Importer importer(*run_, dir + "fastecho.cfg");
    if (importer.status() == ConfigImporter::kReady) {
      importer.ImportAll();
      run_->SaveSettings();
    }
  }
  LogHook(0, "Programm beendet", 1);
}
void InstallerApplication::ImportIMail(const std::string& dir) {
  if (run_) ::ImportIMail(*run_, dir);
}
void InstallerApplication::ImportGEcho(const std::string& dir) {
  if (run_) ::ImportGEcho(*run_, dir);
}

namespace {

// Failed reading: the importer's error text in a box, nothing changed.
template <typename Importer>
void ImportMailbox(InstallerApplication& app, const std::string& dir, uint16_t mailbox_type) {
  if (app.run() == nullptr) return;
  Importer importer(dir);
  if (!RunMailboxImport(*app.run(), importer, mailbox_type)) {
    // The error text is asked for only after a failed import, and an empty one opens no box.
    if (std::string text = importer.ReportImportError(); !text.empty()) {
      MessageBox(text, mfError | mfOKButton);
    }
  }
}

}  // namespace

// Here and in the methods below, importer class and type number belong together. The compiler does
// not check the pair, so change both at once.
void InstallerApplication::ImportRemoteAccess200(const std::string& dir) {
  ImportMailbox<RemoteAccess200Importer>(*this, dir, kMailboxRemoteAccess200);
}
void InstallerApplication::ImportRemoteAccess250(const std::string& dir) {
  ImportMailbox<RemoteAccess250Importer>(*this, dir, kMailboxRemoteAccess250);
}
void InstallerApplication::ImportProboard(const std::string& dir) {
  ImportMailbox<ProboardImporter>(*this, dir, kMailboxProboard);
}
void InstallerApplication::ImportEzycom110(const std::string& dir) {
  ImportMailbox<Ezycom110Importer>(*this, dir, kMailboxEzycom110);
}
void InstallerApplication::ImportEzycom120(const std::string& dir) {
  ImportMailbox<Ezycom120Importer>(*this, dir, kMailboxEzycom120);
}
void InstallerApplication::ImportEzycom148(const std::string& dir) {
  ImportMailbox<Ezycom148Importer>(*this, dir, kMailboxEzycom148);
}

void InstallerApplication::ImportFrontDoor(const std::string& dir) {
  if (!run_) return;
  FrontDoorImporter importer(*run_, dir);
  // No save is needed here: the import saves by itself once the setup record is accepted.
  importer.ImportSetup();
  LogHook(0, "Programm beendet", 1);
}

// Changes the settings in memory only. A caller that wants them on disk must call SaveSettings.
void InstallerApplication::SetMailerInterMail(const std::string& dir) {
  if (!run_) return;
  run_->settings().MailerType = kMailerInterMail;
  run_->settings().MailerPath = dir;
  LogHook(0, "setze Mailer \"Intermail\"", 1);
}

void InstallerApplication::ImportBinkley(const std::string& file_name) {
  if (run_) ::ImportBinkley(*run_, file_name);
}

void InstallerApplication::ImportXenia(const std::string& file_name) {
  if (run_) ::ImportXenia(*run_, file_name);
}

void InstallerApplication::ImportTMail(const std::string& file_name) {
  if (!run_) return;
  {
    // Read saves the settings itself, and the block ends the importer's life before the closing
    // line is logged.
    TMailImporter importer(*run_, file_name);
    importer.Read();
  }
  LogHook(0, "Programm beendet", 1);
}

void InsertInstallBanner(Application& app) {
  auto banner = std::make_unique<Window>(Rect(62, 1, 79, 4), "", Palette::kGray);
  // Without flags the banner cannot be moved, resized, zoomed or closed.
  banner->set_flags(0);
  banner->SetState(sfShadow, false);
  // The carriage return skips the first row and \x03 centres the text, which puts it in the middle
  // of the three rows.
  banner->Insert(std::make_unique<StaticText>(
      Rect(0, 0, 18, 3), "\r\x03" + g_program_name + " v" + std::string(kInstallerVersion)));
  app.desktop()->Insert(std::move(banner));
}

int InstallerMain(Backend* backend) {
  auto app = std::make_unique<InstallerApplication>(backend);
  InsertInstallBanner(*app);
  app->Run();
  // Destroyed before the return, so the log hooks point to stdout again when the caller goes on.
  // The backend is borrowed and must outlive this call.
  app.reset();
  return 0;
}
