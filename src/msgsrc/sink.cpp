#include "msgsrc/sink.h"

#include <algorithm>
#include <cstring>

#include "failure/fatal.h"

namespace msgsrc {

namespace {

bool put_file(void* ctx, const char* data, std::size_t n) {
  return platform::dos_fwrite(data, 1, n, static_cast<platform::DosFile*>(ctx)) == n;
}

long long copy_file(void* ctx, platform::DosFile* from, long long n) {
  return platform::dos_fcopy(from, static_cast<platform::DosFile*>(ctx), n);
}

[[noreturn]] void cant(const char* what, const std::string& name) {
  failure::fatal("APPLYEM: CAN'T %s \"%s\"", what, name.c_str());
}

// The file's next bytes, in place in its buffer; 0 at its end.
std::size_t peek_old(NewFile* nf, const unsigned char** p) {
  const std::size_t got = platform::dos_fpeekfill(nf->old, p);
  if (got == 0 && platform::dos_ferror(nf->old)) cant("READ", nf->old_name);
  return got;
}

// Takes as many of the n bytes as the file holds next, straight from its
// buffer; the count of them.
std::size_t take_same(NewFile* nf, const char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const unsigned char* p;
    const std::size_t k = std::min(peek_old(nf, &p), n - done);
    if (k == 0 || std::memcmp(p, data + done, k) != 0) break;
    platform::dos_fskip(nf->old, k);
    done += k;
  }
  nf->same += static_cast<long long>(done);
  return done;
}

// The bytes differ from the file's from here on: the new file gets the equal
// start, read again from the file; false when a write failed.
bool make_new(NewFile* nf) {
  nf->out = nf->make(nf->make_ctx, &nf->out_name);
  if (platform::dos_fseek(nf->old, 0, 0) != 0) cant("READ", nf->old_name);
  if (platform::dos_fcopy(nf->old, nf->out, nf->same) == nf->same) return true;
  if (platform::dos_ferror(nf->old) || platform::dos_feof(nf->old)) cant("READ", nf->old_name);
  return false;
}

bool put_new(void* ctx, const char* data, std::size_t n) {
  auto* nf = static_cast<NewFile*>(ctx);
  if (nf->out == nullptr) {
    // What agrees with the file is taken; from the first piece of the
    // file's buffer that differs on, the bytes go to the new file.
    const std::size_t same = take_same(nf, data, n);
    if (same == n) return true;
    if (!make_new(nf)) return false;
    data += same;
    n -= same;
  }
  return platform::dos_fwrite(data, 1, n, nf->out) == n;
}

long long copy_new(void* ctx, platform::DosFile* from, long long n) {
  auto* nf = static_cast<NewFile*>(ctx);
  if (nf->out != nullptr) return platform::dos_fcopy(from, nf->out, n);
  // Still the file's own bytes: passed over, not read.
  nf->same += n;
  if (platform::dos_fseek(nf->old, nf->same, 0) != 0) cant("READ", nf->old_name);
  return n;
}

}  // namespace

Sink file_sink(platform::DosFile* f, const std::string& name) {
  return Sink{put_file, f, name, copy_file};
}

const std::string& sink_name(const Sink& sink) {
  if (sink.put == put_new) return static_cast<const NewFile*>(sink.ctx)->out_name;
  return sink.name;
}

Sink new_file_sink(NewFile* nf) { return Sink{put_new, nf, nf->old_name, copy_new}; }

bool new_file_same(NewFile* nf) {
  if (nf->out != nullptr) return false;
  // Every byte was the file's; the file must also end here.
  const unsigned char* p;
  if (peek_old(nf, &p) == 0) return true;
  if (!make_new(nf)) cant("WRITE", nf->out_name);
  return false;
}

}  // namespace msgsrc
