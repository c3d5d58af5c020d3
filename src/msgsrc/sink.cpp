#include "msgsrc/sink.h"

namespace msgsrc {

namespace {

bool put_file(void* ctx, const char* data, std::size_t n) {
  return platform::dos_fwrite(data, 1, n, static_cast<platform::DosFile*>(ctx)) == n;
}

}  // namespace

Sink file_sink(platform::DosFile* f, const std::string& name) { return Sink{put_file, f, name}; }

}  // namespace msgsrc
