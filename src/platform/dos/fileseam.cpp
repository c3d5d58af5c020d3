#include "platform/dos/fileseam.h"

// The real calls are the backend's (fileseam_posix.cpp, fileseam_win.cpp).
namespace platform {

namespace {

struct FileSeamModule {
  FileOps ops = real_file_ops();
};

// Made at first use: the real table is another unit's, and a file may be
// opened before main.
FileSeamModule& module() {
  static FileSeamModule g;
  return g;
}

}  // namespace

FileOps& file_ops() { return module().ops; }

void reset_file_ops() { module() = FileSeamModule{}; }

}  // namespace platform
