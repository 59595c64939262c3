// The help windows: the topic viewer with its links, popup topics, the
// keyword search and the notes, and the layout of a topic's text.

#include <algorithm>
#include <memory>

#include "cfgprog/help_index.h"
#include "cfgprog/config_editor.h"
#include "platform/path_map.h"
#include "tui/application.h"
#include "tui/button.h"
#include "tui/editor.h"
#include "tui/list_viewer.h"
#include "tui/menu.h"
#include "tui/message_box.h"
#include "tui/scroll_bar.h"
#include "tui/scroller.h"
#include "tui/static_text.h"
#include "tui/window.h"

using namespace tui;

namespace {

// Shows help topics in a modal window. A layout step turns the brace commands of the source into
// coloured segments and link areas, which the viewer draws and scrolls. Chosen links travel as
// commands to the one open window, which either replaces the topic, keeping a history, or opens a
// popup above itself. All parts read the topic table through g_files, which ShowHelp sets up
// before it builds the window.
constexpr uint16_t cmHelpLink = 1000;
constexpr uint16_t cmHelpTitle = 1001;
constexpr uint16_t cmHelpNote = 1002;
constexpr uint16_t cmHelpContents = 1003;
constexpr uint16_t cmHelpSearch = 1005;
// Carries a table index in info_int, whereas cmHelpLink carries a topic number; the two must not
// be mixed.
constexpr uint16_t cmHelpLoad = 1006;
constexpr uint16_t cmHelpFind = 1010;
constexpr uint16_t cmHelpGoto = 1011;
// Each "Zurück" entry has a command of its own, handed out from 2000 downwards, so the range
// allows 501 entries.
constexpr uint16_t cmHelpBackFirst = 1500;
constexpr uint16_t cmHelpBackLast = 2000;

// Lays out one topic: wraps at column 77, keeps colours and links.
class HelpLayout {
 public:
  HelpLayout(const HelpFiles& files, HelpTopicText& out) : files_(files), out_(out) {
    const HelpColors& c = files.colors();
    c1_ = c.normal;
    c2_ = c.topic_link;
    c3_ = c.popup_link;
    colour_ = c1_;
    line_ = Prefix(colour_);
  }

  void Run(HelpSourceReader& in);

 private:
  // Gives back at least one segment, the last one ready to take text in colour c. Indent blanks
  // keep the normal colour: indent 4 with colour 9 gives four blanks in c1_ and an empty segment
  // in 9.
  HelpLine Prefix(uint8_t c) const {
    HelpLine l;
    if (indent_ == 0) {
      l.push_back({c, {}});
    } else {
      l.push_back({c1_, std::string(static_cast<size_t>(indent_), ' ')});
      if (c != c1_) l.push_back({c, {}});
    }
    return l;
  }
  // Lines beyond the limit are dropped silently, so an overlong topic is cut at its end.
  void Store(HelpLine l) {
    if (out_.lines.size() < kMaxHelpLines) out_.lines.push_back(std::move(l));
  }
  // The remembered blank points into the line just handed over, so it must be forgotten here.
  void NewLine() {
    Store(std::move(line_));
    line_ = Prefix(colour_);
    column_ = indent_;
    blank_ = false;
    word_ = 0;
  }
  void Wrap();
  void Add(int ch);
  void SetColour(uint8_t c);
  void ColourCommand(HelpSourceReader& in);
  void IndentCommand(HelpSourceReader& in);
  void LinkCommand(HelpSourceReader& in);
  // line_ is stored only once complete, so the number of stored lines is the index of the line
  // being built.
  int line_index() const { return static_cast<int>(out_.lines.size()); }

  const HelpFiles& files_;
  HelpTopicText& out_;
  uint8_t c1_, c2_, c3_;
  uint8_t colour_;
  int indent_ = 0;
  // Counts the indent too, so a fresh line starts at indent_ and not at 0.
  int column_ = 0;
  // Never empty: Prefix supplies a segment at once, and the code relies on line_.back().
  HelpLine line_;
  bool blank_ = false;
  size_t blank_seg_ = 0;  // the last blank: segment and offset in it
  size_t blank_off_ = 0;
  uint8_t blank_colour_ = 0;
  // Characters since the last blank, which is how much Wrap carries to the next line.
  int word_ = 0;
};

// Breaks behind the last blank and moves the unfinished word down with its colours; a line without
// a blank is cut where it stands. With "wort " repeated, the blank at column 74 ends a line of 75
// characters, and "wo" moves down before the r is added.
void HelpLayout::Wrap() {
  if (!blank_) {
    NewLine();
    return;
  }
  HelpLine head(line_.begin(), line_.begin() + static_cast<long>(blank_seg_) + 1);
  HelpSegment& split = head.back();
  // Copied before the resize below, which cuts these characters off.
  const std::string rest_first = split.text.substr(blank_off_ + 1);
  split.text.resize(blank_off_ + 1);
  HelpLine rest(line_.begin() + static_cast<long>(blank_seg_) + 1, line_.end());
  Store(std::move(head));
  // The moved text starts in the colour in force at the blank, which may differ from colour_ if
  // the colour changed within the word.
  line_ = Prefix(blank_colour_);
  line_.back().text += rest_first;
  for (auto& s : rest) line_.push_back(std::move(s));
  // word_ is kept, since the same word goes on growing. As blank_ is now false, a word longer than
  // a whole line is cut hard next time.
  column_ = indent_ + word_;
  blank_ = false;
}

void HelpLayout::Add(int ch) {
  if (ch == '\r') {
    NewLine();
    return;
  }
  // Only the carriage return ends a line; dropping the line feed keeps a CR LF pair from giving
  // two.
  if (ch == 10 || ch == 11 || ch == 12 || ch == 14) return;
  // Tested before the character is added, so columns 0 to 76 are filled and the 78th character
  // starts the wrap.
  if (column_ >= kHelpWrapColumn) Wrap();
  line_.back().text.push_back(static_cast<char>(ch));
  ++column_;
  if (ch == ' ') {
    blank_ = true;
    // Stored as segment and offset because the line may gain further segments before Wrap needs
    // the place.
    blank_seg_ = line_.size() - 1;
    blank_off_ = line_.back().text.size() - 1;
    blank_colour_ = colour_;
    word_ = 0;
  } else {
    ++word_;
  }
}

void HelpLayout::SetColour(uint8_t c) {
  if (c == colour_) return;
  // An empty segment is recoloured instead of being left behind, so colour changes in a row do not
  // pile up empty segments.
  if (line_.back().text.empty()) {
    line_.back().colour = c;
  } else {
    line_.push_back({c, {}});
  }
  colour_ = c;
}

// Two forms: {C 9} changes the colour from here on, while a separator and text after the number
// colour only that text. A missing number reads as 65535 and leaves the colour alone.
void HelpLayout::ColourCommand(HelpSourceReader& in) {
  const uint8_t before = colour_;
  const uint16_t n = in.ReadNumber();
  if (n < 256) SetColour(static_cast<uint8_t>(n));
  if (in.current() != kHelpArgSeparator) return;
  while (in.Next() != HelpSourceReader::kEnd && in.current() != '}') Add(in.current());
  // Reached only by the form with its own text, which must not affect what follows.
  SetColour(before);
}

void HelpLayout::IndentCommand(HelpSourceReader& in) {
  // The compiler refuses more than 70; a source changed since is clamped.
  const int n = std::min<int>(in.ReadNumber(), 70);
  // A column equal to the indent counts as an untouched line, whose prefix is rebuilt at the new
  // width. Otherwise the new indent takes effect from the next line.
  if (column_ == indent_) {
    indent_ = n;
    line_ = Prefix(colour_);
    column_ = n;
  }
  indent_ = n;
}

// Records the area that the link text covers while adding it like other text, so it can wrap onto
// a later line.
void HelpLayout::LinkCommand(HelpSourceReader& in) {
  HelpLink link;
  link.start_col = column_;
  link.start_line = line_index();
  const uint8_t before = colour_;
  link.topic = in.ReadNumber();
  const uint16_t index = files_.FindTopic(link.topic);
  // Topics and popups get different colours. A number missing from the table keeps the text
  // colour; the link is still recorded, and following it brings up a message.
  if (index != kNoHelpTopic) SetColour(files_.table()[index].kind == 'T' ? c2_ : c3_);
  in.Next();
  while (in.current() == ' ') in.Next();
  while (in.current() != HelpSourceReader::kEnd && in.current() != '}') {
    Add(in.current());
    in.Next();
  }
  // One past the last character: a four-letter link starting at column 7 ends at 11.
  link.end_col = column_;
  link.end_line = line_index();
  SetColour(before);
  out_.links.push_back(link);
}

// Expects the title to have been read already; each step fetches the next character first, so the
// brace closing the title is not shown.
void HelpLayout::Run(HelpSourceReader& in) {
  while (in.Next() != HelpSourceReader::kEnd) {
    if (in.current() != '{') {
      Add(in.current());
      continue;
    }
    const int letter = in.Next();
    // The next topic's heading ends this one, since topics follow each other in the source without
    // an end mark.
    if (letter == 'T' || letter == 'D' || letter == HelpSourceReader::kEnd) break;
    switch (letter) {
      case 'C':
        ColourCommand(in);
        break;
      case 'I':
        IndentCommand(in);
        break;
      case 'R':
        LinkCommand(in);
        break;
      case 'K':
      case 'N':
        // Keywords and colour settings were taken into the index by the compiler and have no place
        // in the text.
        while (in.Next() != HelpSourceReader::kEnd && in.current() != '}') {
        }
        break;
      default:
        break;
    }
  }
  // Stores the line still being built; without this the last line of a topic would be lost.
  Add('\r');
}

// Shared by the viewer, the search and the window. It outlives the window and is replaced by the
// next ShowHelp.
std::unique_ptr<HelpFiles> g_files;
class HelpWindow;
// Set by the window's constructor and reset by its destructor, so it also tells whether help is
// open.
HelpWindow* g_window = nullptr;
void SendToHelpWindow(Event& e);

// The scrolling view of one topic.
class HelpViewer : public Scroller {
 public:
  HelpViewer(const Rect& bounds, ScrollBar* vbar) : Scroller(bounds, nullptr, vbar) {
    options_ |= ofSelectable;
  }
  void Load(uint16_t index);
  void Draw(Painter& p) override;
  void HandleEvent(Event& e) override;
  const HelpTopicText& topic() const { return topic_; }
  int current_link() const { return link_; }

 private:
  void MoveLink(bool back);

  HelpTopicText topic_;
  // Index into topic_.links, or -1 when the topic has none.
  int link_ = -1;
  HelpColors colors_{0, 1, 0, 0};
};

// Takes a table index, not a topic number.
void HelpViewer::Load(uint16_t index) {
  topic_ = {};
  if (g_files == nullptr || index >= g_files->table().size()) return;
  colors_ = g_files->colors();
  // Keeps only the background, so Draw can combine it with the foreground of the link.
  colors_.selected &= 0xF0;
  topic_ = LayoutHelpTopic(*g_files, index);
  // The title goes up to the surrounding popup, which copies the string while handling the
  // message.
  if (owner() != nullptr) Message(owner(), evCommand, cmHelpTitle, &topic_.title);
  SetLimit(80, static_cast<int>(topic_.lines.size()));
  ScrollTo(0, 0);
  link_ = topic_.links.empty() ? -1 : 0;
}

void HelpViewer::Draw(Painter& p) {
  const HelpLink* cur = link_ >= 0 ? &topic_.links[static_cast<size_t>(link_)] : nullptr;
  for (int r = 0; r < height(); ++r) {
    p.Fill(Rect(0, r, width(), r + 1), ' ', colors_.topic_link);
    const int line = delta().y + r;
    if (line >= static_cast<int>(topic_.lines.size())) continue;
    int col = 0;
    for (const auto& seg : topic_.lines[static_cast<size_t>(line)]) {
      uint8_t attr = seg.colour;
      // Link text is found by its colour first and then by position, so the highlight covers the
      // current link only.
      const bool link_colour = attr == colors_.topic_link || attr == colors_.popup_link;
      if (link_colour && cur != nullptr && cur->Contains(col, line)) {
        // Swaps the background and keeps the foreground: 127 (0x7F) with the selection 32 (0x20)
        // becomes 0x2F.
        attr = static_cast<uint8_t>((attr & 0x0F) | colors_.selected);
      }
      p.Text(col - delta().x, r, seg.text, attr);
      col += static_cast<int>(seg.text.size());
    }
  }
}

// Walks the links as a ring and needs at least one. Going back adds n - 1 instead of subtracting:
// with three links, from 0 it gives 2, never a negative index.
void HelpViewer::MoveLink(bool back) {
  const int n = static_cast<int>(topic_.links.size());
  link_ = (link_ + (back ? n - 1 : 1)) % n;
  const int line = topic_.links[static_cast<size_t>(link_)].start_line;
  // Scrolls only when the link starts outside the visible rows, so stepping between visible links
  // leaves the text still.
  if (line < delta().y || line >= delta().y + height()) ScrollTo(delta().x, line);
}

void HelpViewer::HandleEvent(Event& e) {
  if (e.what == evCommand && e.command == cmHelpLoad) {
    Load(static_cast<uint16_t>(e.info_int));
    ClearEvent(e);
    return;
  }
  if (e.what == evMouseDown && MouseInView(e.where)) {
    const Point at = MakeLocal(e.where);
    const int col = at.x + delta().x, line = at.y + delta().y;
    for (size_t i = 0; i < topic_.links.size(); ++i) {
      if (!topic_.links[i].Contains(col, line)) continue;
      link_ = static_cast<int>(i);
      if (e.double_click) {
        Event link = Event::Command(evCommand, cmHelpLink);
        link.info_int = topic_.links[i].topic;
        ClearEvent(e);
        // Following the link may load another topic into this viewer and replace topic_, so
        // nothing of the old topic may be touched after this call.
        SendToHelpWindow(link);
        return;
      }
      break;
    }
    ClearEvent(e);
    return;
  }
  // In a topic without links, Tab and Enter pass on to the base class.
  if (e.what == evKeyDown && !topic_.links.empty()) {
    if (e.key_code == kbTab || e.key_code == kbShiftTab) {
      MoveLink(e.key_code == kbShiftTab);
      ClearEvent(e);
      return;
    }
    if (e.key_code == kbEnter && link_ >= 0) {
      Event link = Event::Command(evCommand, cmHelpLink);
      link.info_int = topic_.links[static_cast<size_t>(link_)].topic;
      ClearEvent(e);
      // Sent to the help window and not to the owner, since a viewer may sit in a popup, which
      // does not handle links itself.
      SendToHelpWindow(link);
      return;
    }
  }
  Scroller::HandleEvent(e);
}

// A help dialog holding a viewer; with a title row the frame starts one
// row lower.
class HelpPopup : public Dialog {
 public:
  HelpPopup(const Rect& bounds, int top) : Dialog(bounds, ""), top_(top) {
    // Built before the viewer, which takes the bar's pointer. It lies on the right border of the
    // frame, between the corners.
    auto* bar = Insert(std::make_unique<ScrollBar>(Rect(width() - 1, top + 1, width(), height() - 1)));
    viewer_ = Insert(std::make_unique<HelpViewer>(Rect(1, top + 1, width() - 1, height() - 1), bar));
    viewer_->Select();
  }
  HelpViewer* viewer() const { return viewer_; }
  void Draw(Painter& p) override {
    const WindowColors& c = Colors();
    p.Fill(extent(), ' ', c.interior);
    const Rect frame(0, top_, width(), height());
    p.Frame(frame, true, c.frame_active);
    if (!title().empty()) {
      // Leaves at least ten columns of border around a long title; a title of 20 in a width of 80
      // starts at column 30.
      const int len = std::min(static_cast<int>(title().size()), width() - 10);
      p.Text((width() - len) / 2, top_, title(), c.frame_active, len);
    }
    DrawChildren(p);
  }
  void HandleEvent(Event& e) override {
    if (e.what == evCommand && e.command == cmHelpTitle && e.info_ptr != nullptr) {
      set_title(*static_cast<std::string*>(e.info_ptr));
      ClearEvent(e);
      return;
    }
    // A press outside closes the popup and is used up by that.
    if (e.what == evMouseDown && !MouseInView(e.where)) {
      ClearEvent(e);
      EndModal(cmCancel);
      return;
    }
    Dialog::HandleEvent(e);
  }

 private:
  int top_;
  HelpViewer* viewer_ = nullptr;
};

// Without an application there is nothing to run the view, and callers see the same result as a
// cancel.
uint16_t RunModal(View* v) { return App() != nullptr ? App()->ExecView(v) : cmCancel; }

// Keyword search: keywords on the left, their topics below.
class HelpSearchDialog : public Dialog {
 public:
  HelpSearchDialog() : Dialog(Rect(1, 3, 79, 20), "Suche via Schl\x81sselw\x94rter") {
    Insert(std::make_unique<StaticText>(Rect(2, 2, 60, 3), "Schl\x81sselw\x94rter"));
    auto* kbar = Insert(std::make_unique<ScrollBar>(Rect(60, 3, 61, 8)));
    keys_ = Insert(std::make_unique<ListBox>(Rect(2, 3, 60, 8), kbar));
    Insert(std::make_unique<StaticText>(Rect(2, 9, 60, 10), "Verbundene Themen"));
    auto* tbar = Insert(std::make_unique<ScrollBar>(Rect(60, 10, 61, 15)));
    topics_ = Insert(std::make_unique<ListBox>(Rect(2, 10, 60, 15), tbar));
    Insert(std::make_unique<Button>(Rect(62, 3, 76, 5), "~S~uche", cmHelpFind));
    Insert(std::make_unique<Button>(Rect(62, 10, 76, 12), "~G~ehe zu", cmHelpGoto));
    Insert(std::make_unique<Button>(Rect(62, 14, 76, 16), "~A~bbruch", cmCancel));
    if (g_files != nullptr) keywords_ = g_files->ReadKeywords();
    // The list shows the keywords in the order of keywords_, so the focused row is also the index
    // into it.
    std::vector<std::string> names;
    for (const auto& k : keywords_) names.push_back(k.text);
    keys_->NewList(std::move(names));
    keys_->Select();
  }
  uint16_t chosen() const { return chosen_; }

  void HandleEvent(Event& e) override {
    // Taken before the base dialog sees the key: Enter on a keyword lists its topics, and Enter on
    // a topic goes there.
    if (e.what == evKeyDown && e.key_code == kbEnter && current() == keys_) {
      ListTopics();
      ClearEvent(e);
      return;
    }
    if (e.what == evKeyDown && e.key_code == kbEnter && current() == topics_) {
      Choose();
      ClearEvent(e);
      return;
    }
    if (e.what == evCommand && e.command == cmHelpFind) {
      ListTopics();
      ClearEvent(e);
      return;
    }
    if (e.what == evCommand && e.command == cmHelpGoto) {
      Choose();
      ClearEvent(e);
      return;
    }
    if (e.what == evBroadcast && e.command == cmListItemSelected) {
      if (e.info_ptr == keys_) ListTopics();
      if (e.info_ptr == topics_) Choose();
    }
    Dialog::HandleEvent(e);
  }

 private:
  void ListTopics() {
    found_.clear();
    const int k = keys_->focused();
    if (g_files == nullptr || k < 0 || k >= static_cast<int>(keywords_.size())) return;
    for (uint16_t i : keywords_[static_cast<size_t>(k)].topics) {
      found_.emplace_back(g_files->ReadTitle(i), g_files->table()[i].number);
    }
    // Sorts by title and then number, so of several topics with the same title the one with the
    // lowest number is kept. The rows shown match found_ one to one.
    std::sort(found_.begin(), found_.end());
    found_.erase(std::unique(found_.begin(), found_.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 found_.end());
    std::vector<std::string> titles;
    for (const auto& f : found_) titles.push_back(f.first);
    topics_->NewList(std::move(titles));
  }
  void Choose() {
    const int t = topics_->focused();
    // With nothing listed yet the dialog simply stays open.
    if (t < 0 || t >= static_cast<int>(found_.size())) return;
    chosen_ = found_[static_cast<size_t>(t)].second;
    EndModal(cmOK);
  }

  ListBox* keys_ = nullptr;
  ListBox* topics_ = nullptr;
  std::vector<HelpKeyword> keywords_;
  std::vector<std::pair<std::string, uint16_t>> found_;
  uint16_t chosen_ = kNoHelpTopic;
};

class HelpWindow : public HelpPopup {
 public:
  HelpWindow(const Rect& bounds, const std::string& title, uint16_t context);
  ~HelpWindow() override {
    g_window = nullptr;
    // Drops the loaded data but keeps the object; the next ShowHelp makes a new one.
    if (g_files != nullptr) g_files->Clear();
  }
  void HandleEvent(Event& e) override;

 private:
  void ShowTopic(uint16_t n);
  void Push();
  void Back(uint16_t command);
  void FollowLink(uint16_t n);
  void Popup(uint16_t index);
  void EditNote();
  void RunMenu();
  std::string NoteItem() const;

  std::string title_text_;
  // False when the index could not be loaded; the window then offers only what its base class
  // handles, such as being closed.
  bool ok_ = false;
  uint16_t topic_ = kNoHelpTopic;
  // Topic numbers in step with back_items_: both gain and lose their front entry together.
  std::vector<uint16_t> history_;  // latest first
  Menu back_items_;                // latest first
};

HelpWindow::HelpWindow(const Rect& bounds, const std::string& title, uint16_t context)
    : HelpPopup(bounds, 1) {
  // A window without a title gets no title row, and Push then keeps no history for it.
  if (!title.empty()) {
    title_text_ = (" " + title + " \xB3").substr(0, 80);
    Insert(std::make_unique<StaticText>(
        Rect(0, 0, static_cast<int>(title_text_.size()), 1), title_text_));
    const int x = static_cast<int>(title_text_.size());
    if (x < width()) {
      Insert(std::make_unique<StaticText>(Rect(x, 0, std::min(80, width()), 1),
                                          " Notiz  Inhalt  Suche  Zur\x81" "ck"));
    }
  }
  g_window = this;
  Insert(std::make_unique<StaticText>(Rect(2, height() - 1, 17, height()), "F10 Hilfemen\x81"));
  viewer()->Select();
  // Loads or rebuilds the index before any topic is looked up; a failure is reported here, while
  // the window is still being constructed.
  ok_ = g_files != nullptr && g_files->Check();
  if (!ok_) {
    MessageBox("Die Hilfeindexdatei konnte nicht geladen/erstellt werden.", mfError | mfOKButton);
    return;
  }
  ShowTopic(context);
}

std::string HelpWindow::NoteItem() const {
  const uint16_t i = g_files != nullptr ? g_files->FindTopic(topic_) : kNoHelpTopic;
  const bool note = i != kNoHelpTopic && g_files->table()[i].note != 0;
  // The star marks a topic that already has a note.
  return note ? "~N~otiz*" : "~N~otiz";
}

void HelpWindow::ShowTopic(uint16_t n) {
  const uint16_t i = g_files->FindTopic(n);
  if (i == kNoHelpTopic) {
    MessageBox("Hilfenummer ist nicht vorhanden.", mfError | mfOKButton);
    // Without any topic the contents would ask again and again.
    if (!g_files->table().empty() && g_files->table()[0].number != n) ShowTopic(g_files->table()[0].number);
    return;
  }
  // The window remembers the number, while the viewer is given the table index.
  topic_ = n;
  Event load = Event::Command(evCommand, cmHelpLoad);
  load.info_int = i;
  viewer()->HandleEvent(load);
}

// Must run before the new topic is shown, because it records the number and title of the one being
// left. The first entry gets command 2000, the next 1999, each placed in front.
void HelpWindow::Push() {
  if (title_text_.empty()) return;
  history_.insert(history_.begin(), topic_);
  const uint16_t cmd = back_items_.empty()
                           ? cmHelpBackLast
                           : static_cast<uint16_t>(back_items_.front().command - 1);
  // The history is bounded by the command range it is named by.
  if (cmd < cmHelpBackFirst) {
    history_.erase(history_.begin());
    return;
  }
  back_items_.insert(back_items_.begin(), Item(title(), cmd));
}

// Drops entries from the front up to and including the chosen one. With 1998, 1999 and 2000 for
// topics 3, 2 and 1, choosing 1999 removes two entries, shows topic 2 and leaves only topic 1.
void HelpWindow::Back(uint16_t command) {
  uint16_t n = kNoHelpTopic;
  while (!back_items_.empty() && !history_.empty()) {
    const uint16_t c = back_items_.front().command;
    n = history_.front();
    back_items_.erase(back_items_.begin());
    history_.erase(history_.begin());
    if (c == command) break;
  }
  if (n != kNoHelpTopic) ShowTopic(n);
}

void HelpWindow::FollowLink(uint16_t n) {
  const uint16_t i = g_files->FindTopic(n);
  if (i == kNoHelpTopic) {
    MessageBox("Hilfenummer ist nicht vorhanden.", mfError | mfOKButton);
    return;
  }
  // A popup topic lies above the current one, so neither topic_ nor the history changes.
  if (g_files->table()[i].kind == 'D') {
    Popup(i);
    return;
  }
  // A link to the topic already shown would only add a useless step back.
  if (n != topic_) Push();
  ShowTopic(n);
}

void HelpWindow::Popup(uint16_t index) {
  HelpPopup p(Rect(0, 0, width(), 8), 0);
  Event load = Event::Command(evCommand, cmHelpLoad);
  load.info_int = index;
  p.viewer()->HandleEvent(load);
  RunModal(&p);
}

void HelpWindow::EditNote() {
  // Declared before the dialog, so that the string bound to the memo outlives it.
  std::string text = g_files->ReadNote(topic_);
  Dialog d(Rect(3, 3, 77, 15), "Notiz");
  auto* bar = d.Insert(std::make_unique<ScrollBar>(Rect(59, 1, 60, 11)));
  auto* memo = d.Insert(std::make_unique<Memo>(Rect(2, 1, 59, 11), nullptr, bar, kMaxHelpNote));
  memo->BindString(&text);
  d.Insert(std::make_unique<Button>(Rect(60, 2, 72, 4), "Ok", cmOK, bfDefault));
  d.Insert(std::make_unique<Button>(Rect(60, 4, 72, 6), "Abbruch", cmCancel));
  memo->Select();
  // On cancel the edited text is dropped and the stored note stays as it was.
  if (RunModal(&d) != cmOK) return;
  d.StoreBinding();
  // An emptied text removes the note.
  g_files->WriteNote(topic_, text);
}

void HelpWindow::RunMenu() {
  Menu items{Item(NoteItem(), cmHelpNote), Item("~I~nhalt", cmHelpContents),
             Item("~S~uche", cmHelpSearch)};
  if (!back_items_.empty()) items.push_back(SubMenu("~Z~ur\x81" "ck", back_items_));
  const uint16_t c = ExecPopupMenu(bounds(), items);
  // 0 means that the menu was left without a choice; otherwise the command takes the same path as
  // one from the keyboard.
  if (c != 0) {
    Event e = Event::Command(evCommand, c);
    HandleEvent(e);
  }
}

void HelpWindow::HandleEvent(Event& e) {
  // The base class and through it the viewer go first; only events they leave uncleared are looked
  // at below.
  HelpPopup::HandleEvent(e);
  if (!ok_) return;
  if (e.what == evKeyDown) {
    const char alt = AltKeyChar(e.key_code);
    uint16_t c = 0;
    if (alt == 'n') c = cmHelpNote;
    if (alt == 'i') c = cmHelpContents;
    if (alt == 's') c = cmHelpSearch;
    if (e.key_code == kbF10) {
      ClearEvent(e);
      RunMenu();
      return;
    }
    if (c == 0) return;
    // A letter key is turned into its command and falls through to the branches below, so keys and
    // menu share one handling.
    e = Event::Command(evCommand, c);
  }
  if (e.what != evCommand) return;
  const uint16_t c = e.command;
  if (c == cmHelpLink) {
    ClearEvent(e);
    FollowLink(static_cast<uint16_t>(e.info_int));
  } else if (c == cmHelpContents) {
    ClearEvent(e);
    const uint16_t first = g_files->table().front().number;
    // Already being on the first topic adds no history entry.
    if (first != topic_) Push();
    ShowTopic(first);
  } else if (c == cmHelpSearch) {
    ClearEvent(e);
    HelpSearchDialog d;
    // Goes through FollowLink, so a found popup topic opens as a popup and other topics enter the
    // history.
    if (RunModal(&d) == cmOK && d.chosen() != kNoHelpTopic) FollowLink(d.chosen());
  } else if (c == cmHelpNote) {
    ClearEvent(e);
    EditNote();
  } else if (c >= cmHelpBackFirst && c <= cmHelpBackLast) {
    ClearEvent(e);
    Back(c);
  }
}

void SendToHelpWindow(Event& e) {
  if (g_window != nullptr) g_window->HandleEvent(e);
}

}  // namespace

// The index supplies only the position; the text comes from the source file. A bad index or an
// unreadable source gives an empty topic.
HelpTopicText LayoutHelpTopic(const HelpFiles& files, uint16_t index) {
  HelpTopicText out;
  if (index >= files.table().size()) return out;
  HelpSourceReader in;
  if (!in.Open(files.source_path())) return out;
  // The stored position is the start of the title, so reading the title also leaves the reader at
  // the topic's text.
  in.Seek(files.table()[index].position);
  out.title = in.ReadText();
  HelpLayout(files, out).Run(in);
  return out;
}

bool HelpWindowOpen() { return g_window != nullptr; }

void ShowHelp(const std::string& title, const std::string& file_name, uint16_t context) {
  // Only one help window may exist, as g_files and g_window are shared; a call while it is open
  // does nothing.
  if (g_window != nullptr || App() == nullptr) return;
  // The configuration directory takes the index when the program
  // directory is read-only.
  std::string writable;
  if (g_config_editor != nullptr) {
    const zelmor::platform::MappedPath dir = zelmor::platform::MapPath(g_config_editor->config_dir());
    // If the directory cannot be mapped, or no editor exists, the name stays empty and no second
    // place is passed on.
    if (dir.error == 0) writable = dir.native;
  }
  g_files = std::make_unique<HelpFiles>(HelpBaseName(file_name), writable);
  Rect r = App()->desktop()->extent();
  // Leaves the upper third of the desktop visible: with 24 rows the window starts at row 8.
  r.ay = r.by / 3;
  HelpWindow w(r, title, context);
  // Returns when the window closes; w is then destroyed, which resets g_window and lets help be
  // opened again.
  App()->ExecView(&w);
}
