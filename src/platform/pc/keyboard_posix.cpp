// Standard input on POSIX: a terminal in raw mode for the one byte.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pc/keyboard.h"

namespace platform {

int read_input_byte(int timeout_ms, bool* from_terminal) {
  termios saved{};
  // tcgetattr() fails on anything but a terminal, so one call both tells the kind of input and
  // saves the mode to restore.
  const bool tty = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  *from_terminal = tty;
  if (tty) {
    termios raw = saved;
    // Without ISIG, Ctrl-C arrives as byte 03h instead of raising a signal.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  // Stays -2 unless a byte or a timeout replaces it, so a read of 0 bytes, an error or a closed
  // descriptor all count as the end.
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

}  // namespace platform
