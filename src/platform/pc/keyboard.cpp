#include "platform/pc/keyboard.h"

#include "platform/pc/display.h"
#include "platform/pc/keymap.h"

namespace platform {

namespace {

// Keys waiting to be delivered, in fixed storage: the module is set up before
// main, where an allocation that fails could not even be reported.
constexpr int kQueueCap = 64;

struct KeyboardModule {
  std::uint16_t queued[kQueueCap] = {};  // test keys, then a key read ahead
  int head = 0;
  int count = 0;
  bool input_ended = false;
};

KeyboardModule g;
// Set by the terminal display adapter; kept when the tests reset the queue.
TerminalKeys terminal_keys;

std::uint16_t key(std::uint8_t scan, std::uint8_t ch) {
  return static_cast<std::uint16_t>((scan << 8) | ch);
}

// The BIOS key value of one byte of input.
std::uint16_t key_of_byte(std::uint8_t b, bool from_terminal) {
  // Enter, whether a raw terminal (CR) or a line of text (LF) sent it.
  if (b == '\n') return key(0x1C, '\r');
  // A terminal's backspace key sends DEL; in a file it is just DEL.
  if (b == 0x7F && !from_terminal) return key(0x0E, b);
  if (b >= 0x80) return key(0, b);  // typed with Alt and the keypad
  return bios_key_for_byte(b);
}

// The next key from standard input; 0 when the input has ended or has nothing
// within the time.
std::uint16_t next_key(int timeout_ms) {
  // The terminal the screen is drawn on has the keyboard (escape sequences
  // and all), even when standard input is redirected.
  if (terminal_keys.active != nullptr && terminal_keys.active()) {
    return terminal_keys.read(timeout_ms);
  }
  if (g.input_ended) return 0;
  bool tty = false;
  const int b = read_input_byte(timeout_ms, &tty);
  if (b == -2) g.input_ended = true;
  if (b < 0) return 0;
  return key_of_byte(static_cast<std::uint8_t>(b), tty);
}

// A key beyond the queue's room is dropped, as a full BIOS buffer drops it.
void queue_key(std::uint16_t k) {
  if (g.count == kQueueCap) return;
  g.queued[(g.head + g.count) % kQueueCap] = k;
  ++g.count;
}

}  // namespace

std::uint16_t bios_readkey() {
  // Whatever asks for the key is shown before the wait.
  display_flush();
  if (g.count > 0) {
    const std::uint16_t k = g.queued[g.head];
    g.head = (g.head + 1) % kQueueCap;
    --g.count;
    return k;
  }
  return next_key(-1);
}

bool bios_keyready() {
  if (g.count > 0) return true;
  // A key can only be seen by reading it, so it is held for the next read.
  const std::uint16_t k = next_key(0);
  if (k == 0) return false;
  queue_key(k);
  return true;
}

void set_terminal_keys(TerminalKeys keys) { terminal_keys = keys; }

void push_keys_for_tests(const std::uint16_t* keys, int count) {
  for (int i = 0; i < count; ++i) queue_key(keys[i]);
}

void reset_keyboard() { g = KeyboardModule{}; }

}  // namespace platform
