// A dry run against a real run without fsync: three batches of twelve modules
// applied to a 200-module MODINFO.MSG of about 5 MB, once into the directory
// (temporary file, swap; the fsyncs made no-ops through the file seam) and
// once as a dry run (unnamed streams, then the comparison with the file).
// The dry run must cost no more than the real one.
//
// Usage: build/dryrun_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "msgfile/langs.h"
#include "msgsrc/applyem.h"
#include "msgsrc/changes.h"
#include "msgsrc/preview.h"
#include "platform/dos/fileseam.h"
#include "util/runmode.h"

namespace {

constexpr int kModules = 200;
constexpr int kBatches = 3;
constexpr int kBatchModules = 12;
constexpr std::size_t kHelpSize = 8 * 1024;

std::string help_text(int n, char kind) {
  std::string line = "help " + std::string(1, kind) + " of module " + std::to_string(n) +
                     ": braces {} tildes ~\r\n";
  std::string out;
  while (out.size() < kHelpSize) out += line;
  out.resize(kHelpSize);
  return out;
}

// The written form of a text: a tilde before '}' and '~' (the help texts hold
// no bare LF).
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '}' || c == '~') out += '~';
    out += c;
  }
  return out;
}

void write_file(const std::filesystem::path& p, const std::string& data) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

// A host directory as the current directory, left again at the end.
struct Host {
  std::filesystem::path dir, home;
  std::string source;
  Host() {
    home = std::filesystem::current_path();
    dir = std::filesystem::temp_directory_path() / "modcat-dryrun-bench";
    std::filesystem::create_directories(dir);
    for (int n = 1; n <= kModules; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "%03d", n);
      source += "\r\nNAM" + std::string(name) + " {Module " + std::to_string(n) + "} S 27\r\n\r\n";
      source += "\r\nMOD" + std::string(name) + " {M" + name + "} S 8\r\n\r\n";
      for (char kind : {'I', 'A', 'C'}) {
        source += "\r\nHLP" + std::string(name) + kind + " {" + escaped(help_text(n, kind)) +
                  "} T\r\n\r\n";
      }
    }
    write_file(dir / "NORVEX.CFG", "NLingo=1\r\nLNG=English/ANSI\r\n");
    std::filesystem::current_path(dir);
  }
  ~Host() {
    std::filesystem::current_path(home);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Puts the original source back, so every iteration starts alike: as a
  // new run, which knows nothing of the file an earlier one left (the rewrite
  // takes a file changed since its last batch for another program's edit).
  void restore() const {
    write_file(dir / "MODINFO.MSG", source);
    msgsrc::reset_applyem();
  }
};

Host& host() {
  static Host h;
  return h;
}

// Three batches, as the driver queues them: every help text of the batch's
// modules changes (a new edition), names and base names stay.
void run_batches() {
  int n = 1;
  for (int b = 0; b < kBatches; ++b) {
    for (int m = 0; m < kBatchModules; ++m, ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "%03d", n);
      msgsrc::setcnf(("NAM" + std::string(name)).c_str(), ("Module " + std::to_string(n)).c_str());
      msgsrc::setcnf(("MOD" + std::string(name)).c_str(), ("M" + std::string(name)).c_str());
      for (char kind : {'I', 'A', 'C'}) {
        msgsrc::setcnf(("HLP" + std::string(name) + kind).c_str(),
                       (help_text(n, kind) + "new edition\r\n").c_str());
      }
    }
    msgsrc::applyem("MODINFO.MSG");
  }
}

int no_fsync(int) { return 0; }

void BM_RealRunWithoutFsync(benchmark::State& state) {
  Host& h = host();
  platform::file_ops().fsync = no_fsync;
  for (auto _ : state) {
    state.PauseTiming();
    h.restore();
    state.ResumeTiming();
    run_batches();
  }
  platform::reset_file_ops();
  state.SetBytesProcessed(static_cast<long long>(state.iterations()) * kBatches *
                          static_cast<long long>(h.source.size()));
}
BENCHMARK(BM_RealRunWithoutFsync)->Unit(benchmark::kMillisecond);

void BM_DryRun(benchmark::State& state) {
  Host& h = host();
  h.restore();
  util::set_run_mode({.dry_run = true});
  for (auto _ : state) {
    run_batches();
    // The dry run's own last step: the comparison with the file.
    benchmark::DoNotOptimize(msgsrc::preview_matches("MODINFO.MSG"));
    state.PauseTiming();
    msgsrc::reset_preview();
    msgsrc::reset_applyem();
    state.ResumeTiming();
  }
  msgsrc::reset_preview();
  util::reset_run_mode();
  state.SetBytesProcessed(static_cast<long long>(state.iterations()) * kBatches *
                          static_cast<long long>(h.source.size()));
}
BENCHMARK(BM_DryRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
