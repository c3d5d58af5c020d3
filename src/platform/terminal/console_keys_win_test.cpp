/*
 * Checks console_key_bytes by a round trip: press builds a key event in memory, the function turns
 * it into bytes, and decode_key turns those into the key word that the table expects. A second
 * test feeds events that must give no bytes at all. No console is opened.
 */
#include <gtest/gtest.h>

#include "platform/pc/keymap.h"
#include "platform/terminal/console_keys.h"

namespace platform {
namespace {

// Fields not set here stay zero. With vk 0 no named key matches, so the character alone decides,
// as for the box corner.
KEY_EVENT_RECORD press(WORD vk, wchar_t ch, DWORD state = 0) {
  KEY_EVENT_RECORD k{};
  k.bKeyDown = TRUE;
  k.wRepeatCount = 1;
  k.wVirtualKeyCode = vk;
  k.uChar.UnicodeChar = ch;
  k.dwControlKeyState = state;
  return k;
}

// Each key press reaches the program as the key the terminal presenter
// decodes from a terminal's bytes for it.
TEST(ConsoleKeysTest, EachKeyIsTheKeyATerminalSendsForIt) {
  constexpr DWORD kShift = SHIFT_PRESSED, kCtrl = LEFT_CTRL_PRESSED, kAlt = LEFT_ALT_PRESSED;
  static const struct {
    const char* what;
    KEY_EVENT_RECORD key;
    // The high byte is the scan code, the low byte the character: 0x1C0D is Enter with '\r',
    // 0x1C00 is Alt-Enter. Only bytes reach the decoder, so AltGr-Q typing @ expects the word for
    // '@', with nothing left of the Q key.
    std::uint16_t bios;
  } cases[] = {
      {"Up", press(VK_UP, 0), 0x4800},
      {"Ctrl-Up", press(VK_UP, 0, RIGHT_CTRL_PRESSED | ENHANCED_KEY), 0x8D00},
      {"Alt-Left", press(VK_LEFT, 0, kAlt), 0x9B00},
      {"Shift-Down", press(VK_DOWN, 0, kShift), 0x5000},
      {"Home", press(VK_HOME, 0), 0x4700},
      {"End", press(VK_END, 0), 0x4F00},
      {"keypad 5", press(VK_CLEAR, 0), 0x4C00},
      {"Insert", press(VK_INSERT, 0), 0x5200},
      {"Delete", press(VK_DELETE, 0), 0x5300},
      {"Ctrl-PgUp", press(VK_PRIOR, 0, kCtrl), 0x8400},
      {"PgDn", press(VK_NEXT, 0), 0x5100},
      {"F1", press(VK_F1, 0), 0x3B00},
      {"Shift-F1", press(VK_F1, 0, kShift), 0x5400},
      {"F5", press(VK_F5, 0), 0x3F00},
      {"Ctrl-F5", press(VK_F5, 0, kCtrl), 0x6200},
      {"F10", press(VK_F10, 0), 0x4400},
      {"F11", press(VK_F11, 0), 0x8500},
      {"Alt-F12", press(VK_F12, 0, kAlt), 0x8C00},
      {"Esc as Wine gives it", press(VK_ESCAPE, 0), 0x011B},
      {"Esc as Windows gives it", press(VK_ESCAPE, 0x1B), 0x011B},
      {"Enter", press(VK_RETURN, L'\r'), 0x1C0D},
      {"Alt-Enter", press(VK_RETURN, L'\r', kAlt), 0x1C00},
      {"Backspace", press(VK_BACK, 0x08), 0x0E08},
      {"Tab", press(VK_TAB, L'\t'), 0x0F09},
      {"Shift-Tab", press(VK_TAB, L'\t', kShift), 0x0F00},
      {"q", press('Q', L'q'), 0x1071},
      {"Shift-Q", press('Q', L'Q', kShift | CAPSLOCK_ON), 0x1051},
      {"Ctrl-A", press('A', 0x01, kCtrl), 0x1E01},
      {"Alt-X", press('X', L'x', kAlt), 0x2D00},
      {"AltGr-Q typing @", press('Q', L'@', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED), 0x0340},
      {"e acute, in code page 437", press(0xDE, 0xE9), 0x0082},
      {"a box corner", press(0, 0x2554), 0x00C9},
  };
  for (const auto& c : cases) {
    unsigned char bytes[kMaxKeyBytes];
    const std::size_t n = console_key_bytes(c.key, bytes);
    ASSERT_GT(n, 0u) << c.what;
    // The last argument says that no more bytes will come; without it a lone ESC could be the
    // start of a sequence.
    const KeyDecode d = decode_key(bytes, n, true);
    // Alt-X is ESC and 'x': read as Esc alone it would give length 1, not 2.
    EXPECT_EQ(d.length, n) << c.what << ": one key, whole";
    EXPECT_EQ(d.key, c.bios) << c.what;
  }
}

TEST(ConsoleKeysTest, WhatTypesNoKeyGivesNoBytes) {
  KEY_EVENT_RECORD released = press(VK_UP, 0);
  // Held down, this key would give ESC [ A, so only the release can empty it.
  released.bKeyDown = FALSE;
  const KEY_EVENT_RECORD cases[] = {
      released,
      press(VK_SHIFT, 0, SHIFT_PRESSED),
      press(VK_CONTROL, 0, LEFT_CTRL_PRESSED),
      press(VK_CAPITAL, 0, CAPSLOCK_ON),
      press(VK_LWIN, 0),
      press(0, 0xD83D),  // the first half of an emoji
  };
  for (const auto& key : cases) {
    unsigned char bytes[kMaxKeyBytes];
    EXPECT_EQ(console_key_bytes(key, bytes), 0u) << key.wVirtualKeyCode;
  }
}

}  // namespace
}  // namespace platform
