// Start-up, the pause and entering a directory on POSIX.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/dos/cleanup.h"
#include "platform/pc/display.h"
#include "platform/pc/system.h"

namespace platform {

void ignore_closed_pipe() { ::signal(SIGPIPE, SIG_IGN); }

void startup(bool plain_display) {
  // A reader that closes the pipe must not kill the run half-way through
  // rewriting a file; the lost screen text is all it costs.
  ignore_closed_pipe();
  // A file-size limit makes the write fail, which ends the run through its
  // message and the crash log, instead of killing it with the file half made.
  ::signal(SIGXFSZ, SIG_IGN);
  install_end_signals();
  display_init(plain_display);
}

void pause_ms(unsigned milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

bool enter_directory(const char* dir, std::string* reason) {
  if (::chdir(dir) == 0) return true;
  *reason = std::strerror(errno);
  return false;
}

}  // namespace platform
