/*
 * Defines the one event record that views hand to each other, with the masks and command numbers
 * used to build and test it. The what field tells which other fields count: key_code for keys,
 * command and info_ptr for commands and broadcasts, position and buttons for the mouse. A view
 * that has dealt with an event clears it, and Group's routing stops at evNothing.
 */
#pragma once

#include <cstdint>

#include "tui/geometry.h"
#include "tui/keys.h"

namespace tui {

// Event kinds.
inline constexpr uint16_t evNothing = 0x0000;
inline constexpr uint16_t evMouseDown = 0x0001;
inline constexpr uint16_t evMouseUp = 0x0002;
inline constexpr uint16_t evMouseWheel = 0x0004;
// Each kind has a bit of its own, so one & with 0x0007 catches all three mouse kinds.
inline constexpr uint16_t evMouse = evMouseDown | evMouseUp | evMouseWheel;
inline constexpr uint16_t evKeyDown = 0x0010;
inline constexpr uint16_t evCommand = 0x0100;
inline constexpr uint16_t evBroadcast = 0x0200;
inline constexpr uint16_t evMessage = evCommand | evBroadcast;

// Standard commands; the programs number their own from 1000 up.
inline constexpr uint16_t cmValid = 0;
inline constexpr uint16_t cmQuit = 1;
inline constexpr uint16_t cmError = 2;
inline constexpr uint16_t cmMenu = 3;
inline constexpr uint16_t cmClose = 4;
inline constexpr uint16_t cmZoom = 5;
inline constexpr uint16_t cmResize = 6;
inline constexpr uint16_t cmNext = 7;
inline constexpr uint16_t cmPrev = 8;
inline constexpr uint16_t cmHelp = 9;
inline constexpr uint16_t cmOK = 10;
inline constexpr uint16_t cmCancel = 11;
inline constexpr uint16_t cmYes = 12;
inline constexpr uint16_t cmNo = 13;
inline constexpr uint16_t cmDefault = 14;
inline constexpr uint16_t cmCut = 20;
inline constexpr uint16_t cmCopy = 21;
inline constexpr uint16_t cmPaste = 22;
inline constexpr uint16_t cmUndo = 23;
inline constexpr uint16_t cmClear = 24;
// Broadcasts.
inline constexpr uint16_t cmReceivedFocus = 50;
// Group::SetCurrent broadcasts this with the old view in info_ptr, and also passes it to Valid to
// ask whether that view lets the focus go.
inline constexpr uint16_t cmReleasedFocus = 51;
inline constexpr uint16_t cmCommandSetChanged = 52;
inline constexpr uint16_t cmScrollBarChanged = 53;
inline constexpr uint16_t cmScrollBarClicked = 54;
inline constexpr uint16_t cmSelectWindowNum = 55;
inline constexpr uint16_t cmListItemSelected = 56;
inline constexpr uint16_t cmTimerExpired = 58;
// Makes a History record its line's text without a change of focus.
inline constexpr uint16_t cmRecordHistory = 60;
inline constexpr uint16_t cmGrabDefault = 61;
inline constexpr uint16_t cmReleaseDefault = 62;

// Mouse buttons.
inline constexpr uint8_t mbLeftButton = 0x01;
inline constexpr uint8_t mbRightButton = 0x02;
inline constexpr uint8_t mbMiddleButton = 0x04;

// Help context of a view that has none.
inline constexpr uint16_t hcNoContext = 0;

struct Event {
  uint16_t what = evNothing;
  KeyCode key_code = 0;  // evKeyDown
  uint16_t command = 0;  // evCommand, evBroadcast
  // A bare address that the event does not own; receivers compare it with a view they know.
  void* info_ptr = nullptr;
  int32_t info_int = 0;
  // Mouse events: screen position, the button pressed or released, a
  // second press of it in the same cell soon after the first, and the
  // wheel's direction (-1 up, +1 down).
  Point where;
  uint8_t buttons = 0;
  bool double_click = false;
  int8_t wheel = 0;

  // Low byte of the key code: 0x1E41 gives 0x41, 'A'. InputLine takes values below 0x20 as no
  // text.
  uint8_t char_code() const { return static_cast<uint8_t>(key_code & 0xFF); }

  static Event Key(KeyCode k) {
    Event e;
    e.what = evKeyDown;
    e.key_code = k;
    return e;
  }
  // The position is in screen coordinates. double_click and wheel keep their defaults and must be
  // set afterwards where needed.
  static Event Mouse(uint16_t what, Point where, uint8_t buttons) {
    Event e;
    e.what = what;
    e.where = where;
    e.buttons = buttons;
    return e;
  }
  static Event Command(uint16_t what, uint16_t cmd, void* info = nullptr) {
    Event e;
    e.what = what;
    e.command = cmd;
    e.info_ptr = info;
    return e;
  }
};

}  // namespace tui
