#pragma once

#include <memory>
#include <vector>

#include "tui/view.h"

namespace tui {

// A view made of views. Children are kept back to front, which is also the
// Tab order. Key and command events go to the children with ofPreProcess,
// then to the current child, then to those with ofPostProcess; broadcasts
// go to every child; mouse events to the child under the mouse.
class Group : public View {
 public:
  explicit Group(const Rect& bounds);
  ~Group() override;

  // Inserts on top and selects the view when it is selectable. Views with
  // ofCenterX/ofCenterY are centred in the group.
  template <class T>
  T* Insert(std::unique_ptr<T> v) {
    T* raw = v.get();
    InsertView(std::unique_ptr<View>(std::move(v)));
    return raw;
  }
  View* InsertView(std::unique_ptr<View> v);
  // Inserts a view that the caller keeps owning.
  void InsertRef(View* v);
  // Takes the view out; gives back ownership when the group had it.
  std::unique_ptr<View> Remove(View* v);
  bool Contains(const View* v) const;
  const std::vector<View*>& children() const { return order_; }
  void BringToFront(View* v);

  View* current() const { return current_; }
  // Moves the focus; false when the current view refuses to let go.
  bool SetCurrent(View* v);
  bool FocusNext(bool backwards);
  Phase phase() const { return phase_; }

  void Draw(Painter& p) override;
  void HandleEvent(Event& e) override;
  bool Valid(uint16_t command) override;
  uint16_t GetHelpCtx() const override;
  void StoreBinding() override;

 protected:
  virtual void DrawBackground(Painter& p);
  void DrawChildren(Painter& p);

 private:
  static bool CanFocus(const View* v);
  void Route(Event& e, uint16_t option);
  // Mouse events go to the frontmost visible child under the mouse; a
  // press focuses it first.
  void RouteMouse(Event& e);

  std::vector<View*> order_;
  std::vector<std::unique_ptr<View>> owned_;
  View* current_ = nullptr;
  Phase phase_ = Phase::kFocused;
};

}  // namespace tui
