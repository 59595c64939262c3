/*
 * Paints the key hints and turns clicks and keys into commands. HandleEvent first refreshes ctx_
 * through Update, and Current then picks the first range that holds it; Draw uses the stored ctx_
 * as it stands. Draw and ItemAt must lay out the items alike, or a click would hit the wrong one.
 */
#include "tui/status_line.h"

#include "tui/application.h"

namespace tui {

StatusLine::StatusLine(const Rect& bounds, std::vector<StatusDef> defs)
    : View(bounds), defs_(std::move(defs)) {}

std::string StatusLine::Hint(uint16_t) { return {}; }

void StatusLine::Update() {
  if (Application* app = App()) ctx_ = app->TopModal()->GetHelpCtx();
}

const StatusDef* StatusLine::Current() const {
  for (const StatusDef& d : defs_) {
    if (ctx_ >= d.min && ctx_ <= d.max) return &d;
  }
  return nullptr;
}

void StatusLine::Draw(Painter& p) {
  p.Fill(extent(), ' ', kMenuNormal);
  int x = 0;
  if (const StatusDef* def = Current()) {
    for (const StatusItem& item : def->items) {
      if (item.text.empty()) continue;
      const bool on = !App() || App()->CommandEnabled(item.command);
      const uint8_t normal = on ? kMenuNormal : kMenuDisabled;
      const uint8_t hot = on ? kMenuHot : kMenuDisabled;
      p.Put(x++, 0, ' ', normal);
      x += p.HotText(x, 0, item.text, normal, hot);
      p.Put(x++, 0, ' ', normal);
    }
  }
  const std::string hint = Hint(ctx_);
  if (!hint.empty() && x < width()) {
    p.Text(x, 0, "\xB3 ", kMenuNormal);
    p.Text(x + 2, 0, hint, kMenuNormal, width() - x - 2);
  }
}

int StatusLine::ItemAt(int x) const {
  const StatusDef* def = Current();
  if (!def) return -1;
  int left = 0;
  for (size_t i = 0; i < def->items.size(); ++i) {
    const StatusItem& item = def->items[i];
    if (item.text.empty()) continue;
    // The text plus the blank that Draw puts on either side: a text of 8 columns at left 0 covers
    // 0 to 9, and the next item starts at 10.
    const int right = left + HotTextLength(item.text) + 2;
    if (x >= left && x < right) return static_cast<int>(i);
    left = right;
  }
  return -1;
}

void StatusLine::HandleEvent(Event& e) {
  if (e.what == evMouseDown) {
    Update();
    const int i = MouseInView(e.where) ? ItemAt(MakeLocal(e.where).x) : -1;
    if (i < 0) return;
    // Current() is not null here: ItemAt found its item in the same range, and ctx_ has not
    // changed since.
    const StatusItem& item = Current()->items[static_cast<size_t>(i)];
    if (!App() || App()->CommandEnabled(item.command)) e = Event::Command(evCommand, item.command);
    return;
  }
  if (e.what != evKeyDown) return;
  Update();
  const StatusDef* def = Current();
  if (!def) return;
  for (const StatusItem& item : def->items) {
    // Items without text are not skipped here, so their keys work too. A disabled command leaves
    // the event a key press, and the search goes on.
    if (item.key == e.key_code && (!App() || App()->CommandEnabled(item.command))) {
      e = Event::Command(evCommand, item.command);
      return;
    }
  }
}

}  // namespace tui
