#include "platform/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

namespace platform {

namespace {

struct KeyboardModule {
  std::deque<std::uint16_t> queued;  // test keys, then keys read ahead
  bool input_ended = false;
};

KeyboardModule g;

// Scan codes of the US keyboard for the printable ASCII characters 20h-7Eh
// (shifted and unshifted keys share one).
constexpr std::uint8_t kPrintableScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

std::uint16_t key(std::uint8_t scan, std::uint8_t ch) {
  return static_cast<std::uint16_t>((scan << 8) | ch);
}

// The BIOS key value of one byte of input.
std::uint16_t key_of_byte(std::uint8_t b, bool from_terminal) {
  switch (b) {
    case 0x1B:
      return key(0x01, b);
    case 0x08:
      return key(0x0E, b);
    case 0x7F:
      // A terminal's backspace key sends DEL.
      return from_terminal ? key(0x0E, 0x08) : key(0x0E, b);
    case 0x09:
      return key(0x0F, b);
    case '\r':
    case '\n':
      // Enter, whether a raw terminal (CR) or a line of text (LF) sent it.
      return key(0x1C, '\r');
    case 0x00:
      return key(0x03, 0);  // Ctrl-2, which the BIOS gives no character code
    case 0x1C:
      return key(0x2B, b);  // Ctrl-backslash
    case 0x1D:
      return key(0x1B, b);  // Ctrl-]
    case 0x1E:
      return key(0x07, b);  // Ctrl-6
    case 0x1F:
      return key(0x0C, b);  // Ctrl-minus
    default:
      break;
  }
  if (b < 0x20) return key(kPrintableScan['a' - 0x20 + b - 1], b);  // Ctrl-A to Ctrl-Z
  if (b < 0x7F) return key(kPrintableScan[b - 0x20], b);
  return key(0, b);  // typed with Alt and the keypad
}

// Reads one byte of standard input, on a terminal in raw mode (restored at
// once); waits up to timeout_ms (-1: for ever). -1: nothing within the time;
// -2: the input has ended.
int read_byte(int timeout_ms, bool* from_terminal) {
  termios saved{};
  const bool tty = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  *from_terminal = tty;
  if (tty) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  int result = -2;
  for (;;) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      result = -1;
      break;
    }
    if (ready < 0 || (p.revents & POLLNVAL) != 0) break;
    unsigned char b;
    const ssize_t n = ::read(STDIN_FILENO, &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n == 1) result = b;
    break;
  }
  if (tty) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return result;
}

// The next key from standard input; 0 when the input has ended or has nothing
// within the time.
std::uint16_t next_key(int timeout_ms) {
  if (g.input_ended) return 0;
  bool tty = false;
  const int b = read_byte(timeout_ms, &tty);
  if (b == -2) g.input_ended = true;
  if (b < 0) return 0;
  return key_of_byte(static_cast<std::uint8_t>(b), tty);
}

}  // namespace

std::uint16_t bios_readkey() {
  if (!g.queued.empty()) {
    const std::uint16_t k = g.queued.front();
    g.queued.pop_front();
    return k;
  }
  return next_key(-1);
}

bool bios_keyready() {
  if (!g.queued.empty()) return true;
  // A key can only be seen by reading it, so it is held for the next read.
  const std::uint16_t k = next_key(0);
  if (k == 0) return false;
  g.queued.push_back(k);
  return true;
}

void push_keys_for_tests(const std::uint16_t* keys, int count) {
  for (int i = 0; i < count; ++i) g.queued.push_back(keys[i]);
}

void reset_keyboard() { g = KeyboardModule{}; }

}  // namespace platform
