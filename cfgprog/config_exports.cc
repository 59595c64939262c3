// The export menu's configurations for other programs, AREAS.LST and the
// user-defined area list. Every file is written whole through name.tmp and
// a rename by the writers, so a cancelled or failed export leaves the old
// file as it was.

#include "cfgprog/config_exports.h"

#include <memory>
#include <string>

#include "baselib/address.h"
#include "baselib/log_hook.h"
#include "cfgprog/config_editor.h"
#include "cfgprog/dialog_blocks.h"
#include "config/area.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "msgstore/file_tools.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "tui/application.h"
#include "tui/button.h"
#include "tui/cluster.h"
#include "tui/message_box.h"
#include "tui/static_text.h"
#include "tui/window.h"

using namespace tui;

std::unique_ptr<AreaList> SortedExportList(const AreaList& areas, uint8_t sort_key,
                                           std::string_view base_letters) {
  // The list refers to areas owned elsewhere, so `areas` must outlive it. The lower bound of 1
  // keeps the capacity above zero for an empty source.
  auto list = std::make_unique<AreaList>(std::max<int32_t>(areas.count(), 1), 10,
                                         ListOwnership::kRefers);
  // The key is set while the list is empty, since Insert then puts each area in its sorted place.
  list->SortBy(sort_key);
  for (Area* a : areas) {
    if (a == nullptr) continue;
    // With "HJNS" an area of base type 'P' or one without a name is skipped. With empty letters
    // neither test applies, so unnamed areas stay in as well.
    if (!base_letters.empty() &&
        (a->GetAreaName().empty() || base_letters.find(a->record().Basetyp) == std::string::npos)) {
      continue;
    }
    (void)list->Insert(a);
  }
  return list;
}

// A null list still gives the two header lines, so the file can be written with no areas in it.
std::vector<std::string> AreasLstLines(const AreaList* areas, const Link& link) {
  std::vector<std::string> lines{"; Arealist fuer " + ADDRTOADDRSTR(link.address()) +
                                     "  created by " + g_program_name + " " +
                                     std::string(kProgramVersion),
                                 ";"};
  if (areas == nullptr) return lines;
  for (const Area* a : *areas) {
    for (const Link* l : a->links()) {
      // Links are matched by object, not by address: `link` must be the very object the areas are
      // connected to, as FindLink supplies it. A copy with the same address would match nothing.
      if (l == &link) {
        lines.push_back(a->GetAreaName());
        break;
      }
    }
  }
  return lines;
}

namespace {

// Without an application no dialog can be shown, and the callers see that as a cancel.
uint16_t Run(Dialog& d) {
  Application* app = App();
  return app != nullptr ? app->ExecView(&d) : cmCancel;
}

// The file name box of an export; false unless it ended with OK and a
// name was given.
bool AskFileName(std::string_view title, std::string_view label, std::string* name) {
  // *name holds the proposed name on entry and the typed one afterwards.
  return InputBox(title, label, name, 64) == cmOK && !name->empty();
}

// A progress window on the desktop while a file is written.
class ProgressWindow {
 public:
  explicit ProgressWindow(const std::string& text) {
    if (App() != nullptr && App()->desktop() != nullptr) {
      window_ = App()->desktop()->Insert(std::make_unique<MessageWindow>(text));
    }
  }
  ~ProgressWindow() {
    // A window exists only if there was an application with a desktop, so App() is not tested
    // again. The object must therefore be gone before the application is.
    if (window_ != nullptr) (void)App()->desktop()->Remove(window_);
  }
  // A copy would remove the same window a second time.
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

 private:
  View* window_ = nullptr;
};

// Whether a new file of this name can be made. The test file is removed
// again: an export that is cancelled afterwards leaves nothing behind.
bool CanCreate(const std::string& name) {
  zelmor::platform::File f;
  // Exclusive creation refuses a name that exists, so an existing file is neither emptied nor
  // erased here. RunEditorExport asks this only after finding no file of that name.
  if (f.Open(name, zelmor::platform::OpenMode::kCreateExclusive, 0644) != 0) return false;
  (void)f.Close();
  (void)zelmor::platform::EraseFile(name);
  return true;
}

// What sets one message editor's export apart from the next; RunEditorExport does the rest. The
// writer is a member of TosserBase and is called on the editor, which inherits from it.
struct EditorExport {
  const char* default_file;
  const char* title;
  const char* base_letters;
  const char* bad_name;
  bool (TosserBase::*writer)(AreaList*, const std::string&);
};

void RunEditorExport(ConfigEditor& editor, const EditorExport& e) {
  std::string file = e.default_file;
  if (InputBox(e.title, "Pfad+Name", &file, 64) != cmOK) return;
  // A size of 0 or more means that the file exists, even an empty one, and needs a yes before it
  // is replaced. A negative size leads to the creation test.
  if (GetFileSize(file) >= 0) {
    if (MessageBox("vorhandene Datei \x81" "berschreiben",
                   mfConfirmation | mfYesButton | mfCancelButton) != cmYes) {
      return;
    }
  } else if (file.empty() || !CanCreate(file)) {
    (void)MessageBox(e.bad_name, mfError | mfOKButton);
    return;
  }
  // Sorting is asked after the name has been settled; cancelling here writes nothing, as the test
  // file is already erased.
  const int key = AskAreaSortKey();
  if (key < 0 || editor.area_list() == nullptr) return;
  std::unique_ptr<AreaList> sorted =
      SortedExportList(*editor.area_list(), static_cast<uint8_t>(key), e.base_letters);
  (void)(editor.*e.writer)(sorted.get(), file);
}

}  // namespace

// The index of the chosen button is used directly as the key for AreaList::SortBy, so 1 is the
// area name and 5 the area number. Reordering the labels would change what they sort by.
int AskAreaSortKey() {
  uint32_t value = 0;
  uint16_t result = cmCancel;
  {
    Dialog d(Rect(10, 5, 40, 16), "Area-Sortierung");
    auto* radio = d.Insert(std::make_unique<RadioButtons>(
        Rect(1, 1, d.width() - 1, 7),
        std::vector<std::string>{"unsortiert", "Area Name", "Area Gruppe", "Msg-Base-Typ",
                                 "Area Level", "AreaNummer"}));
    d.Insert(std::make_unique<Button>(Rect(2, 8, 16, 10), "O~K~", cmOK, bfDefault));
    d.Insert(std::make_unique<Button>(Rect(15, 8, 29, 10), "~A~bbrechen", cmCancel));
    radio->Select();
    result = Run(d);
    // Read inside the block, because the dialog owns the radio buttons and takes them along when
    // it ends.
    value = radio->value();
  }
  return result == cmOK ? static_cast<int>(value) : -1;
}

void ConfigEditor::ExportAreasBbsDialog() {
  std::string file = settings().AreasBBS.empty() ? "AREAS.BBS" : settings().AreasBBS;
  if (!AskFileName("export Areas.bbs", "Pfad+Name", &file)) return;
  const int key = AskAreaSortKey();
  if (key < 0 || area_list() == nullptr) return;
  // Created once the questions are over, and kept until the function ends, so the window covers
  // both the sorting and the writing.
  ProgressWindow progress("schreibe AREAS.BBS");
  // Empty base letters let every base type through, pass-through areas included, unlike the
  // exports for message editors.
  std::unique_ptr<AreaList> sorted = SortedExportList(*area_list(), static_cast<uint8_t>(key), "");
  (void)ExportAreasBbs(sorted.get(), file);
}

void ConfigEditor::ExportTimEdDialog() {
  RunEditorExport(*this, {"TimEDZLM.CFG", "export TimeED Echo-Area Configuration", "HJNS",
                          "ungueltiger Dateiname", &TosserBase::ExportTimEdConfig});
}

void ConfigEditor::ExportGoldEdDialog() {
  // Besides the letters used for TimEd, 'E' is accepted here.
  RunEditorExport(*this, {"Gold-ZLM.CFG", "export GoldED Echo-Area Configuration", "HEJNS",
                          "ung\x81ltiger Dateiname", &TosserBase::ExportGoldEdConfig});
}

void ConfigEditor::ExportGoldEd25Dialog() {
  // The proposed file name equals that of ExportGoldEdDialog, so running one after the other in
  // the same directory leads to the overwrite question.
  RunEditorExport(*this, {"Gold-ZLM.CFG", "export GoldED Echo-Area Configuration", "HEJNS",
                          "ungueltiger Dateiname", &TosserBase::ExportGoldEd25Config});
}

void ConfigEditor::ExportSquishCfgDialog() {
  std::string file = settings().SquishCfg.empty() ? "squish.cfg" : settings().SquishCfg;
  if (!AskFileName("Squish CFG exportieren", "Dateiname ", &file)) return;
  (void)ExportSquishConfig(area_list(), file);
}

void ConfigEditor::ExportAreasLst() {
  std::string node;
  if (InputBox("Arealiste", "fuer Nodenummer ", &node, 64) != cmOK) return;
  FtnAddress address{};
  (void)ADDRSTRTOADDR(node, address);
  Link* link = FindLink(address);
  // An address that belongs to no link ends the export quietly, before a file name is asked for.
  if (link == nullptr) return;
  std::string file = "AREAS.LST";
  if (!AskFileName("export Areas.lst", "fuer Node " + link->record().sysop, &file)) return;
  (void)WriteExportList(file, AreasLstLines(area_list(), *link));
}

void ConfigEditor::ExportUserAreaList() {
  // A reference into the run object, so the dialog edits the stored definition itself and the next
  // call shows the last text typed.
  ExportDefinition& def = export_definition();
  uint16_t result = cmCancel;
  {
    Dialog d(Rect(2, 5, 78, 15), "User Area Export List");
    d.set_help_ctx(137);
    // Builds one labelled input line bound to *field and hands it back, which lets the caller put
    // the focus on the first one.
    auto row = [&](int y, const char* label, std::string* field, uint16_t help) {
      d.Insert(std::make_unique<StaticText>(Rect(2, y, 12, y + 1), label));
      StringField* f =
          d.Insert(std::make_unique<StringField>(Rect(12, y, 74, y + 1), 255, field, 256));
      f->set_help_ctx(help);
      return f;
    };
    StringField* name = row(2, "Name", &def.name, 138);
    row(3, "File Name", &def.file_name, 139);
    row(4, "Template", &def.template_text, 140);
    const int bottom = d.height();
    d.Insert(std::make_unique<Button>(Rect(5, bottom - 3, 18, bottom - 1), "~E~xport", cmOK,
                                      bfDefault));
    d.Insert(std::make_unique<Button>(Rect(23, bottom - 3, 36, bottom - 1), "~A~bbrechen",
                                      cmCancel));
    name->Select();
    result = Run(d);
  }  // the bound fields store into the definition here, also on cancel
  if (result == cmCancel) return;
  // Checked after the dialog has closed, when the bound fields have stored their text.
  if (def.template_text.empty()) {
    (void)MessageBox("No Exportdefinition", mfError | mfOKButton);
    return;
  }
  if (area_list() == nullptr) return;
  (void)area_list()->ExportByTemplate(def.name, def.template_text, def.file_name);
  // The typed definition already holds in memory; this question decides whether it is also written
  // with the settings for later runs.
  if (MessageBox("Einstellungen speichern ?", mfConfirmation | mfYesButton | mfNoButton) == cmYes) {
    SaveSettings();
  }
}
