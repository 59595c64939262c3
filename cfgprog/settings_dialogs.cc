// The dialogs of the main settings: tosser options, mailer and mailbox,
// automatic exports, limits and the area manager. Bound input lines write
// into the settings when the dialog is destroyed; the settings file is
// written only after OK.

#include <memory>
#include <string>
#include <vector>

#include "baselib/log_hook.h"
#include "cfgprog/config_editor.h"
#include "cfgprog/dialog_blocks.h"
#include "config/modes.h"
#include "dupedb/zlmlib.h"
#include "msgstore/file_tools.h"
#include "tui/application.h"
#include "tui/button.h"
#include "tui/cluster.h"
#include "tui/message_box.h"
#include "tui/static_text.h"

using namespace tui;

namespace {

// Passed as the last argument of the string fields for paths and file names below. The sender
// field in EditAreaMgrSetup passes 61 instead.
constexpr int kFieldSize = 256;

// Here step is the distance between the left edges of the two buttons. Both are 13 columns wide,
// so a step below 13 would make them overlap. With x=5 and step=18, as in EditTosserSettings, they
// cover columns 5 to 18 and 23 to 36, right edge excluded.
void AddButtons(Dialog& d, int x, int y, int step) {
  d.Insert(std::make_unique<Button>(Rect(x, y, x + 13, y + 2), "~S~peichern", cmOK, bfDefault));
  d.Insert(
      std::make_unique<Button>(Rect(x + step, y, x + step + 13, y + 2), "~A~bbrechen", cmCancel));
}

// Without an application the dialog is not shown and the answer is cmCancel, so callers take the
// path that writes no file. The dialog still belongs to the caller, which can read its clusters
// after this returns.
uint16_t RunDialog(Dialog& d) {
  Application* app = App();
  return app != nullptr ? app->ExecView(&d) : cmCancel;
}

struct MailerButton {
  uint16_t code;
  const char* name;
};
// The position in this table is the radio button value and the code is what the settings store.
// The codes are not consecutive, so both directions go through the table: 0x203 selects button 3,
// and button 3 gives 0x203 back. Labels are taken from the same rows, so entries can be reordered
// without touching stored settings.
constexpr MailerButton kMailers[] = {
    {0x100, "Frontdoor"}, {0x101, "Intermail"}, {0x202, "Binkley"},          {0x203, "McMail"},
    {0x204, "Xenia"},     {0x102, "TMail"},     {0x205, "TMail Binkleymode"}};

// A code that is not in the table selects button 0. Confirming the dialog then stores 0x100 for
// it.
uint32_t MailerButtonOf(uint16_t code) {
  for (uint32_t i = 0; i < std::size(kMailers); ++i) {
    if (kMailers[i].code == code) return i;
  }
  return 0;
}

void StaticLabel(Dialog& d, const Rect& r, std::string text) {
  d.Insert(std::make_unique<StaticText>(r, std::move(text)));
}

}  // namespace

// Edits one flag word through two check box groups. The position of a label is its bit number: the
// left group holds bits 0 to 15, the right one bits 16 to 22. Inserting or moving a label
// therefore changes which flag its box sets.
void ConfigEditor::EditTosserSettings() {
  uint32_t low = 0, high = 0;
  uint16_t result = cmCancel;
  {
    Dialog d(Rect(0, 0, 80, 23), "Tosser-Einstellungen");
    auto* first = d.Insert(std::make_unique<CheckBoxes>(
        Rect(1, 1, 38, 19),
        std::vector<std::string>{
            "l\x94sche 0-Byte Netmails        ", "gesendete Netmail l\x94schen", "Dupes l\x94schen",
            "Badmails l\x94schen", "bounce unzustellbare Netmail  ",
            "strikter Inbound Aka-Check    ", "konvertiere Fattach (binkstyle)  ",
            "verwende Echomail.BBS (scan)  ", "2-Phasen Toss                 ",
            "Multiline/Multitasker-Mode", "PATH-Line Dupecheck           ",
            "CRC DupeCheck                 ", "SEEN-BY DupeCheck", "copy Echo-Msg an Alias",
            "keine Info Msgs ", "Error Msg an Link sofort senden     "}));
    first->set_help_ctx(51);
    first->set_value(settings().OptionFlags & 0xFFFF);
    auto* second = d.Insert(std::make_unique<CheckBoxes>(
        Rect(40, 1, 79, 19),
        std::vector<std::string>{
            "ReturnReceipt Antwortmsgs senden    ", "Autom. export Areas.BBS             ",
            "Autom. export Timed Config          ", "Autom. export GoldEd 2.5 Config     ",
            "Autom. export Squish Config         ", "Copy sent Netmail to ....           ",
            "Unzip Arcmail im Unsecure Inbound   "}));
    second->set_help_ctx(67);
    // Shifting by 16 makes bit 16 the first box of the right group. With OptionFlags 0x00050003
    // the left group gets 0x0003 (boxes 0 and 1) and the right group 0x05 (boxes 0 and 2).
    second->set_value((settings().OptionFlags >> 16) & 0x7F);
    AddButtons(d, 5, 20, 18);
    first->Select();
    result = RunDialog(d);
    // The dialog owns both groups, so their values must be fetched before the block ends and the
    // pointers dangle.
    low = first->value() & 0xFFFF;
    high = second->value() & 0x7F;
  }
  // Joins the halves again, for example 0x0003 and 0x05 to 0x00050003. This happens after Cancel
  // too: the changed flags then hold in memory, and only the file keeps the old ones.
  settings().OptionFlags = low | (high << 16);
  if (result == cmOK) SaveSettings();
}

// Two kinds of input meet here. The path fields are bound to the settings and write themselves
// back when the block ends, while the two radio choices are copied out and stored only after OK.
// The paths can therefore be normalised only after the block.
void ConfigEditor::EditMailerSetup() {
  GlobalSettings& s = settings();
  uint32_t mailer = 0, mailbox = 0;
  uint16_t result = cmCancel;
  {
    Dialog d(Rect(4, 1, 70, 22), "Tosser Mailer/Mailbox-Setup");
    std::vector<std::string> names;
    for (const MailerButton& m : kMailers) names.push_back(m.name);
    auto* mailers = d.Insert(std::make_unique<RadioButtons>(Rect(2, 2, 30, 9), names));
    mailers->set_value(MailerButtonOf(s.MailerType));
    d.Insert(std::make_unique<Label>(Rect(2, 1, 33, 2), "~M~ailer", mailers));
    auto* boxes = d.Insert(std::make_unique<RadioButtons>(
        Rect(34, 2, 62, 14),
        std::vector<std::string>{"andere oder keine", "Remote Access 2.0x", "Proboard 2.00",
                                 "Proboard 2.12", "Ezycom 1.10", "Maximus 3.0",
                                 "Remote Access 2.50", "Ezycom 1.20", "Ezycom 1.48",
                                 "Proboard 2.15", "Concord 0.01G5", "Telegard 3.09/3.10"}));
    // Unlike the mailer, the mailbox type is the button index itself, so the order of these names
    // is part of the stored format. New names belong at the end, since moving one would give
    // existing settings another meaning.
    boxes->set_value(s.MailboxType & 0xFF);
    d.Insert(std::make_unique<Label>(Rect(34, 1, 62, 2), "Mail~B~ox", boxes));
    StaticLabel(d, Rect(2, 14, 25, 15), "Mailer-Verzeichnis");
    d.Insert(std::make_unique<StringField>(Rect(25, 14, 62, 15), 255, &s.MailerPath, kFieldSize));
    StaticLabel(d, Rect(2, 15, 25, 16), "Mailbox-Verzeichnis");
    d.Insert(std::make_unique<StringField>(Rect(25, 15, 62, 16), 255, &s.MailboxPath, kFieldSize));
    StaticLabel(d, Rect(2, 16, 25, 17), "Semaphore-Verzeichnis");
    d.Insert(std::make_unique<StringField>(Rect(25, 16, 62, 17), 64, &s.SemaphorePath, kFieldSize))
        ->set_help_ctx(119);
    AddButtons(d, 10, 18, 20);
    mailers->Select();
    result = RunDialog(d);
    mailer = mailers->value();
    mailbox = boxes->value();
  }
  if (result != cmOK) return;
  // The index is checked before it is used on the table; a value outside it falls back to entry 0.
  s.MailerType = kMailers[mailer < std::size(kMailers) ? mailer : 0].code;
  if (!s.MailerPath.empty()) s.MailerPath = NormalizeDirectory(s.MailerPath);
  s.MailboxType = static_cast<uint16_t>(mailbox);
  if (!s.MailboxPath.empty()) s.MailboxPath = NormalizeDirectory(s.MailboxPath);
  // Types 4, 7 and 8 are the three Ezycom entries of the radio list above. They need a message
  // base path in addition to the mailbox directory.
  if (s.MailboxType == 4 || s.MailboxType == 7 || s.MailboxType == 8) {
    // A path entered earlier is offered first. Otherwise the proposal is built from MailboxPath,
    // and no separator is added here, so the path must have been normalised before this line.
    // Cancelling the input box keeps the old EzyMsgBase, but the other settings are still saved.
    std::string path = !s.EzyMsgBase.empty() ? s.EzyMsgBase : s.MailboxPath + "MSGBASE\\";
    if (InputBox("Ezycom-Msgbase", "Pfadname", &path, 250) == cmOK) {
      s.EzyMsgBase = NormalizeDirectory(path);
    }
  }
  SaveSettings();
}

// One index ties everything together: box i, option kBits[i], file name files[i] and screen row
// 3+i belong to the same export. The lists must keep the same order, and a fifth export needs an
// entry in each of them as well as higher loop limits.
void ConfigEditor::EditAutoExportNames() {
  GlobalSettings& s = settings();
  static constexpr uint32_t kBits[] = {kOptAutoExportAreasBbs, kOptAutoExportTimEdCfg,
                                       kOptAutoExportGoldEdCfg, kOptAutoExportSquishCfg};
  uint32_t marks = 0;
  uint16_t result = cmCancel;
  {
    Dialog d(Rect(2, 2, 78, 14), "Tosser Mailer/Mailbox-Setup");
    StaticLabel(d, Rect(34, 2, 74, 3), "File Name");
    auto* boxes = d.Insert(std::make_unique<CheckBoxes>(
        Rect(2, 3, 33, 7),
        std::vector<std::string>{"Auto Export Areas.BBS", "Auto Export TimEd Config",
                                 "Auto Export GoldEd 2.5 Cfg", "Auto Export Squish Config"}));
    for (int i = 0; i < 4; ++i) {
      // Gathers the separate option bits into a mask for the group. If only Areas.BBS and GoldEd
      // are on, bits 0 and 2 are set and marks is 5.
      if (TestOption(kBits[i])) marks |= 1u << i;
    }
    boxes->set_value(marks);
    std::string* files[] = {&s.AreasBBS, &s.TimEdCfg, &s.GoldEdCfg, &s.SquishCfg};
    for (int i = 0; i < 4; ++i) {
      d.Insert(std::make_unique<StringField>(Rect(34, 3 + i, 74, 4 + i), 64, files[i], kFieldSize))
          ->set_help_ctx(static_cast<uint16_t>(215 + i));
    }
    AddButtons(d, 10, 9, 20);
    boxes->Select();
    result = RunDialog(d);
    marks = boxes->value();
  }
  if (result != cmOK) return;
  // The reverse of the gathering above: marks 5 sets options 0 and 2 and clears 1 and 3. After
  // Cancel this is not reached, so the options stay as they were, unlike the flags in
  // EditTosserSettings.
  for (int i = 0; i < 4; ++i) SetOption(kBits[i], (marks >> i) & 1);
  SaveSettings();
}

void ConfigEditor::EditLimits() {
  GlobalSettings& s = settings();
  // Must be read before the dialog exists, because the bound field overwrites MaxFilesOpen when
  // the dialog is destroyed.
  const uint16_t files_before = s.MaxFilesOpen;
  uint16_t result = cmCancel;
  {
    Dialog d(Rect(4, 1, 75, 20), "Tosser Limit-Setup");
    // Places the label in columns 2 to 41 and the field beside it. The row number is given twice,
    // here and to word or lng, and both must agree. The returned pointer is only borrowed, as the
    // dialog takes ownership.
    auto row = [&](int y, const char* label, uint16_t help, std::unique_ptr<BoundInputLine> f) {
      StaticLabel(d, Rect(2, y, 41, y + 1), label);
      f->set_help_ctx(help);
      return d.Insert(std::move(f));
    };
    auto word = [](int y, int len, uint16_t* v) {
      return std::make_unique<WordField>(Rect(42, y, 57, y + 1), len, v);
    };
    auto lng = [](int y, int32_t* v) {
      return std::make_unique<LongField>(Rect(42, y, 57, y + 1), 64, v);
    };
    auto* first =
        row(2, "Dupecheck immer Dupe wenn \x84lter als (Tage)", 185, word(2, 8, &s.DupeDays));
    row(3, "Dupecheck save Msgs pro Area", 187, lng(3, &s.DupeMaxSaveMsgs));
    row(4, "Dupecheck save Msg j\x81nger als (Tage)", 186, lng(4, &s.DupeMaxSaveDays));
    row(6, "max. Toss Zeit     (Minuten)", 188, word(6, 8, &s.MaxTime));
    row(7, "max. not gepollt Zeit (Tage)", 189, word(7, 8, &s.HoldDays));
    row(9, "max. Message Memory   (byte)", 190, lng(9, &s.MaxMsgSize));
    // The literal is split because a hex escape takes in all hex digits that follow. Without the
    // break the "e" would become part of \xE1.
    row(11,
        "max. Packet-Gr\x94\xE1"
        "e     (byte)",
        191, lng(11, &s.MaxPktSize));
    row(12,
        "max. ARCMail-Gr\x94\xE1"
        "e    (byte)",
        192, lng(12, &s.MaxZipSize));
    row(13, "min. freier Diskplatz (byte)", 193, lng(13, &s.MinDiskSpace));
    row(14, "max. Dateien offen", 194, word(14, 64, &s.MaxFilesOpen));
    AddButtons(d, 10, 16, 20);
    first->Select();
    result = RunDialog(d);
  }
  // The fields have written their values by now, even after Cancel, so the test depends on a real
  // change and not on the result. It must come before SaveSettings, because it may lower
  // MaxFilesOpen.
  if (s.MaxFilesOpen != files_before && s.MaxFilesOpen > 10) CheckOpenFiles(result == cmOK);
  // The duplicate database gets the new limits whatever button ended the dialog, so that it
  // matches the settings in memory.
  SETCRCAGELIMIT(s.DupeMaxSaveDays);
  SETCRCMAXAREAMSGS(s.DupeMaxSaveMsgs);
  if (result == cmOK) SaveSettings();
}

// Tries out whether the wanted number of files can really be opened. If 60 are wanted and 47 are
// possible, the result is logged and 47 replaces 60: without a question after OK, and only after a
// Yes otherwise. Saving to disk is left to EditLimits.
void ConfigEditor::CheckOpenFiles(bool ended_with_ok) {
  GlobalSettings& s = settings();
  if (SetMaxFileHandles(s.MaxFilesOpen + 5)) {
    LogHook(0, "Einstellung f\x81r - max. Dateien offen - gesetzt", 4);
  }
  LogHook(0,
          "teste wieviele Files ge\x94"
          "ffnet werden k\x94nnen",
          4);
  const uint16_t possible = OpenFilesTest(s.MaxFilesOpen);
  if (possible >= s.MaxFilesOpen) {
    LogHook(0, "Test ok, " + std::to_string(s.MaxFilesOpen) + " Files", 4);
    return;
  }
  const std::string text =
      "Wert f\x81r max. Files offen zu hoch. " + std::to_string(possible) + " sind m\x94glich";
  // The negative level marks an error, which the log hooks of this program also send to the log
  // file.
  LogHook(-1, text, 4);
  if (ended_with_ok || MessageBox(text + "\rNeuen Wert speichern ?",
                                  mfWarning | mfYesButton | mfNoButton) == cmYes) {
    s.MaxFilesOpen = possible;
  }
}

void ConfigEditor::EditAreaMgrSetup() {
  GlobalSettings& s = settings();
  uint32_t marks = 0;
  uint16_t result = cmCancel;
  {
    Dialog d(Rect(6, 4, 68, 16), "AreaMgr Setup");
    auto* boxes = d.Insert(std::make_unique<CheckBoxes>(
        Rect(1, 1, 61, 4),
        std::vector<std::string>{"Areamgr Anfragen l\x94schen", "Areamgr Antworten l\x94schen",
                                 "Sende Rule File als Start Msg"}));
    boxes->set_help_ctx(34);
    boxes->set_value(s.AreaMgrFlags & 0x7);
    StaticLabel(d, Rect(1, 6, 18, 7), "AreaMgr Absender");
    d.Insert(std::make_unique<StringField>(Rect(19, 6, 40, 7), 64, &s.AreaMgrMsgFrom, 61));
    AddButtons(d, 5, 9, 18);
    boxes->Select();
    result = RunDialog(d);
    marks = boxes->value() & 0x7;
  }
  // Taken over after Cancel as well, like the tosser flags; only OK writes the file.
  s.AreaMgrFlags = marks;
  if (result == cmOK) SaveSettings();
}
