#pragma once

#include <string>

#include "tui/view.h"

namespace tui {

// Button flags.
inline constexpr uint8_t bfNormal = 0x00;
inline constexpr uint8_t bfDefault = 0x01;    // pressed by Enter anywhere in the dialog
inline constexpr uint8_t bfBroadcast = 0x04;  // press broadcasts instead of a command

// A push button with a shadow. Pressing it (Space or Enter while focused,
// Alt+hot letter, the hot letter alone in post-process, or Enter in the
// dialog for the default button) sends its command to the modal view, or
// broadcasts it to the owner with bfBroadcast.
class Button : public View {
 public:
  Button(const Rect& bounds, std::string title, uint16_t command, uint8_t flags = bfNormal);

  const std::string& title() const { return title_; }
  uint16_t command() const { return command_; }
  bool is_default() const { return (flags_ & bfDefault) != 0; }
  bool usable() const;
  virtual void Press();

  void Draw(Painter& p) override;
  void HandleEvent(Event& e) override;

 private:
  std::string title_;
  uint16_t command_;
  uint8_t flags_;
  bool am_default_;
};

}  // namespace tui
