#pragma once

#include <cstdint>

#include "tui/colors.h"
#include "tui/event.h"
#include "tui/geometry.h"
#include "tui/screen_buffer.h"

namespace tui {

// Option bits.
inline constexpr uint16_t ofSelectable = 0x0001;
inline constexpr uint16_t ofTopSelect = 0x0002;
inline constexpr uint16_t ofFirstClick = 0x0004;
inline constexpr uint16_t ofPreProcess = 0x0010;
inline constexpr uint16_t ofPostProcess = 0x0020;
inline constexpr uint16_t ofTileable = 0x0080;
inline constexpr uint16_t ofCenterX = 0x0100;
inline constexpr uint16_t ofCenterY = 0x0200;
inline constexpr uint16_t ofCentered = 0x0300;
inline constexpr uint16_t ofValidate = 0x0400;

// State bits.
inline constexpr uint16_t sfVisible = 0x0001;
inline constexpr uint16_t sfCursorVis = 0x0002;
inline constexpr uint16_t sfCursorIns = 0x0004;
inline constexpr uint16_t sfShadow = 0x0008;
inline constexpr uint16_t sfSelected = 0x0020;
inline constexpr uint16_t sfDisabled = 0x0100;
inline constexpr uint16_t sfModal = 0x0200;

enum class Phase { kFocused, kPreProcess, kPostProcess };

class Group;

// A rectangle of the screen that draws itself and handles events. Bounds
// are relative to the owner; the whole screen is drawn again before every
// wait for input, so a view changes its state and needs no partial redraw.
class View {
 public:
  explicit View(const Rect& bounds);
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  virtual void Draw(Painter& p);
  virtual void HandleEvent(Event& e);
  // Whether the view agrees to command (cmOK, cmCancel, cmReleasedFocus, ...).
  virtual bool Valid(uint16_t command);
  virtual uint16_t GetHelpCtx() const { return help_ctx_; }
  virtual void SetState(uint16_t flag, bool on);
  // Bound controls copy their value back into what they are bound to.
  virtual void StoreBinding() {}
  // Colours of the window kind this view sits in.
  const WindowColors& Colors() const;
  virtual const WindowColors* OwnColors() const { return nullptr; }

  Rect bounds() const { return bounds_; }
  virtual void SetBounds(const Rect& r) { bounds_ = r; }
  void MoveTo(int x, int y) { SetBounds(bounds_.Moved(x - bounds_.ax, y - bounds_.ay)); }
  int width() const { return bounds_.width(); }
  int height() const { return bounds_.height(); }
  Rect extent() const { return {0, 0, bounds_.width(), bounds_.height()}; }
  Group* owner() const { return owner_; }

  uint16_t options() const { return options_; }
  void SetOption(uint16_t flag, bool on);
  bool GetState(uint16_t flag) const { return (state_ & flag) != 0; }
  uint16_t help_ctx() const { return help_ctx_; }
  void set_help_ctx(uint16_t ctx) { help_ctx_ = ctx; }

  bool visible() const { return GetState(sfVisible); }
  void Show() { SetState(sfVisible, true); }
  void Hide() { SetState(sfVisible, false); }
  bool enabled() const { return !GetState(sfDisabled); }
  void SetEnabled(bool on) { SetState(sfDisabled, !on); }
  // Selected in its owner, and the owner focused, up to the root.
  bool IsFocused() const;
  // Makes this view the owner's current one; false when refused.
  bool Select();
  // Nothing to do: the screen is drawn as a whole.
  void DrawView() {}

  void ClearEvent(Event& e) {
    e.what = evNothing;
    e.info_ptr = this;
  }
  // Ends the innermost modal view around (or being) this one.
  void EndModal(uint16_t command);
  uint16_t end_state() const { return end_state_; }
  void set_end_state(uint16_t c) { end_state_ = c; }

  Point MakeGlobal(Point local) const;
  Point MakeLocal(Point global) const;
  // Whether the screen cell lies inside this view.
  bool MouseInView(Point global) const { return extent().Contains(MakeLocal(global)); }
  void SetCursor(int x, int y) { cursor_ = {x, y}; }
  Point cursor() const { return cursor_; }

 protected:
  uint16_t options_ = 0;
  uint16_t state_ = sfVisible;
  uint16_t help_ctx_ = hcNoContext;

 private:
  friend class Group;
  Group* owner_ = nullptr;
  Rect bounds_;
  Point cursor_;
  uint16_t end_state_ = 0;
};

// Sends one event straight to a view. Returns the info pointer that the
// handler left when it cleared the event (usually itself), else null.
void* Message(View* receiver, uint16_t what, uint16_t command, void* info = nullptr);

}  // namespace tui
