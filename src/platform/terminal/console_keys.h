// The keys of the Windows console as the bytes an xterm sends for them, so
// that the terminal presenter reads them as it reads a terminal's (keymap.h):
// the cursor and editing keys, the function keys, Esc, Enter, Backspace and
// Tab with their Shift, Alt and Ctrl forms, and the characters typed, in
// UTF-8. For the Windows backend's units only.
#pragma once

#include <windows.h>

#include <cstddef>

namespace platform {

// The most bytes one key press takes ("ESC [ 2 4 ; 8 ~").
constexpr std::size_t kMaxKeyBytes = 8;

// The bytes of one press of the key into out, without its repeats; 0 for a
// release and for a key that types nothing (a modifier alone, half of a
// character beyond UTF-16's first plane).
std::size_t console_key_bytes(const KEY_EVENT_RECORD& key, unsigned char* out);

}  // namespace platform
