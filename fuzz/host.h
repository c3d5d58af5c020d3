// What every fuzz target shares: a scratch host directory to run in, a fresh
// start of every unit of the program for each input, and the oracle's way of
// reporting a failure.
//
// The program's units keep their state for the run; a target runs many inputs
// in one process, so after each input every unit is put back as it was at the
// start of a run (what it owns released, so that LeakSanitizer sees a real
// leak as one). A fatal ending unwinds to the target through the recovery
// point (failure/fatal_testing.h) instead of ending the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "failure/fatal_testing.h"

namespace fuzz {

// Once per process, from LLVMFuzzerInitialize (host.cpp defines it for every
// target): makes the scratch directory (a "host" directory inside a directory
// of its own, under TMPDIR), sends the display to /dev/null and takes standard
// input away (a key wait returns at once). Since an input runs in the host
// directory, the paths on libFuzzer's command line are made absolute first, and
// crash inputs go where the command was started unless -artifact_prefix says
// otherwise.
void init_host();

// One input's stay in the host directory: entered on construction; on the way
// out every unit is put back to the start of a run (what it owns released, so
// that LeakSanitizer sees a real leak as one), the host directory is emptied,
// and the process is back where it was started (where libFuzzer writes).
class HostRun {
 public:
  HostRun();
  ~HostRun();
  HostRun(const HostRun&) = delete;
  HostRun& operator=(const HostRun&) = delete;
};

// A fresh fatal level with the recovery point set: the next ending is a first
// one again.
void fresh_endings();

// Runs f as a run of its own (fresh_endings first); false when it met a fatal
// ending, which resumed here. An ending within that ending still exits.
template <class F>
bool survives(F&& f) {
  fresh_endings();
  try {
    f();
    return true;
  } catch (const failure::FatalResume&) {
    return false;
  }
}

// Files of the host directory, through the program's own DOS file layer (so
// that its directory cache sees them). read_file gives "" for a missing file.
void write_file(const char* name, std::string_view bytes);
std::string read_file(const char* name);

// A directory in the host directory.
void make_dir(const char* name);

// A symbolic link in the host directory to a file outside it (in the scratch
// directory), which holds `bytes`; outside_file reads that file back.
void plant_link(const char* name, const char* outside, std::string_view bytes);
std::string outside_file(const char* outside);
bool is_link(const char* name);

// The names in the host directory (or in a directory of it), sorted; and
// every entry that exists outside it in the scratch directory (the oracle that
// nothing escapes).
std::vector<std::string> host_files(const char* subdir = nullptr);
std::vector<std::string> outside_entries();

// The oracle failed: says what, and aborts so that libFuzzer keeps the input.
[[noreturn]] void oracle_failed(const std::string& what);

// Reads the input from the front: a byte, a length-prefixed piece, the rest.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}
  std::uint8_t byte();
  std::string_view piece(std::size_t max);
  std::string_view rest();
  bool empty() const { return n_ == 0; }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
};

}  // namespace fuzz
