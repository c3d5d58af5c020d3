#include "platform/dos/cleanup.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/dos/fileseam.h"

namespace platform {

namespace {

// The longest system path a scratch name keeps.
constexpr std::size_t kMaxScratchPath = 4096;

// A file this run made and an ending must remove. Read by the handlers of
// the endings from outside (a signal handler, or on Windows another thread):
// fixed storage, and the path is only written while `armed` is clear and the
// endings are held off.
struct ScratchName {
  std::atomic<int> armed{0};
  char path[kMaxScratchPath] = {};
};

struct CleanupModule {
  // The rewrite's temporary file, and the junk link that holds the old
  // contents while the new file is put in place.
  ScratchName temp;
  ScratchName junk;
  std::atomic<void (*)()> hook{nullptr};
};

CleanupModule g;

// Copies a system path into a name without allocating, so that nothing can
// end the run between the file's creation and this.
bool arm(ScratchName& name, const char* real) {
  const std::size_t n = std::strlen(real);
  if (n >= sizeof name.path) return false;
  name.armed = 0;
  std::memcpy(name.path, real, n + 1);
  name.armed = 1;
  return true;
}

// Forgets a name that is this system path: the file under it is no longer
// ours.
void forget(ScratchName& name, const char* real) {
  if (name.armed && std::strcmp(name.path, real) == 0) name.armed = 0;
}

void remove_name(ScratchName& name) {
  // Once only, should the exit path and an ending from outside meet.
  if (name.armed.exchange(0) == 0) return;
  // Straight to the system, not through the seam: this is the last thing the
  // run does, and a failure here has no one left to be reported to.
  remove_at_ending(name.path);
}

// Runs op with the endings from outside held off, so that no handler sees a
// file made, moved or removed but not yet noted; errno as op left it.
template <typename Op>
int holding_end_signals(Op op) {
  hold_endings();
  const int rc = op();
  const int saved_errno = errno;
  release_endings();
  errno = saved_errno;
  return rc;
}

}  // namespace

int open_minding_scratch(const char* real, int flags, unsigned mode) {
  return holding_end_signals([&] {
    const int fd = file_ops().open(real, flags, mode);
    if (fd >= 0) arm(g.temp, real);
    return fd;
  });
}

int rename_minding_scratch(const char* from, const char* to) {
  return holding_end_signals([&] {
    const int rc = file_ops().rename(from, to);
    if (rc == 0) forget(g.temp, from);
    return rc;
  });
}

int link_minding_scratch(const char* from, const char* to) {
  return holding_end_signals([&] {
    const int rc = file_ops().link(from, to);
    if (rc == 0) arm(g.junk, to);
    return rc;
  });
}

int unlink_minding_scratch(const char* path) {
  if (!g.temp.armed && !g.junk.armed) return file_ops().unlink(path);
  return holding_end_signals([&] {
    const int rc = file_ops().unlink(path);
    if (rc == 0 || is_absence(errno)) {
      forget(g.temp, path);
      forget(g.junk, path);
    }
    return rc;
  });
}

void remove_scratch_file() {
  remove_name(g.temp);
  remove_name(g.junk);
}

void end_from_outside() {
  remove_scratch_file();
  void (*hook)() = g.hook;
  if (hook != nullptr) hook();
}

void set_end_signal_hook(void (*hook)()) { g.hook = hook; }

void reset_cleanup() {
  g.temp.armed = 0;
  g.junk.armed = 0;
  g.hook = nullptr;
}

}  // namespace platform
