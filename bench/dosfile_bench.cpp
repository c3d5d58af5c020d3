// The byte-at-a-time copy that the message-source rewrite does, through the
// DOS streams and, for comparison, through the C library's streams.
//
// Usage: build/dosfile_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/dos/dosfile.h"

namespace {

constexpr std::size_t kBytes = 5 * 1024 * 1024;

// The benchmarks share this one directory and source file, so the DOS streams and the C library's
// read identical bytes. Each copy overwrites dst.
struct Files {
  std::filesystem::path dir, src, dst;
  Files() {
    dir = std::filesystem::temp_directory_path() / "modcat-dosfile-bench";
    std::filesystem::create_directories(dir);
    src = dir / "SOURCE.MSG";
    dst = dir / "TEMP0000.$$$";
    std::string data;
    char line[80];
    // Lines are appended whole until the text reaches 5,242,880 bytes; the resize below cuts the
    // overshoot, so kBytes is exactly what one pass reads.
    for (unsigned i = 0; data.size() < kBytes; ++i) {
      const int n = std::snprintf(line, sizeof line, "OPT%03u {some help text, line %u~} S 27\r\n",
                                  i % 1000, i);
      data.append(line, static_cast<std::size_t>(n));
    }
    data.resize(kBytes);
    std::FILE* f = std::fopen(src.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Built on the first call, which each benchmark makes before its timed loop, and destroyed at
// normal exit.
Files& files() {
  static Files f;
  return f;
}

void BM_DosStreamsCopy(benchmark::State& state) {
  Files& f = files();
  const std::string src = f.src.string(), dst = f.dst.string();
  for (auto _ : state) {
    platform::DosFile* in = platform::dos_fopen(src.c_str(), "rb");
    platform::DosFile* out = platform::dos_fopen(dst.c_str(), "wb");
    // One call per byte in each direction, so the cost of a call weighs far more here than in a
    // block copy.
    for (int c; (c = platform::dos_fgetc(in)) != platform::kEof;) platform::dos_fputc(c, out);
    platform::dos_fclose(in);
    if (platform::dos_fclose(out) != 0) state.SkipWithError("write failed");
  }
  // Each byte counts once, though it is both read and written.
  state.SetBytesProcessed(static_cast<long long>(state.iterations()) * kBytes);
}
BENCHMARK(BM_DosStreamsCopy)->Unit(benchmark::kMillisecond);

void BM_DosStreamsTextRead(benchmark::State& state) {
  const std::string src = files().src.string();
  for (auto _ : state) {
    platform::DosFile* in = platform::dos_fopen(src.c_str(), "rt");
    long sum = 0;
    for (int c; (c = platform::dos_fgetc(in)) != platform::kEof;) sum += c;
    // Without a use of the sum the compiler could discard the additions.
    benchmark::DoNotOptimize(sum);
    platform::dos_fclose(in);
  }
  state.SetBytesProcessed(static_cast<long long>(state.iterations()) * kBytes);
}
BENCHMARK(BM_DosStreamsTextRead)->Unit(benchmark::kMillisecond);

// The baseline: same files, same loop shape, with opening and closing timed as well.
void BM_StdioCopy(benchmark::State& state) {
  Files& f = files();
  for (auto _ : state) {
    std::FILE* in = std::fopen(f.src.c_str(), "rb");
    std::FILE* out = std::fopen(f.dst.c_str(), "wb");
    for (int c; (c = std::getc(in)) != EOF;) std::putc(c, out);
    std::fclose(in);
    std::fclose(out);
  }
  state.SetBytesProcessed(static_cast<long long>(state.iterations()) * kBytes);
}
BENCHMARK(BM_StdioCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
