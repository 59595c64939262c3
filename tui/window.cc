/*
 * Draws framed windows and turns keys, clicks, commands and timer events into focus moves or
 * closing. Children get events before the window's own handling, except for a click on the close
 * icon; Dialog in turn acts on what Window left over. A modal window closes by setting an end
 * state, any other one by handing itself to the application for later destruction.
 */
#include "tui/window.h"

#include "tui/application.h"

namespace tui {

Window::Window(const Rect& bounds, std::string title, Palette palette)
    : Group(bounds), title_(std::move(title)), palette_(palette) {
  options_ |= ofSelectable | ofTopSelect;
  state_ |= sfShadow;
}

void Window::Draw(Painter& p) {
  const WindowColors& c = Colors();
  const bool active = IsFocused() || GetState(sfModal);
  const uint8_t frame = active ? c.frame_active : c.frame_passive;
  p.Fill(extent(), ' ', c.interior);
  p.Frame(extent(), active, frame);
  if (!title_.empty()) {
    // Ten columns are kept free for corners and icons. At width 20 a title of 10 fills columns 5
    // to 14, and its blanks fall on 4 and 15, where the icon brackets drawn later replace them.
    const int len = std::min(static_cast<int>(title_.size()), width() - 10);
    if (len > 0) {
      const int x = (width() - len - 2) / 2;
      p.Put(x, 0, ' ', frame);
      p.Text(x + 1, 0, title_, frame, len);
      p.Put(x + 1 + len, 0, ' ', frame);
    }
  }
  if (active && (flags_ & wfClose)) {
    p.Text(2, 0, "[", frame);
    p.Put(3, 0, 0xFE, c.frame_icon);
    p.Text(4, 0, "]", frame);
  }
  if (active && (flags_ & wfZoom)) {
    p.Text(width() - 5, 0, "[", frame);
    p.Put(width() - 4, 0, 0x18, c.frame_icon);
    p.Text(width() - 3, 0, "]", frame);
  }
  DrawChildren(p);
}

void Window::HandleEvent(Event& e) {
  // Checked before the children see the event; columns 2 to 4 of the top row are the drawn "[",
  // icon and "]".
  if (e.what == evMouseDown && (flags_ & wfClose) && e.buttons == mbLeftButton) {
    const Point at = MakeLocal(e.where);
    if (at.y == 0 && at.x >= 2 && at.x <= 4) {
      ClearEvent(e);
      Close();
      return;
    }
  }
  // A child that uses the event sets it to evNothing, so none of the branches below match.
  Group::HandleEvent(e);
  if (e.what == evCommand && e.command == cmClose) {
    // A close command may name its target; one meant for another window is left alone.
    if ((flags_ & wfClose) && (!e.info_ptr || e.info_ptr == this)) {
      ClearEvent(e);
      Close();
    }
  } else if (e.what == evKeyDown && (e.key_code == kbTab || e.key_code == kbShiftTab)) {
    FocusNext(e.key_code == kbShiftTab);
    ClearEvent(e);
  } else if (e.what == evBroadcast && e.command == cmTimerExpired && close_timer_ != 0 &&
             e.info_int == close_timer_) {
    // Zero means no timer is pending, so a later CloseAfter does not try to kill the expired one.
    close_timer_ = 0;
    ClearEvent(e);
    if (GetState(sfModal)) {
      EndModal(cmCancel);
    } else if (App()) {
      App()->DeferDestroy(this);
    }
  }
}

void Window::Close() {
  // A modal window only records cmCancel here; Valid(cmClose) is asked just for the non-modal
  // case.
  if (GetState(sfModal)) {
    EndModal(cmCancel);
    return;
  }
  if (Valid(cmClose) && App()) App()->DeferDestroy(this);
}

void Window::CloseAfter(uint32_t ms) {
  if (!App()) return;
  // A new call replaces the pending timer, so the latest time counts.
  if (close_timer_ != 0) App()->KillTimer(close_timer_);
  close_timer_ = App()->SetTimer(this, ms);
}

Dialog::Dialog(const Rect& bounds, std::string title)
    : Window(bounds, std::move(title), Palette::kGray) {
  set_flags(wfMove | wfClose);
}

void Dialog::HandleEvent(Event& e) {
  Window::HandleEvent(e);
  if (e.what == evKeyDown) {
    if (e.key_code == kbEsc) {
      ClearEvent(e);
      // Sent as a command to the dialog itself, so it passes the children again before the switch
      // below ends the run.
      Message(this, evCommand, cmCancel);
    } else if (e.key_code == kbEnter) {
      ClearEvent(e);
      Message(this, evBroadcast, cmDefault);
    }
  } else if (e.what == evCommand) {
    switch (e.command) {
      case cmOK:
      case cmCancel:
      case cmYes:
      case cmNo:
        // Outside a modal run the command stays uncleared, so the caller can still handle it.
        if (GetState(sfModal)) {
          EndModal(e.command);
          ClearEvent(e);
        }
        break;
      default:
        break;
    }
  }
}

// Cancel is accepted without asking the children, so a field with unacceptable contents cannot
// hold the dialog open.
bool Dialog::Valid(uint16_t command) { return command == cmCancel || Group::Valid(command); }

}  // namespace tui
