/*
 * Gives each fuzz input a scratch directory to run in and a clean program state afterwards.
 * LLVMFuzzerInitialize first rewrites the command line's paths against the starting directory,
 * then init_host fills the shared g with the paths and the /dev/null descriptor. After that, each
 * HostRun enters the host directory and its destructor resets the units, empties the scratch area
 * and goes back. The file helpers split in two: write_file and read_file go through the DOS layer,
 * while those using std::filesystem bypass it and must reset its directory cache when they add an
 * entry.
 */
#include "host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/run_testing.h"
#include "console/console_testing.h"
#include "console/explode.h"
#include "failure/fatal.h"
#include "failure/spr.h"
#include "msgfile/langs.h"
#include "msgfile/mcv.h"
#include "msgfile/tfscan.h"
#include "msgsrc/changes.h"
#include "msgsrc/optblock.h"
#include "msgsrc/preview.h"
#include "platform/dos/cleanup.h"
#include "platform/dos/dircache.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dossearch.h"
#include "platform/dos/fileseam.h"
#include "platform/pc/presenter.h"
#include "platform/pc/system.h"
#include "util/runmode.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

struct HostState {
  fs::path started;  // where the process was started
  fs::path scratch;  // holds the host directory and nothing else
  fs::path host;
  int null_fd = -1;
};

// Filled once by init_host and only read afterwards; a non-empty host path marks it as set up.
HostState g;

void remove_scratch() {
  std::error_code ec;
  if (!g.scratch.empty()) fs::remove_all(g.scratch, ec);
}

// Needs g.null_fd, so init_host opens /dev/null before its first call.
void fresh_display() {
  platform::set_presenter_for_tests(platform::make_plain_presenter(g.null_fd, g.null_fd));
}

// libFuzzer's flags whose value is a path.
bool is_path_flag(std::string_view flag) {
  static constexpr std::string_view kFlags[] = {
      "artifact_prefix",       "exact_artifact_path",  "dict",
      "merge_control_file",    "features_dir",         "stop_file",
      "load_coverage_summary", "save_coverage_summary"};
  return std::find(std::begin(kFlags), std::end(kFlags), flag) != std::end(kFlags);
}

// Resolves against the current directory, so it must run before a HostRun changes that. Started in
// /work, "words.txt" becomes "/work/words.txt"; empty and already absolute paths stay as they are.
std::string absolute(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::string(path);
  return (fs::current_path() / path).string();
}

}  // namespace

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Static because argv points into these strings and pointers after this function has returned.
  static std::vector<std::string> args;
  static std::vector<char*> ptrs;
  bool artifacts_placed = false;
  for (int i = 0; i < *argc; ++i) {
    std::string_view a = (*argv)[i];
    if (i == 0) {
      args.emplace_back(a);
    } else if (a.size() > 1 && a.front() == '-') {
      // For "-dict=a.txt" eq is 5 and flag is "dict". Without an equals sign the flag is all that
      // follows the dash, and the argument is passed on unchanged.
      const std::size_t eq = a.find('=');
      const std::string_view flag = a.substr(1, eq == a.npos ? a.npos : eq - 1);
      if (flag == "artifact_prefix" || flag == "exact_artifact_path") artifacts_placed = true;
      if (eq != a.npos && fuzz::is_path_flag(flag)) {
        args.push_back(std::string(a.substr(0, eq + 1)) + fuzz::absolute(a.substr(eq + 1)));
      } else {
        args.emplace_back(a);
      }
    } else {
      args.push_back(fuzz::absolute(a));
    }
  }
  if (!artifacts_placed) {
    args.push_back("-artifact_prefix=" + std::filesystem::current_path().string() + "/");
  }
  // Pointers are taken only once args is complete: a later push_back could move the strings and
  // leave them dangling.
  for (std::string& a : args) ptrs.push_back(a.data());
  // The closing null follows the argv convention and is not counted in argc.
  ptrs.push_back(nullptr);
  *argc = static_cast<int>(args.size());
  *argv = ptrs.data();
  fuzz::init_host();
  return 0;
}

namespace fuzz {

void init_host() {
  if (!g.host.empty()) return;
  std::string pattern = (fs::temp_directory_path() / "modcat-fuzz-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real path from here on.
  if (::mkdtemp(pattern.data()) == nullptr) oracle_failed("cannot make the scratch directory");
  g.started = fs::current_path();
  g.scratch = pattern;
  g.host = g.scratch / "host";
  fs::create_directory(g.host);
  std::atexit(remove_scratch);
  g.null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (g.null_fd < 0 || std::freopen("/dev/null", "r", stdin) == nullptr) {
    oracle_failed("cannot open /dev/null");
  }
  ::unsetenv("MCVPATH");
  ::unsetenv("MODCAT_SCREEN_DUMP");
  fresh_display();
}

namespace {

void reset_run() {
  app::testing_support::reset_run_units();
  fresh_display();
  ::unsetenv("MCVPATH");

  std::error_code ec;
  // Only the contents go: the host directory itself stays, being the current directory at this
  // point and needed by the next input.
  for (const auto& e : fs::directory_iterator(g.host, ec)) fs::remove_all(e.path(), ec);
  for (const auto& e : fs::directory_iterator(g.scratch, ec)) {
    if (e.path() != g.host) fs::remove_all(e.path(), ec);
  }
  // The removals above bypassed the DOS layer, so its cached listings would still name deleted
  // files.
  platform::reset_dircache();
}

}  // namespace

HostRun::HostRun() { fs::current_path(g.host); }

HostRun::~HostRun() {
  // Runs while the process is still in the host directory; only then does it go back.
  reset_run();
  fs::current_path(g.started);
}

void fresh_endings() {
  failure::reset_fatal();
  util::reset_run_mode();
  failure::set_recovery_point(true);
  // The crash box opens in one step: its animation is the same for every
  // input and would only cost time.
  console::set_explodeanim(0);
}

void write_file(const char* name, std::string_view bytes) {
  platform::DosFile* f = platform::dos_fopen(name, "wb");
  if (f == nullptr) oracle_failed(std::string("cannot create ") + name);
  const bool ok = platform::dos_fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first in the test, so the file is closed even after a short write.
  if (platform::dos_fclose(f) != 0 || !ok) oracle_failed(std::string("cannot write ") + name);
}

std::string read_file(const char* name) {
  platform::DosFile* f = platform::dos_fopen(name, "rb");
  if (f == nullptr) return "";
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = platform::dos_fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  platform::dos_fclose(f);
  return out;
}

void make_dir(const char* name) {
  fs::create_directory(g.host / name);
  // Made behind the DOS layer's back: its listings are read afresh.
  platform::reset_dircache();
}

void plant_link(const char* name, const char* outside, std::string_view bytes) {
  {
    std::ofstream out(g.scratch / outside, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // A relative target is resolved from the link's own directory, so "../name" in host leads to the
  // scratch directory. The block above has already closed the stream, so the bytes are in the
  // file.
  fs::create_symlink(fs::path("..") / outside, g.host / name);
  platform::reset_dircache();
}

std::string outside_file(const char* outside) {
  std::ifstream in(g.scratch / outside, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool is_link(const char* name) {
  std::error_code ec;
  return fs::is_symlink(g.host / name, ec);
}

std::vector<std::string> host_files(const char* subdir) {
  std::vector<std::string> names;
  std::error_code ec;
  const fs::path dir = subdir != nullptr ? g.host / subdir : g.host;
  // With the error code, a directory that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> outside_entries() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(g.scratch, ec)) {
    if (e.path() != g.host) names.push_back(e.path().filename());
  }
  return names;
}

void oracle_failed(const std::string& what) {
  std::fprintf(stderr, "\n==== ORACLE FAILED: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// An exhausted input yields 0, so a target can go on decoding without checking the length.
std::uint8_t Input::byte() {
  if (n_ == 0) return 0;
  --n_;
  return *p_++;
}

std::string_view Input::piece(std::size_t max) {
  // The braces evaluate left to right, so byte() has consumed the length byte before n_ is read.
  // With five bytes left, a length byte of 200 and max 12, the piece is the remaining 4 bytes.
  const std::size_t len = std::min<std::size_t>({byte(), max, n_});
  std::string_view s(reinterpret_cast<const char*>(p_), len);
  p_ += len;
  n_ -= len;
  return s;
}

std::string_view Input::rest() {
  // A view into the caller's buffer, not a copy: it is valid only as long as that buffer.
  std::string_view s(reinterpret_cast<const char*>(p_), n_);
  p_ += n_;
  n_ = 0;
  return s;
}

}  // namespace fuzz
