#include "msgsrc/changes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "failure/fatal.h"
#include "failure/memory.h"
#include "platform/dos/ascii.h"

namespace msgsrc {

namespace {

struct ChangesState {
  std::int16_t count = 0;
  char* names[kMaxChanges] = {};
  char* values[kMaxChanges] = {};        // values[i] is the new value of names[i]
  bool found[kMaxChanges] = {};          // findcnf has returned change i
  std::uint64_t keys[kMaxChanges] = {};  // name_key of names[i]
  std::uint64_t short_keys[4] = {};      // a bit for each key_bit of a short name queued
  bool release_pending = false;          // the batch was applied; the next setcnf drops it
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
  std::fill(std::begin(g.short_keys), std::end(g.short_keys), 0);
}

constexpr std::uint64_t kLongName = ~std::uint64_t{0};

// A name of at most 8 characters in lower case, packed into one word (the
// zero bytes after it tell its length); kLongName for a longer one. Every block
// of a rewrite asks for its name, so most compares are one of words.
std::uint64_t name_key(const char* name) {
  std::uint64_t key = 0;
  for (unsigned n = 0; name[n] != '\0'; ++n) {
    if (n == 8) return kLongName;
    key |= static_cast<std::uint64_t>(platform::ascii_lower(platform::ascii_byte(name[n])))
           << (8 * n);
  }
  return key;
}

// One of 256 bits for a short name's key.
unsigned key_bit(std::uint64_t key) {
  return static_cast<unsigned>((key * 0x9E3779B97F4A7C15u) >> 56);
}

bool short_key_queued(std::uint64_t key) {
  const unsigned bit = key_bit(key);
  return ((g.short_keys[bit / 64] >> (bit % 64)) & 1) != 0;
}

int first_named(const char* name) {
  const std::uint64_t key = name_key(name);
  // Most blocks have no change: a name of at most 8 characters can only
  // equal another such, and most keys find their bit clear.
  if (key != kLongName && !short_key_queued(key)) return -1;
  for (int i = 0; i < g.count; ++i) {
    if (key == kLongName || g.keys[i] == kLongName ? platform::ascii_equalci(g.names[i], name)
                                                   : g.keys[i] == key) {
      return i;
    }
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
  g.keys[g.count] = name_key(name);
  if (g.keys[g.count] != kLongName) {
    const unsigned bit = key_bit(g.keys[g.count]);
    g.short_keys[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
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
