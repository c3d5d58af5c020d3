#include "platform/pc/system.h"

// The parts that differ between systems (start-up, the pause, entering a
// directory, the current directory) are in system_posix.cpp and system_win.cpp.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/cleanup.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/fileseam.h"
#include "platform/pc/cp437.h"
#include "platform/pc/display.h"
#include "platform/pc/video.h"

namespace platform {

namespace {

struct SystemModule {
  std::vector<std::string> exit_lines;
  char summary[kExitSummaryCap] = {};
  std::size_t summary_len = 0;
  bool stdout_product = false;
  int stdout_error = 0;  // the errno value of the first lost write
};

SystemModule g;

// Lines carry names taken from the directory, and a control byte in one must
// not reach the terminal as such: it is written as \xNN.
void write_exit_lines() {
  for (const std::string& line : g.exit_lines) {
    for (const char ch : line) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c == 0x7F) {
        std::fprintf(stderr, "\\x%02X", c);
      } else {
        std::fputc(c, stderr);
      }
    }
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

// The summary as one line of UTF-8 text, in a single write.
void write_summary() {
  if (g.summary_len == 0) return;
  // Each byte takes at most 4 bytes of output (\xNN, or a glyph of 3).
  char out[kExitSummaryCap * 4 + 1];
  std::size_t n = 0;
  for (std::size_t i = 0; i < g.summary_len; ++i) {
    const auto c = static_cast<unsigned char>(g.summary[i]);
    if (c == '\n') {
      out[n++] = ' ';
    } else if (c < 0x20 || c == 0x7F) {
      n += static_cast<std::size_t>(std::snprintf(out + n, 5, "\\x%02X", c));
    } else if (c >= 0x80) {
      const Utf8Glyph& u = cp437_utf8(c);
      std::memcpy(out + n, u.bytes, static_cast<std::size_t>(u.len));
      n += static_cast<std::size_t>(u.len);
    } else {
      out[n++] = static_cast<char>(c);
    }
  }
  out[n++] = '\n';
  std::fwrite(out, 1, n, stderr);
  std::fflush(stderr);
}

// Writes the colour video memory to the file MODCAT_SCREEN_DUMP names, a
// system path chosen by whoever runs the program; true when all of it
// landed. Not through the seam: tests that make file calls fail still get
// their dump.
bool write_screen_dump(const char* path) {
  const FileOps& ops = real_file_ops();
  const int fd = ops.open(path, kOpenWrite | kOpenCreate | kOpenTruncate, 0666);
  if (fd < 0) return false;
  const std::uint8_t* cells = color_memory();
  std::size_t done = 0;
  bool ok = true;
  while (done < kVideoBytes) {
    const long n = ops.write(fd, cells + done, kVideoBytes - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      ok = false;
      break;
    }
  }
  if (ops.close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

bool is_directory(const char* path) {
  FileStat st;
  return file_ops().stat(path, &st) == 0 && st.is_dir();
}

void queue_exit_line(std::string line) { g.exit_lines.push_back(std::move(line)); }

void set_exit_summary(const char* text, std::size_t len) {
  g.summary_len = len < kExitSummaryCap ? len : kExitSummaryCap;
  std::memcpy(g.summary, text, g.summary_len);
}

void reset_system() { g = SystemModule{}; }

void make_stdout_product() {
  ignore_closed_pipe();
  g.stdout_product = true;
}

void note_stdout_error(int error) {
  if (g.stdout_error == 0) g.stdout_error = error != 0 ? error : EIO;
}

void write_stdout(const char* text, std::size_t len) {
  if (std::fwrite(text, 1, len, stdout) != len) note_stdout_error(errno);
}

int finish_stdout(const char* program, int code) {
  if (std::fflush(stdout) != 0) note_stdout_error(errno);
  // A failure the stream kept to itself still has a reason to give.
  if (std::ferror(stdout) != 0) note_stdout_error(EIO);
  if (!g.stdout_product || g.stdout_error == 0) return code;
  std::fprintf(stderr, "%s: error: cannot write to standard output: %s\n", program,
               std::strerror(g.stdout_error));
  std::fflush(stderr);
  return code == 0 ? 1 : code;
}

void exit_program(int code) {
  // Before the streams are flushed: a scratch file left open by a failed
  // rewrite would otherwise take the rest of its buffer on a full disk.
  remove_scratch_file();
  dos_closeall();
  display_shutdown();
  // The dump first, so that a word about it does not follow the summary.
  const char* dump = std::getenv("MODCAT_SCREEN_DUMP");
  if (dump != nullptr && dump[0] != '\0' && !write_screen_dump(dump)) {
    std::fprintf(stderr, "modcat: cannot write the screen dump to '%s'\n", dump);
  }
  write_exit_lines();
  // Before the summary, which stays the last line of a fatal ending.
  code = finish_stdout("modcat", code);
  write_summary();
  std::exit(code);
}

}  // namespace platform
