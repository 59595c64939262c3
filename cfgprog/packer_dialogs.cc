// The three archiver tables (DOS, OS/2, Windows) in one dialog layout; the
// third and fourth button chain to the other tables.

#include <memory>
#include <string>

#include "cfgprog/config_editor.h"
#include "cfgprog/dialog_blocks.h"
#include "config/packer_defs.h"
#include "msgstore/archiver_kind.h"
#include "msgstore/file_tools.h"
#include "tui/application.h"
#include "tui/button.h"
#include "tui/message_box.h"
#include "tui/static_text.h"

using namespace tui;

namespace {

// Lets the sysop edit the archiver command lines of one platform and move on from there to the
// other two tables. EditPackers loops: RunPackerDialog shows a layout filled from the
// PackerDialogText that TextOf picks, with fields bound straight to the settings and the packer
// table, then the commands are checked and saved. The dialog's result decides between leaving and
// going round again for the next platform. The loop may read the bound values only after
// RunPackerDialog has returned, since they are converted when the dialog object goes.
struct PackerDialogText {
  const char* title;
  const char* header;
  int sign_length;
  const char* third;
  PackerPlatform third_opens;
  const char* fourth;
  PackerPlatform fourth_opens;
  const char* save_question;
};

// The texts are function statics, so the returned reference stays valid for the rest of the run. A
// value outside the three enumerators falls through to the DOS texts.
const PackerDialogText& TextOf(PackerPlatform p) {
  static const PackerDialogText kDos{
      "DOS Packer Setup",
      "Aufruf-Entpacken                Aufruf-Packen            List-Char",
      3,
      "~O~S/2",
      PackerPlatform::kOs2,
      "~W~in",
      PackerPlatform::kWin,
      "Packer Einstellungen Speichern"};
  static const PackerDialogText kOs2{
      "OS/2 Packer Setup",
      "Aufruf-OS/2 Entpacken           Aufruf-OS/2 Packen       List-Char",
      8,
      "~D~os-Packer",
      PackerPlatform::kDos,
      "~W~in-Packer",
      PackerPlatform::kWin,
      "OS/2 Packer Einstellungen Speichern"};
  static const PackerDialogText kWin{
      "Windows Packer Setup",
      "Aufruf-Win  Entpacken           Aufruf-Win  Packen       List-Char",
      8,
      "~D~os-Packer",
      PackerPlatform::kDos,
      "~O~S/2-Packer",
      PackerPlatform::kOs2,
      "Windows Packer Einstellungen Speichern"};
  switch (p) {
    case PackerPlatform::kDos:
      return kDos;
    case PackerPlatform::kOs2:
      return kOs2;
    case PackerPlatform::kWin:
      return kWin;
  }
  return kDos;
}

// Leading blanks are skipped: "  pkzip -a" gives start 2 and end 7, so five characters, "pkzip". A
// command without a second blank runs to its end, and an empty or all-blank one gives an empty
// word.
std::string FirstWord(const std::string& command) {
  const size_t start = command.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  const size_t end = command.find(' ', start);
  return command.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// The fields hold pointers into the settings and the table, so both must outlive the dialog.
// Without an application object nothing is shown and the result is cmCancel, which EditPackers
// takes as leaving.
uint16_t ConfigEditor::RunPackerDialog(PackerPlatform platform) {
  const PackerDialogText& t = TextOf(platform);
  PackerTable& table = packer_tables().table(platform);
  Dialog d(Rect(3, 2, 77, 21), t.title);
  d.set_help_ctx(146);
  d.Insert(std::make_unique<StaticText>(Rect(2, 2, 21, 3), "Default-Packer-Pfad"));
  d.Insert(std::make_unique<StringField>(Rect(22, 2, 67, 3), 64, &settings().PackerPath, 256))
      ->set_help_ctx(145);
  d.Insert(std::make_unique<StaticText>(Rect(7, 4, 73, 6), t.header));
  View* first = nullptr;
  for (int k = 1; k <= kArchiverKindCount; ++k) {
    PackerDef& def = table[static_cast<size_t>(k - 1)];
    // Kind 1 sits on row 5. The buttons start at row 16, so this layout has room for 11 kinds.
    const int y = 4 + k;
    d.Insert(std::make_unique<StaticText>(Rect(2, y, 5, y + 1), ArchiverName(k)));
    View* extract =
        d.Insert(std::make_unique<StringField>(Rect(6, y, 36, y + 1), 250, &def.Extract, 256));
    d.Insert(std::make_unique<StringField>(Rect(38, y, 67, y + 1), 250, &def.Add, 256));
    d.Insert(std::make_unique<StringField>(Rect(68, y, 72, y + 1), t.sign_length, &def.ListSign,
                                           t.sign_length + 1))
        ->set_help_ctx(147);
    if (first == nullptr) first = extract;
  }
  d.Insert(std::make_unique<Button>(Rect(5, 16, 20, 18), "~S~peichern", cmOK, bfDefault));
  d.Insert(std::make_unique<Button>(Rect(20, 16, 34, 18), "~A~bbrechen", cmCancel));
  d.Insert(std::make_unique<Button>(Rect(40, 16, 54, 18), t.third, cmYes));
  d.Insert(std::make_unique<Button>(Rect(56, 16, 72, 18), t.fourth, cmNo));
  // Focus starts on the first archiver's extract command instead of the path field above it. This
  // relies on at least one archiver kind.
  first->Select();
  // The bound fields are converted when the dialog goes, whatever ended it.
  return App() != nullptr ? App()->ExecView(&d) : cmCancel;
}

void ConfigEditor::EditPackers(PackerPlatform platform) {
  for (;;) {
    const PackerDialogText& t = TextOf(platform);
    uint16_t result = RunPackerDialog(platform);
    if (result == cmCancel) return;
    const bool chained = result == cmYes || result == cmNo;
    // Only meaningful when chained is true; after cmOK the value is not used.
    const PackerPlatform next = result == cmYes ? t.third_opens : t.fourth_opens;
    GlobalSettings& s = settings();
    if (!s.PackerPath.empty()) s.PackerPath = NormalizeDirectory(s.PackerPath);
    // Programs are looked up the way they will be run: the packer
    // directory, then PATH.
    const ProgramFinder find = PackerProgramFinder(s.PackerPath);
    bool all_found = true;
    for (const PackerDef& def : packer_tables().table(platform)) {
      for (const std::string* command : {&def.Add, &def.Extract}) {
        const std::string word = FirstWord(*command);
        // An empty command is accepted as "not configured" and raises no message.
        if (word.empty() || !find(word).empty()) continue;
        MessageBox("Packer >" + word + "< nicht gefunden, bitte Pfad angeben\r" +
                       "oder diesen Packereinstellung l\x94schen",
                   mfError | mfOKButton);
        all_found = false;
      }
    }
    // Only the save button with every program found stores without asking. Chaining to another
    // table, or a missing program, asks first.
    if (result == cmOK && all_found) {
      SavePackers();
    } else if (MessageBox(t.save_question, mfConfirmation | mfYesButton | mfNoButton) == cmYes) {
      SavePackers();
    }
    if (!chained) return;
    platform = next;
  }
}

void ConfigEditor::EditDosPackers() { EditPackers(PackerPlatform::kDos); }
void ConfigEditor::EditOs2Packers() { EditPackers(PackerPlatform::kOs2); }
void ConfigEditor::EditWinPackers() { EditPackers(PackerPlatform::kWin); }
