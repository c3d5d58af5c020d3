// Checked allocation over the C heap; every failure takes the out-of-memory
// ending, so callers never see a null block.
#include "failure/memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "failure/fatal.h"

namespace failure {
namespace {

// Room for what the C library itself may still need while the out-of-memory
// ending runs (the time zone, which a run loads only when it shows the time;
// the ending's own path needs no heap); below the size at which
// the heap maps blocks of their own, so that freeing it leaves the room to the
// heap rather than to the system.
constexpr std::size_t kReserveSize = 64 * 1024;

struct MemoryModule {
  void* reserve = nullptr;
  bool armed = false;  // install_new_handler has run: the gate counts
  AllocGate gate = nullptr;
};

MemoryModule g;

void* checked_alloc(std::size_t size) {
  void* p = size != 0 && !alloc_refused(size) ? std::malloc(size) : nullptr;
  if (p == nullptr) outofmem();
  return p;
}

}  // namespace

void* getmem(std::uint16_t size) { return checked_alloc(size); }

void* getzmem(std::uint16_t size) {
  void* p = getmem(size);
  std::memset(p, 0, size);
  return p;
}

// The size is taken in full: a text longer than a 16-bit count gets all the
// room it needs instead of a block cut short under its copy.
char* dupstr(const char* s) {
  const std::size_t size = std::strlen(s) + 1;
  char* p = static_cast<char*>(checked_alloc(size));
  std::memcpy(p, s, size);
  return p;
}

// The new block comes first, so the old one is intact if the heap runs out.
// An old block is always released, also when its size is given as 0 and
// nothing is copied: the caller hands it over to be replaced.
void* resizemem(void* old, std::uint16_t oldsize, std::uint16_t newsize) {
  void* p = getmem(newsize);
  if (old != nullptr) {
    const std::uint16_t keep = oldsize < newsize ? oldsize : newsize;
    if (keep != 0) std::memcpy(p, old, keep);
    std::free(old);
  }
  return p;
}

void install_new_handler() {
  if (g.reserve == nullptr) g.reserve = std::malloc(kReserveSize);
  std::set_new_handler(&outofmem);
  g.armed = true;
}

void release_reserve() {
  std::free(g.reserve);
  g.reserve = nullptr;
}

void set_alloc_gate(AllocGate gate) { g.gate = gate; }

bool alloc_refused(std::size_t size) { return g.armed && g.gate != nullptr && g.gate(size); }

}  // namespace failure
