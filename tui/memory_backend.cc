/*
 * Plays a queue of scripted steps as keyboard, mouse and clock input and keeps what is drawn. The
 * scripting methods append steps; ReadKey takes them from the front until one gives it something
 * to return. A mouse step is parked in pending_mouse_ and announced by kbMouse, after which the
 * caller fetches it with TakeMouse.
 */
#include "tui/memory_backend.h"

namespace tui {

MemoryBackend::MemoryBackend(int width, int height)
    : width_(width), height_(height), screen_(width, height) {}

void MemoryBackend::Key(KeyCode k) { script_.push_back({Step::kKey, k, 0, nullptr, {}}); }

void MemoryBackend::Type(std::string_view cp437) {
  // The cast prevents sign extension: where char is signed, 0x81 would otherwise become key
  // 0xFF81.
  for (char c : cp437) Key(static_cast<uint8_t>(c));
}

void MemoryBackend::Wait(uint64_t ms) { script_.push_back({Step::kWait, 0, ms, nullptr, {}}); }

void MemoryBackend::Snap() { script_.push_back({Step::kSnap, 0, 0, nullptr, {}}); }

void MemoryBackend::Call(std::function<void()> fn) {
  script_.push_back({Step::kCall, 0, 0, std::move(fn), {}});
}

void MemoryBackend::Mouse(uint16_t what, int x, int y, uint8_t buttons) {
  Step s{Step::kMouse, 0, 0, nullptr, {}};
  s.mouse = {what, {x, y}, buttons, 0};
  script_.push_back(std::move(s));
}

void MemoryBackend::Click(int x, int y, uint8_t buttons) {
  Mouse(evMouseDown, x, y, buttons);
  Mouse(evMouseUp, x, y, buttons);
}

void MemoryBackend::DoubleClick(int x, int y, uint8_t buttons) {
  Click(x, y, buttons);
  Click(x, y, buttons);
}

void MemoryBackend::Wheel(int x, int y, int8_t direction) {
  Step s{Step::kMouse, 0, 0, nullptr, {}};
  s.mouse = {evMouseWheel, {x, y}, 0, direction};
  script_.push_back(std::move(s));
}

void MemoryBackend::CallNext(std::function<void()> fn) {
  script_.push_back({Step::kCallNext, 0, 0, std::move(fn), {}});
}

bool MemoryBackend::TakeMouse(MouseReport* report) {
  if (!pending_mouse_) return false;
  *report = *pending_mouse_;
  pending_mouse_.reset();
  return true;
}

void MemoryBackend::Flush(const ScreenBuffer& screen, std::optional<Point> cursor, bool) {
  screen_ = screen;
  cursor_ = cursor;
  ++flushes_;
}

KeyCode MemoryBackend::ReadKey(int timeout_ms) {
  // Adds up the wait steps used in this call, as they share one timeout.
  uint64_t waited = 0;
  while (!script_.empty()) {
    Step& step = script_.front();
    switch (step.kind) {
      case Step::kKey: {
        // step refers to the queue's front, so the key is copied before the pop destroys it.
        const KeyCode k = step.key;
        script_.pop_front();
        return k;
      }
      case Step::kMouse:
        pending_mouse_ = step.mouse;
        script_.pop_front();
        return kbMouse;
      case Step::kSnap:
        snaps_.push_back(screen_);
        script_.pop_front();
        break;
      case Step::kCallNext: {
        auto fn = std::move(step.fn);
        script_.pop_front();
        // The remaining steps are set aside while fn runs: with A and B queued, an fn that scripts
        // X leaves X, A, B.
        std::deque<Step> rest;
        rest.swap(script_);
        fn();
        for (Step& s : rest) script_.push_back(std::move(s));
        return kbNoKey;
      }
      case Step::kCall: {
        auto fn = std::move(step.fn);
        script_.pop_front();
        fn();
        // The call may have changed what is shown; let the caller redraw.
        return kbNoKey;
      }
      case Step::kWait: {
        const auto limit = static_cast<uint64_t>(timeout_ms);
        // A negative timeout never cuts a wait short. With a timeout of 50, a wait of 120 moves
        // the clock by 50 and stays queued with 70 left for the next call.
        if (timeout_ms >= 0 && waited + step.ms >= limit) {
          // The wait reaches the caller's timeout: time passes up to it.
          const uint64_t part = limit - waited;
          now_ += part;
          step.ms -= part;
          if (step.ms == 0) script_.pop_front();
          return kbNoKey;
        }
        now_ += step.ms;
        waited += step.ms;
        script_.pop_front();
        break;
      }
    }
  }
  return kbEndOfInput;
}

}  // namespace tui
