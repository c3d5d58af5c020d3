// The terminal on Windows, for now the frames written as they are to the
// output (a console that takes escape sequences, or what it is redirected
// to), with no keys; standard output is never taken for a terminal, so the
// plain display is the one chosen unless MODCAT_DISPLAY asks otherwise.
#include <io.h>

#include <algorithm>
#include <cstring>

#include "platform/dos/cleanup.h"
#include "platform/terminal/terminal_tty.h"

namespace platform {

namespace {

constexpr std::size_t kMaxRestore = 256;

struct TtyModule {
  bool taken = false;
  int out_fd = -1;
  int err_fd = -1;
  char restore[kMaxRestore] = {};
  std::size_t restore_len = 0;
  char note[kTtyNoteCap] = {};
  std::size_t note_len = 0;
};

TtyModule g;

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const int w = ::_write(fd, p, static_cast<unsigned>(std::min<std::size_t>(n, 1 << 30)));
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void give_back_on_ending() {
  if (!g.taken) return;
  write_all(g.out_fd, g.restore, g.restore_len);
  write_all(g.err_fd, g.note, g.note_len);
  g.taken = false;
}

}  // namespace

void tty_take(int out_fd, int err_fd, bool, int) {
  tty_give_back();
  g.out_fd = out_fd;
  g.err_fd = err_fd;
  g.restore_len = 0;
  g.note_len = 0;
  install_end_signals();
  set_end_signal_hook(give_back_on_ending);
  g.taken = true;
}

bool tty_write_frame(const std::string& frame, const std::string& restore) {
  hold_endings();
  if (g.taken) {
    write_all(g.out_fd, frame.data(), frame.size());
    g.restore_len = std::min(restore.size(), kMaxRestore);
    std::memcpy(g.restore, restore.data(), g.restore_len);
  }
  release_endings();
  return true;
}

void tty_set_note(const char* note, std::size_t len) {
  hold_endings();
  g.note_len = std::min(len, kTtyNoteCap);
  std::memcpy(g.note, note, g.note_len);
  release_endings();
}

void tty_give_back() {
  hold_endings();
  give_back_on_ending();
  set_end_signal_hook(nullptr);
  release_endings();
}

bool tty_size(int*, int*) { return false; }

bool tty_stdout_is_terminal() { return false; }

int tty_input_fd() { return -1; }

long tty_read(unsigned char*, std::size_t, int) { return -1; }

ProbeResult tty_probe(bool, int, TtyProbe* probe) {
  *probe = TtyProbe{};
  return ProbeResult::kNotAsked;
}

bool tty_take_continued() { return false; }

bool tty_take_resized() { return false; }

}  // namespace platform
