// The plain presenter: the glyphs the console writes, as UTF-8, in the order
// written; line feeds as "\n"; nothing for the other controls, the automatic
// wraps, the bell or the pauses. Never an escape sequence, so the stream reads
// the same in a file, a pipe or a CI log.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/dos/fileseam.h"
#include "platform/pc/cp437.h"
#include "platform/pc/presenter.h"
#include "platform/pc/system.h"

namespace platform {

namespace {

// The text waits in fixed storage (an ending may come when the heap is
// exhausted): room for the largest glyph beyond the mark.
constexpr std::size_t kFlushAt = 4096;
constexpr std::size_t kPendingCap = kFlushAt + 8;

class PlainPresenter final : public Presenter {
 public:
  PlainPresenter(int out_fd, int err_fd)
      : fds_{out_fd, err_fd}, watched_{::isatty(out_fd) == 1, ::isatty(err_fd) == 1} {}

  void glyph(std::uint8_t ch) override {
    const Utf8Glyph& u = cp437_utf8(ch);
    std::memcpy(pending_ + len_, u.bytes, static_cast<std::size_t>(u.len));
    len_ += static_cast<std::size_t>(u.len);
    if (len_ >= kFlushAt) flush();
  }

  void newline() override {
    pending_[len_++] = '\n';
    if (len_ >= kFlushAt) flush();
  }

  void scrolled(int, int, int, int) override {}

  void flush() override {
    if (len_ == 0) return;
    Stream& s = streams_[current_];
    write_all(fds_[current_], pending_, len_);
    s.written = true;
    s.last = pending_[len_ - 1];
    len_ = 0;
  }

  // A terminal shows each line as it comes; a file or a pipe gets the text in
  // pieces of kFlushAt bytes, and the rest at the next flush.
  void print_done() override {
    if (watched_[current_]) flush();
  }

  void bell(unsigned) override {}

  void begin_ending() override {
    // What came before stays on standard output, its last line finished now
    // rather than at exit, so that the report starts a line of its own where
    // both streams go to one place.
    flush();
    end_line(0);
    current_ = 1;
  }

  // Nobody watches an animation in a log.
  void pause(unsigned) override {}

  void shutdown() override {
    flush();
    end_line(0);
    end_line(1);
  }

 private:
  struct Stream {
    bool written = false;
    char last = '\n';
  };

  void end_line(int i) {
    Stream& s = streams_[i];
    if (s.written && s.last != '\n') {
      write_all(fds_[i], "\n", 1);
      s.last = '\n';
    }
  }

  // A reader that went away (a closed pipe) loses the text; the run goes on,
  // and the exit path judges whether that loss fails it (system.h). The bytes
  // go out as they are, whatever mode the C runtime gave the descriptor
  // (Windows would make each LF a CR LF).
  static void write_all(int fd, const char* text, std::size_t len) {
    std::size_t done = 0;
    while (done < len) {
      const long n = real_file_ops().write(fd, text + done, len - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (fd == 1) note_stdout_error(n < 0 ? errno : EIO);
        return;
      }
    }
  }

  int fds_[2];
  bool watched_[2];  // a terminal
  int current_ = 0;
  Stream streams_[2];
  char pending_[kPendingCap];
  std::size_t len_ = 0;
};

}  // namespace

std::unique_ptr<Presenter> make_plain_presenter(int out_fd, int err_fd) {
  return std::make_unique<PlainPresenter>(out_fd, err_fd);
}

Presenter& standby_plain_presenter() {
  // Built in static storage on first use and never destroyed, so that it
  // serves to the very end, past the destruction of the program's statics.
  alignas(PlainPresenter) static unsigned char storage[sizeof(PlainPresenter)];
  static Presenter* const p = new (storage) PlainPresenter(1, 2);
  return *p;
}

}  // namespace platform
