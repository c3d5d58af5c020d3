// Allocation failures on demand, for the out-of-memory sweep: linked only into
// the test program modcat_allocfail, never into modcat, so that neither the
// variables below nor the gate can reach a shipped binary.
//
//   MODCAT_ALLOC_FAIL=N    the Nth allocation of the run fails
//   MODCAT_ALLOC_FAIL=N+   the Nth and every later allocation fail
//   MODCAT_ALLOC_REPORT=F  at exit, F receives "<allocations> <refused>\n"
//
// The count takes every allocation from the moment main has readied the
// endings (failure::install_new_handler): the checked operations of memory.h and
// operator new (replaced here, as the language allows a program to do), which
// together are all of the program's heap use. A refused operator new behaves as the standard one
// does on an exhausted heap: the new-handler is called, and without one std::bad_alloc is thrown.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "failure/memory.h"

namespace {

struct AllocFailModule {
  unsigned long count = 0;
  unsigned long refused = 0;
  unsigned long fail_at = 0;  // 0: none
  bool fail_after = false;    // and every later one
  const char* report = nullptr;
};

AllocFailModule g;

bool refuse(std::size_t) {
  ++g.count;
  const bool no = g.fail_at != 0 && (g.count == g.fail_at || (g.fail_after && g.count > g.fail_at));
  if (no) ++g.refused;
  return no;
}

void write_report() {
  std::FILE* f = std::fopen(g.report, "w");
  if (f == nullptr) return;
  std::fprintf(f, "%lu %lu\n", g.count, g.refused);
  std::fclose(f);
}

// Runs before main: reads the settings and installs the gate.
const bool kInstalled = [] {
  if (const char* setting = std::getenv("MODCAT_ALLOC_FAIL")) {
    char* end = nullptr;
    g.fail_at = std::strtoul(setting, &end, 10);
    g.fail_after = end != nullptr && *end == '+';
  }
  g.report = std::getenv("MODCAT_ALLOC_REPORT");
  if (g.report != nullptr && g.report[0] != '\0') std::atexit(write_report);
  failure::set_alloc_gate(refuse);
  return true;
}();

void* refusable_new(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    void* p = failure::alloc_refused(size) ? nullptr : std::malloc(size);
    if (p != nullptr) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* refusable_new_nothrow(std::size_t size) noexcept {
  try {
    return refusable_new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return refusable_new(size); }
void* operator new[](std::size_t size) { return refusable_new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return refusable_new_nothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return refusable_new_nothrow(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
