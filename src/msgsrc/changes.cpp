#include "msgsrc/changes.h"

#include <cstdint>
#include <cstdlib>

#include "failure/fatal.h"
#include "failure/memory.h"
#include "util/strhelp.h"

namespace msgsrc {

namespace {

struct ChangesState {
  std::int16_t count = 0;
  char* names[kMaxChanges] = {};
  char* values[kMaxChanges] = {};  // values[i] is the new value of names[i]
  bool found[kMaxChanges] = {};    // findcnf has returned change i
  bool release_pending = false;    // the batch was applied; the next setcnf drops it
};

ChangesState g;

void release_all() {
  for (int i = 0; i < g.count; ++i) {
    std::free(g.names[i]);
    std::free(g.values[i]);
    g.names[i] = nullptr;
    g.values[i] = nullptr;
    g.found[i] = false;
  }
  g.count = 0;
}

int first_named(const char* name) {
  for (int i = 0; i < g.count; ++i) {
    if (util::equalci(g.names[i], name)) return i;
  }
  return -1;
}

}  // namespace

void setcnf(const char* name, const char* value) {
  if (g.release_pending) {
    g.release_pending = false;
    release_all();
  }
  if (g.count >= kMaxChanges) failure::fatal("SETCNF: TOO MANY CHANGES");
  g.names[g.count] = failure::dupstr(name);
  g.values[g.count] = failure::dupstr(value);
  ++g.count;
}

int findcnf(const char* name) {
  const int i = first_named(name);
  if (i >= 0) g.found[i] = true;
  return i;
}

bool cnffound(const char* name) {
  const int i = first_named(name);
  return i >= 0 && g.found[i];
}

const char* cnfvalue(int index) {
  return index >= 0 && index < g.count ? g.values[index] : nullptr;
}

int cnfcount() { return g.count; }

void cnfrelease() { g.release_pending = true; }

void reset_changes() {
  release_all();
  g.release_pending = false;
}

}  // namespace msgsrc
