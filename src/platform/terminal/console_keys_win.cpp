#include <cstdio>
#include <cstring>

#include "platform/terminal/console_keys.h"

namespace platform {

namespace {

// A key an xterm sends as an escape sequence: "ESC [ n ~", or a final letter
// after "ESC [" (or "ESC O" for F1-F4 on their own).
struct SequenceKey {
  WORD vk;
  int number;  // before '~'; 0: a letter key
  char final;
};

constexpr SequenceKey kSequenceKeys[] = {
    {VK_UP, 0, 'A'},     {VK_DOWN, 0, 'B'},  {VK_RIGHT, 0, 'C'}, {VK_LEFT, 0, 'D'},
    {VK_HOME, 0, 'H'},   {VK_END, 0, 'F'},   {VK_CLEAR, 0, 'E'}, {VK_F1, 0, 'P'},
    {VK_F2, 0, 'Q'},     {VK_F3, 0, 'R'},    {VK_F4, 0, 'S'},    {VK_INSERT, 2, '~'},
    {VK_DELETE, 3, '~'}, {VK_PRIOR, 5, '~'}, {VK_NEXT, 6, '~'},  {VK_F5, 15, '~'},
    {VK_F6, 17, '~'},    {VK_F7, 18, '~'},   {VK_F8, 19, '~'},   {VK_F9, 20, '~'},
    {VK_F10, 21, '~'},   {VK_F11, 23, '~'},  {VK_F12, 24, '~'},
};

constexpr unsigned char kEsc = 0x1B;

bool alt_held(DWORD state) { return (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0; }
bool ctrl_held(DWORD state) { return (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0; }

// xterm's modifier parameter, less one: 1 Shift, 2 Alt, 4 Ctrl.
int modifiers(DWORD state) {
  return ((state & SHIFT_PRESSED) != 0 ? 1 : 0) | (alt_held(state) ? 2 : 0) |
         (ctrl_held(state) ? 4 : 0);
}

std::size_t sequence_bytes(const SequenceKey& k, DWORD state, unsigned char* out) {
  const int mods = modifiers(state);
  char text[kMaxKeyBytes + 1];
  int n;
  if (k.number != 0) {
    n = mods != 0 ? std::snprintf(text, sizeof text, "\x1b[%d;%d~", k.number, mods + 1)
                  : std::snprintf(text, sizeof text, "\x1b[%d~", k.number);
  } else if (mods != 0) {
    n = std::snprintf(text, sizeof text, "\x1b[1;%d%c", mods + 1, k.final);
  } else {
    const bool ss3 = k.final >= 'P' && k.final <= 'S';
    n = std::snprintf(text, sizeof text, "\x1b%c%c", ss3 ? 'O' : '[', k.final);
  }
  std::memcpy(out, text, static_cast<std::size_t>(n));
  return static_cast<std::size_t>(n);
}

// A key that types one byte (Alt before it as ESC, as xterm sends it).
std::size_t byte_key(unsigned char b, bool alt, unsigned char* out) {
  std::size_t n = 0;
  if (alt) out[n++] = kEsc;
  out[n++] = b;
  return n;
}

std::size_t utf8_bytes(char16_t c, unsigned char* out) {
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | c >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<unsigned char>(0xE0 | c >> 12);
  out[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 3;
}

}  // namespace

std::size_t console_key_bytes(const KEY_EVENT_RECORD& key, unsigned char* out) {
  if (!key.bKeyDown) return 0;
  const DWORD state = key.dwControlKeyState;
  for (const SequenceKey& k : kSequenceKeys) {
    if (k.vk == key.wVirtualKeyCode) return sequence_bytes(k, state, out);
  }
  // By the key rather than its character: Wine gives Esc none, and Windows
  // gives Backspace the one a file holds, not the one a terminal sends.
  // Right Alt with Ctrl is AltGr, which types the character itself.
  const bool alt = alt_held(state) && !ctrl_held(state);
  switch (key.wVirtualKeyCode) {
    case VK_ESCAPE:
      return byte_key(kEsc, alt, out);
    case VK_RETURN:
      return byte_key('\r', alt, out);
    case VK_BACK:
      return byte_key(0x7F, alt, out);
    case VK_TAB:
      if ((state & SHIFT_PRESSED) != 0) {
        std::memcpy(out, "\x1b[Z", 3);
        return 3;
      }
      return byte_key('\t', alt, out);
    default:
      break;
  }
  const auto c = static_cast<char16_t>(key.uChar.UnicodeChar);
  if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  if (c < 0x80) return byte_key(static_cast<unsigned char>(c), alt, out);
  return utf8_bytes(c, out);
}

}  // namespace platform
