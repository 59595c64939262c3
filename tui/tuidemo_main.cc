// Tries the windowing layer by hand: a menu bar, a dialog with every
// control, message and input boxes, a pop-up menu, an editor window, an
// info window and a window that closes itself.

#include <cstdio>
#include <memory>
#include <string>

#include "tui/application.h"
#include "tui/button.h"
#include "tui/cluster.h"
#include "tui/cp437.h"
#include "tui/curses_backend.h"
#include "tui/editor.h"
#include "tui/history.h"
#include "tui/input_line.h"
#include "tui/list_viewer.h"
#include "tui/menu.h"
#include "tui/message_box.h"
#include "tui/scroll_bar.h"
#include "tui/static_text.h"
#include "tui/status_line.h"
#include "tui/terminal.h"
#include "tui/window.h"

namespace {

using namespace tui;

// The demo's own commands: DemoApp handles 100 to 105, InfoWindow cmShowInfo and cmLog,
// AllControlsDialog cmPing. The button with cmLocked is disabled.
constexpr uint16_t cmDialog = 100;
constexpr uint16_t cmMessage = 101;
constexpr uint16_t cmInput = 102;
constexpr uint16_t cmPopup = 103;
constexpr uint16_t cmEditor = 104;
constexpr uint16_t cmTimed = 105;
constexpr uint16_t cmShowInfo = 106;
constexpr uint16_t cmLocked = 300;
constexpr uint16_t cmPing = 301;
// The info_ptr of this event carries the request: a std::string to append, or null to hide the
// info window.
constexpr uint16_t cmLog = 1099;

// Lives in DemoApp, so a dialog opened again starts from the values last confirmed with OK.
struct DemoData {
  std::string name = "SYSOP";
  std::string number = "42";
  std::string date;
  // One bit per check box from the lowest up: 0x05 ticks the first and the third.
  uint16_t options = 0x05;
  uint16_t mailer = 1;
  uint32_t flags = 0;
  uint16_t entry = 0;
  std::string memo = "2:240/5853\r\n2:240/5853.1";
};

// The info window: a terminal that shows every logged line.
class InfoWindow : public Window {
 public:
  explicit InfoWindow(const Rect& r) : Window(r, "Meldungen", Palette::kBlue) {
    set_flags(wfMove | wfZoom);
    // Lets the window see commands while another view has the focus, so the menu entry can bring
    // it back.
    options_ |= ofPreProcess;
    state_ &= ~sfShadow;
    // The window owns the terminal; term_ only points at it. The 450 bytes cover the text and one
    // line end per line.
    term_ = Insert(std::make_unique<Terminal>(interior(), nullptr, nullptr, 450));
  }
  void HandleEvent(Event& e) override {
    Window::HandleEvent(e);
    // The evMessage mask takes both kinds of event: cmLog arrives as a broadcast, cmShowInfo as a
    // command from the menu.
    if ((e.what & evMessage) && e.command == cmLog) {
      if (e.info_ptr) {
        Show();
        // The cast relies on the sender of cmLog passing a std::string, as Log does. The LF makes
        // the next entry start on a new line.
        term_->Write(*static_cast<std::string*>(e.info_ptr) + "\n");
      } else {
        Hide();
      }
      ClearEvent(e);
    } else if ((e.what & evMessage) && e.command == cmShowInfo) {
      Show();
      ClearEvent(e);
    }
  }

 private:
  Terminal* term_;
};

class DemoStatusLine : public StatusLine {
 public:
  // One range covers all help contexts, so the keys stay the same and only the hint changes. The
  // two entries without text act but are not shown.
  explicit DemoStatusLine(const Rect& r)
      : StatusLine(r, {StatusDef{0,
                                 0xFFFF,
                                 {{"~F1~ Hilfe", kbF1, cmHelp},
                                  {"~F10~ Men\x81", kbF10, cmMenu},
                                  {"~Alt-X~ Ende", AltKey('x'), cmQuit},
                                  {"", kbEsc, cmClose},
                                  {"", kbAltF3, cmClose}}}}) {}
  // The numbers match the set_help_ctx calls in AllControlsDialog: 10 to 12 for the input lines,
  // 20 for the three clusters. A number changed there must be changed here too, or the field falls
  // back to the Tab hint.
  std::string Hint(uint16_t ctx) override {
    switch (ctx) {
      case 0:
        return {};
      case 10:
        // Split because the b after the hex escape would be read as another hex digit.
        return "Name in Gro\xE1"
               "buchstaben";
      case 11:
        return "eine Zahl von 1 bis 9999";
      case 12:
        return "Datum tt.mm.jj";
      case 20:
        return "[Leer] w\x84hlt, Pfeile bewegen";
      default:
        return "TAB n\x84"
               "chstes Feld";
    }
  }
};

// The dialog with a control of every kind.
class AllControlsDialog : public Dialog {
 public:
  // Binding a control loads its value from d and StoreBinding writes it back, so d must outlive
  // the dialog and is left alone when the dialog is cancelled. Each label is inserted after its
  // control because it needs the control's pointer as its link.
  explicit AllControlsDialog(DemoData* d) : Dialog(Rect(1, 0, 79, 22), "Alle Steuerelemente") {
    auto* name = Insert(std::make_unique<InputLine>(Rect(18, 2, 40, 3), 30));
    name->SetValidator(std::make_unique<UpperCaseValidator>());
    name->BindString(&d->name);
    name->set_help_ctx(10);
    Insert(std::make_unique<Label>(Rect(2, 2, 17, 3), "~N~ame", name));
    Insert(std::make_unique<History>(Rect(40, 2, 43, 3), name, 1));

    auto* number = Insert(std::make_unique<InputLine>(Rect(18, 3, 26, 4), 4));
    // The length limit of 4 keeps out numbers above 9999 but not 0; the validator refuses that
    // when OK is pressed.
    number->SetValidator(std::make_unique<RangeValidator>(1, 9999));
    number->BindString(&d->number);
    number->set_help_ctx(11);
    Insert(std::make_unique<Label>(Rect(2, 3, 17, 4), "~Z~ahl 1-9999", number));

    auto* date = Insert(std::make_unique<InputLine>(Rect(18, 4, 28, 5), 8));
    // The picture supplies the dots: typing 241299 gives 24.12.99, exactly the 8 characters the
    // line holds.
    date->SetValidator(std::make_unique<PictureValidator>("##.##.##", true));
    date->BindString(&d->date);
    date->set_help_ctx(12);
    Insert(std::make_unique<Label>(Rect(2, 4, 17, 5), "~D~atum", date));

    auto* boxes = Insert(std::make_unique<CheckBoxes>(
        Rect(2, 7, 44, 10),
        std::vector<std::string>{"Dupes l\x94schen", "Badmails l\x94schen", "2-Phasen Toss",
                                 "Multiline", "CRC DupeCheck", "SEEN-BY Check"}));
    boxes->Bind(IntRef(&d->options));
    boxes->set_help_ctx(20);
    Insert(std::make_unique<Label>(Rect(2, 6, 20, 7), "~O~ptionen", boxes));

    auto* radio = Insert(std::make_unique<RadioButtons>(
        Rect(46, 2, 64, 5), std::vector<std::string>{"Frontdoor", "Binkley", "Xenia"}));
    radio->Bind(IntRef(&d->mailer));
    radio->set_help_ctx(20);
    Insert(std::make_unique<Label>(Rect(46, 1, 64, 2), "~M~ailer", radio));

    auto* multi = Insert(std::make_unique<MultiCheckBoxes>(
        Rect(46, 7, 64, 10), std::vector<std::string>{"Hold", "Direct", "Crash"}));
    multi->Bind(IntRef(&d->flags));
    multi->set_help_ctx(20);
    Insert(std::make_unique<Label>(Rect(46, 6, 64, 7), "~F~lags", multi));

    // Created before the list, which takes its pointer, and placed in column 30, directly right of
    // the list.
    auto* lbar = Insert(std::make_unique<ScrollBar>(Rect(30, 12, 31, 17)));
    auto* list = Insert(std::make_unique<ListBox>(Rect(2, 12, 30, 17), lbar));
    std::vector<std::string> entries;
    for (int i = 1; i <= 20; ++i) entries.push_back("Eintrag " + std::to_string(i));
    list->NewList(entries);
    list->Bind(IntRef(&d->entry));
    Insert(std::make_unique<Label>(Rect(2, 11, 20, 12), "~L~iste", list));

    auto* mbar = Insert(std::make_unique<ScrollBar>(Rect(62, 12, 63, 17)));
    auto* memo = Insert(std::make_unique<Memo>(Rect(34, 12, 62, 17), nullptr, mbar, 2000));
    memo->BindString(&d->memo);
    Insert(std::make_unique<Label>(Rect(34, 11, 50, 12), "~T~ext", memo));

    ping_ = Insert(std::make_unique<StaticText>(Rect(66, 12, 77, 14), ""));

    Insert(std::make_unique<Button>(Rect(2, 18, 14, 20), "O~K~", cmOK, bfDefault));
    Insert(std::make_unique<Button>(Rect(16, 18, 30, 20), "~A~bbrechen", cmCancel));
    auto* locked = Insert(std::make_unique<Button>(Rect(32, 18, 46, 20), "~G~esperrt", cmLocked));
    locked->SetEnabled(false);
    // bfBroadcast sends cmPing as a broadcast, the form HandleEvent tests for.
    Insert(std::make_unique<Button>(Rect(48, 18, 62, 20), "~B~roadcast", cmPing, bfBroadcast));
    // Comes last so that the dialog opens in the first field, wherever the inserts above left the
    // focus.
    name->Select();
  }

  void HandleEvent(Event& e) override {
    Dialog::HandleEvent(e);
    if (e.what == evBroadcast && e.command == cmPing) {
      ++pings_;
      ping_->SetText("Broadcast\r" + std::to_string(pings_) + "x");
      ClearEvent(e);
    }
  }

 private:
  StaticText* ping_;
  int pings_ = 0;
};

class DemoApp : public Application {
 public:
  explicit DemoApp(Backend* backend) : Application(backend) {
    SetMenuBar(std::make_unique<MenuBar>(
        Rect(0, 0, width(), 1),
        Menu{SubMenu(" ~D~emo",
                     {Item("~D~ialog", cmDialog, 0, 30), Item("~M~eldung", cmMessage, 0, 31),
                      Item("~E~ingabebox", cmInput), Item("~P~opup-Men\x81", cmPopup), Separator(),
                      Item("Edi~t~or", cmEditor),
                      Item("~S~elbstschlie\xE1"
                           "end",
                           cmTimed),
                      Separator(), Item("Ende", cmQuit, AltKey('x'), 0, "Alt-X")}),
             SubMenu(" ~I~nfo", {Item("~I~nfofenster zeigen", cmShowInfo)})}));
    SetStatusLine(std::make_unique<DemoStatusLine>(Rect(0, height() - 1, width(), height())));
    // The info window has to be on the desktop before Log is called, or the broadcast would find
    // no receiver.
    desktop()->Insert(std::make_unique<InfoWindow>(Rect(2, 15, 78, 23)));
    Log("Zelmor Demo gestartet");
  }

  // The message carries a pointer to a non-const string, hence the copy. It need live only for the
  // call, as InfoWindow writes the text into its terminal right away.
  void Log(const std::string& s) {
    std::string copy = s;
    Message(desktop(), evBroadcast, cmLog, &copy);
  }

  void HandleEvent(Event& e) override {
    // A command other than these two first hides the info window; a later Log brings it back.
    if (e.what == evCommand && e.command != cmShowInfo && e.command != cmQuit) {
      Message(desktop(), evBroadcast, cmLog, nullptr);
    }
    // The demo's commands are handled before the base class, and ClearEvent keeps Application from
    // acting on them again.
    if (e.what == evCommand) {
      switch (e.command) {
        case cmDialog:
          RunDialog();
          ClearEvent(e);
          break;
        case cmMessage:
          MessageBox(
              "\x03"
              "Dies ist ein Meldungsfenster.\r\x03Weiter mit OK.",
              mfInformation | mfOKButton);
          ClearEvent(e);
          break;
        case cmInput: {
          std::string text = "c:\\zelmor\\";
          if (InputBox("Install", "Tosser-Verzeichnis", &text, 255) == cmOK) {
            Log("Eingabe: " + text);
          }
          ClearEvent(e);
          break;
        }
        case cmPopup: {
          const uint16_t c = ExecPopupMenu(
              Rect(20, 2, 60, 20),
              {Item("~L~evel", 201), Item("~A~bsenderAka", 202), Item("~N~eue Gruppe", 203)});
          Log("Popup: " + std::to_string(c));
          ClearEvent(e);
          break;
        }
        case cmEditor:
          // The desktop owns the window. The name has no directory, so it refers to the working
          // directory.
          desktop()->Insert(std::make_unique<EditWindow>(
              Rect(0, 0, desktop()->width(), desktop()->height()), "tuidemo.txt"));
          ClearEvent(e);
          break;
        case cmTimed: {
          auto* w = desktop()->Insert(
              std::make_unique<Window>(Rect(20, 5, 57, 10), "Meldung", Palette::kGray));
          w->Insert(std::make_unique<StaticText>(Rect(2, 2, 35, 3),
                                                 "\x03schlie\xE1t sich nach 3 Sekunden"));
          // In milliseconds, matching the text. The window is not modal: HandleEvent goes on at
          // once, and w must not be kept, since the window goes away by itself.
          w->CloseAfter(3000);
          ClearEvent(e);
          break;
        }
        case cmHelp:
          MessageBox("\x03Hilfe zum Kontext " + std::to_string(desktop()->GetHelpCtx()),
                     mfInformation | mfOKButton);
          ClearEvent(e);
          break;
        default:
          break;
      }
    }
    Application::HandleEvent(e);
  }

 private:
  // ExecView blocks until the dialog ends and returns the command that ended it. Anything but cmOK
  // returns before StoreBinding, so data_ keeps its old values.
  void RunDialog() {
    AllControlsDialog dlg(&data_);
    const uint16_t r = ExecView(&dlg);
    if (r != cmOK) {
      Log("Dialog abgebrochen");
      return;
    }
    // Must precede the summary, which reads data_ and not the controls.
    dlg.StoreBinding();
    MessageBox("Name: " + data_.name + "\rZahl: " + data_.number + "  Datum: " + data_.date +
                   "\rOptionen: " + std::to_string(data_.options) + "  Mailer: " +
                   std::to_string(data_.mailer) + "\rFlags: " + std::to_string(data_.flags) +
                   "  Eintrag: " + std::to_string(data_.entry + 1),
               mfInformation | mfOKButton);
  }

  DemoData data_;
};

}  // namespace

int main() {
  CursesBackend backend;
  std::string error;
  // The screen must be open before DemoApp takes its size for the menu bar and status line. On
  // failure, such as a terminal under 80x25, the reason goes to stderr and the exit code is 1.
  if (!backend.Open(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  {
    // The inner block destroys the application, and its views with it, before the backend is
    // closed.
    DemoApp app(&backend);
    app.Run();
  }
  backend.Close();
  return 0;
}
