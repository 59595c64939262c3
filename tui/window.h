#pragma once

#include <string>

#include "tui/group.h"

namespace tui {

// Window flags.
inline constexpr uint8_t wfMove = 0x01;
inline constexpr uint8_t wfGrow = 0x02;
inline constexpr uint8_t wfClose = 0x04;
inline constexpr uint8_t wfZoom = 0x08;

// A framed group: double lines while it has the focus, single otherwise,
// the title centred in the top line. Tab and Shift+Tab move the focus.
class Window : public Group {
 public:
  Window(const Rect& bounds, std::string title, Palette palette = Palette::kBlue);

  const std::string& title() const { return title_; }
  void set_title(std::string t) { title_ = std::move(t); }
  uint8_t flags() const { return flags_; }
  void set_flags(uint8_t f) { flags_ = f; }
  Palette palette() const { return palette_; }
  void set_palette(Palette p) { palette_ = p; }
  const WindowColors* OwnColors() const override { return &ColorsOf(palette_); }
  // The inside of the frame in the window's own coordinates.
  Rect interior() const { return extent().Grown(-1, -1); }

  void Draw(Painter& p) override;
  void HandleEvent(Event& e) override;
  // Asks Valid(cmClose); then ends its modal run with cmCancel, or leaves
  // its owner and is destroyed.
  virtual void Close();
  // Closes the window after ms (the window that closes itself).
  void CloseAfter(uint32_t ms);

 private:
  std::string title_;
  Palette palette_;
  uint8_t flags_ = wfMove | wfGrow | wfClose | wfZoom;
  int close_timer_ = 0;
};

// A grey window for modal use: Esc cancels, Enter presses the default
// button, and cmOK, cmCancel, cmYes and cmNo end the modal run.
class Dialog : public Window {
 public:
  Dialog(const Rect& bounds, std::string title);

  void HandleEvent(Event& e) override;
  bool Valid(uint16_t command) override;
};

}  // namespace tui
