// The dialogs of the directories: netmail folder, work, base, list and log
// paths, and the inbound and outbound directories. Bound fields write into
// the settings when the dialog is destroyed; the settings are written only
// after OK.

#include <memory>
#include <string>

#include "baselib/log_hook.h"
#include "cfgprog/config_editor.h"
#include "cfgprog/dialog_blocks.h"
#include "config/modes.h"
#include "msgstore/msg_factory.h"
#include "tui/application.h"
#include "tui/button.h"
#include "tui/cluster.h"
#include "tui/message_box.h"
#include "tui/static_text.h"

using namespace tui;

namespace {

// StringField stores one character less than this, so paths hold up to 255.
constexpr int kFieldSize = 256;
constexpr std::string_view kPathMissing =
    "ein eingestellter Pfad wurde nicht gefunden, siehe Logdatei";

// Without an application the result is cmCancel, so the callers return before they test or save
// anything.
uint16_t RunDialog(Dialog& d) {
  Application* app = App();
  return app != nullptr ? app->ExecView(&d) : cmCancel;
}

// Both buttons are 14 columns wide and start 20 apart: x = 10 puts them at columns 10 to 24 and 30
// to 44.
void AddButtons(Dialog& d, int x, int y) {
  d.Insert(std::make_unique<Button>(Rect(x, y, x + 14, y + 2), "~S~peichern", cmOK, bfDefault));
  d.Insert(std::make_unique<Button>(Rect(x + 20, y, x + 34, y + 2), "~A~bbrechen", cmCancel));
}

}  // namespace

// The dialog lives in an inner block on purpose. Its end destroys the bound lines, and their
// destructors write the texts into the settings; the folder test, the path check and SaveSettings
// below depend on those new values. What is needed later but is not bound, the result and the
// check box, is copied to variables declared outside the block.
void ConfigEditor::EditDirectories() {
  GlobalSettings& s = settings();
  uint16_t result = cmCancel;
  bool copy_sent = false;
  {
    Dialog d(Rect(3, 1, 77, 22), "Tosser Directory Setup");
    d.set_help_ctx(78);
    auto label = [&](int y, const char* text) {
      d.Insert(std::make_unique<StaticText>(Rect(2, y, 22, y + 1), text));
    };
    // Adds a label and a bound text line in the same row. The line takes 64 characters at most,
    // while size limits what the field stores.
    auto text_row = [&](int y, const char* text, std::string* field, int size, uint16_t help) {
      label(y, text);
      d.Insert(std::make_unique<StringField>(Rect(23, y, 70, y + 1), 64, field, size))
          ->set_help_ctx(help);
    };
    label(2, "Netmail-Folder-Typ");
    auto* type = d.Insert(std::make_unique<CharField>(Rect(23, 2, 26, 3), 1, &s.NetmailBaseType));
    type->SetValidator(std::make_unique<UpperCaseValidator>());
    type->set_help_ctx(154);
    text_row(3, "Netmail-Folder-Path", &s.NetmailPath, kFieldSize, 154);
    label(4, "Netmail-Default-Zone");
    d.Insert(std::make_unique<WordField>(Rect(23, 4, 70, 5), 64, &s.DefaultZone))
        ->set_help_ctx(156);
    // Size 61 leaves room for 60 characters in this field, unlike the path rows.
    text_row(5, "Copy Sent Netmail to", &s.SentArea, 61, 157);
    auto* box = d.Insert(std::make_unique<CheckBoxes>(
        Rect(23, 6, 70, 7), std::vector<std::string>{"Copy sent Netmail to .... Area above"}));
    box->set_help_ctx(72);
    // The check box is not bound to a field: bit 0 is set from the option here and read back by
    // hand after the dialog has run.
    box->set_value(TestOption(kOptCopySentNetmail) ? 1 : 0);
    text_row(8, "Work-Directory", &s.WorkPath, kFieldSize, 116);
    text_row(9, "Hudson-Msg-Base", &s.HMBPath, kFieldSize, 114);
    text_row(10, "Ezycom Messagebase", &s.EzyMsgBase, kFieldSize, 115);
    text_row(11, "JAM Echomail.JAM", &s.JamLog, kFieldSize, 122);
    text_row(12, "Echotoss.log Pfad+Name", &s.EchoTossLog, kFieldSize, 121);
    text_row(13, "Import.log Pfad+Name", &s.ImportLog, kFieldSize, 123);
    text_row(15, "Logdatei-Directory", &s.LogPath, kFieldSize, 118);
    label(16, "Loglevel");
    d.Insert(std::make_unique<WordField>(Rect(23, 16, 70, 17), 64, &s.LogLevel))->set_help_ctx(120);
    AddButtons(d, 10, 18);
    // Puts the focus on the first field, since the views inserted after it include the buttons.
    type->Select();
    result = RunDialog(d);
    // Has to be read before the block ends, as the dialog owns the box.
    copy_sent = (box->value() & 1) != 0;
  }
  if (result != cmOK) return;
  // Unlike the bound fields, this option changes only after OK.
  SetOption(kOptCopySentNetmail, copy_sent);
  // An empty path means there is no folder to test, so the question about creating one is not
  // asked either.
  if (!s.NetmailPath.empty()) TestNetmailFolder();
  CheckPathSetup();
  // A missing path is a warning, not a bar: OK saves anyway, any other answer returns before
  // SaveSettings. The message box comes up only if the status is not OK.
  if (status() != kStatusOk && MessageBox(kPathMissing, mfWarning | mfOKCancel) != cmOK) return;
  SaveSettings();
  set_status(kStatusOk);
}

// The run object's folder is closed for the test and opened again from
// the new settings afterwards, so that the sysop notes posted at the end
// still find a folder.
void ConfigEditor::TestNetmailFolder() {
  const GlobalSettings& s = settings();
  (void)CloseMsgBase(netmail_base_slot());
  std::unique_ptr<MsgBase> base = OpenMsgBase(s.NetmailBaseType, s.NetmailPath, 0);
  // The question appears only when opening failed. If the answer is not OK, or creating fails too,
  // base stays null.
  if (base == nullptr && MessageBox("Netmail Folder nicht vorhanden, jetzt erstellen?",
                                    mfWarning | mfOKCancel) == cmOK) {
    base = OpenOrCreateMsgBase(s.NetmailBaseType, s.NetmailPath, 0);
  }
  // Assigned in every case, so after a failure the slot holds null and no longer the folder closed
  // above.
  netmail_base_slot() = std::move(base);
}

// Follows the same order as EditDirectories: the inner block ends first, so that the bound lines
// have stored their paths before CheckPathSetup looks at them.
void ConfigEditor::EditInOutbound() {
  GlobalSettings& s = settings();
  uint16_t result = cmCancel;
  {
    Dialog d(Rect(3, 2, 75, 15), "Inbound/Outbound Directory Setup");
    d.set_help_ctx(78);
    struct Row {
      const char* label;
      std::string* field;
      uint16_t help;
    };
    // The table order is the order on screen. Six rows starting at y = 2 end at y = 7, above the
    // buttons at y = 10; a further row has to fit into that gap.
    const Row rows[] = {
        {"Secure   Inbound", &s.Inbound, 109},      {"Unsecure Inbound", &s.UnsecInbound, 110},
        {"Lokales  Inbound", &s.LocalInbound, 113}, {"Outbound-Directory", &s.Outbound, 111},
        {"TEMP Inbound  (*)", &s.TmpInbound, 117},  {"TEMP Outbound (*)", &s.TmpOutbound, 112}};
    View* first = nullptr;
    int y = 2;
    for (const Row& r : rows) {
      d.Insert(std::make_unique<StaticText>(Rect(2, y, 20, y + 1), r.label));
      View* f =
          d.Insert(std::make_unique<StringField>(Rect(22, y, 67, y + 1), 64, r.field, kFieldSize));
      f->set_help_ctx(r.help);
      // Remembers the top line, which gets the focus once the buttons are in.
      if (first == nullptr) first = f;
      ++y;
    }
    AddButtons(d, 8, 10);
    d.Insert(std::make_unique<StaticText>(Rect(53, 10, 66, 11), "(*) optional"));
    first->Select();
    result = RunDialog(d);
  }
  if (result != cmOK) return;
  CheckPathSetup();
  if (status() != kStatusOk && MessageBox(kPathMissing, mfWarning | mfOKCancel) != cmOK) return;
  SaveSettings();
  // The warning has been accepted by now, so the status goes back to OK.
  set_status(kStatusOk);
}
