#include "msgsrc/changes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "failure/fatal.h"
#include "failure/memory.h"
#include "msgsrc/textgrammar.h"
#include "platform/dos/ascii.h"

namespace msgsrc {

namespace {

// The lookup's chains: 256 for the short names, by their hashed keys, and one
// for the longer names.
constexpr int kSlots = 257;

struct ChangesState {
  ChangesState() { std::fill(std::begin(heads), std::end(heads), -1); }

  std::int16_t count = 0;
  char* names[kMaxChanges] = {};
  // The new value of names[i] in written form: sizes[i] bytes from values[i] on
  // in the batch's store.
  std::size_t values[kMaxChanges] = {};
  std::size_t sizes[kMaxChanges] = {};
  bool found[kMaxChanges] = {};          // findcnf has returned change i
  std::uint64_t keys[kMaxChanges] = {};  // name_key of names[i]
  // The changes a lookup can return, in the order queued (a later one under
  // the same name never is), chained per slot_of their key: heads[slot] the
  // first, next[i] the one after change i; -1 ends a chain.
  std::int8_t heads[kSlots];
  std::int8_t next[kMaxChanges] = {};
  bool release_pending = false;  // the batch was applied; the next setcnf drops it
  // The values of the batch one after the other, each written straight into
  // it; its room stays from one batch to the next.
  std::unique_ptr<char[]> store;
  std::size_t used = 0;
  std::size_t room = 0;
};

ChangesState g;

void release_all() {
  for (int i = 0; i < g.count; ++i) {
    std::free(g.names[i]);
    g.names[i] = nullptr;
    g.found[i] = false;
  }
  g.count = 0;
  g.used = 0;
  std::fill(std::begin(g.heads), std::end(g.heads), -1);
}

// The key of every name of more than 8 characters: a word of capitals, which
// no key of a short name is.
constexpr std::uint64_t kLongName = 0x4141414141414141u;

// The eight bytes of a name of at most 8 characters (zeros after a shorter
// one) in lower case, as one word: the name's key, the zero bytes telling its
// length. Every block of a rewrite asks for its name, so most compares are one
// of words.
std::uint64_t key_of_word(const char* bytes) {
  std::uint64_t w;
  std::memcpy(&w, bytes, 8);
  return platform::ascii_lower8(w);
}

// The key of a name; kLongName for one of more than 8 characters.
std::uint64_t name_key(const char* name) {
  char bytes[8] = {};
  for (std::size_t n = 0; name[n] != '\0'; ++n) {
    if (n == 8) return kLongName;
    bytes[n] = name[n];
  }
  return key_of_word(bytes);
}

// The chain a key is looked for in: one of 256 for a short name, hashed.
int slot_of(std::uint64_t key) {
  return key == kLongName ? kSlots - 1 : static_cast<int>((key * 0x9E3779B97F4A7C15u) >> 56);
}

bool same_name(int i, std::uint64_t key, const char* name) {
  return key == kLongName ? platform::ascii_equalci(g.names[i], name) : g.keys[i] == key;
}

int first_named(std::uint64_t key, const char* name) {
  // Most blocks have no change: their chain is empty, or holds other names.
  for (int i = g.heads[slot_of(key)]; i >= 0; i = g.next[i]) {
    if (same_name(i, key, name)) return i;
  }
  return -1;
}

// Links change i, just queued, at the end of its chain, unless an earlier one
// has its name.
void link_change(int i) {
  std::int8_t* link = &g.heads[slot_of(g.keys[i])];
  for (; *link >= 0; link = &g.next[*link]) {
    if (same_name(*link, g.keys[i], g.names[i])) return;
  }
  *link = static_cast<std::int8_t>(i);
  g.next[i] = -1;
}

// Makes room for n more bytes in the store (a store there is, even for none).
void store_room(std::size_t n) {
  if (g.store != nullptr && g.room - g.used >= n) return;
  constexpr std::size_t kLeast = 4096;
  const std::size_t room = std::max({2 * g.room, g.used + n, kLeast});
  auto bigger = std::make_unique_for_overwrite<char[]>(room);
  if (g.used != 0) std::memcpy(bigger.get(), g.store.get(), g.used);
  g.store = std::move(bigger);
  g.room = room;
}

// Queues value in the form the rewrite writes it, so that its bytes are
// looked at once (a help text, a few KiB, is the usual value).
void keep_written(int i, const char* value) {
  const std::size_t n = std::strlen(value);
  store_room(2 * n);
  g.values[i] = g.used;
  g.sizes[i] = written_text(value, n, g.store.get() + g.used);
  g.used += g.sizes[i];
}

// The first change queued under the key, marked found.
int found_named(std::uint64_t key, const char* name) {
  const int i = first_named(key, name);
  if (i >= 0) g.found[i] = true;
  return i;
}

}  // namespace

void setcnf(const char* name, const char* value) {
  if (g.release_pending) {
    g.release_pending = false;
    release_all();
  }
  if (g.count >= kMaxChanges) failure::fatal("SETCNF: TOO MANY CHANGES");
  g.names[g.count] = failure::dupstr(name);
  keep_written(g.count, value);
  g.keys[g.count] = name_key(name);
  link_change(g.count);
  ++g.count;
}

int findcnf(const char* name) { return found_named(name_key(name), name); }

// Every block of a kept layout asks: the short key's chain alone, walked here.
int findcnf8(const char* name8) {
  const std::uint64_t key = key_of_word(name8);
  for (int i = g.heads[slot_of(key)]; i >= 0; i = g.next[i]) {
    if (g.keys[i] == key) {
      g.found[i] = true;
      return i;
    }
  }
  return -1;
}

bool cnffound(const char* name) {
  const int i = first_named(name_key(name), name);
  return i >= 0 && g.found[i];
}

const char* cnfwritten(int index, std::size_t* size) {
  if (index < 0 || index >= g.count) return nullptr;
  *size = g.sizes[index];
  return g.store.get() + g.values[index];
}

int cnfcount() { return g.count; }

void cnfrelease() { g.release_pending = true; }

void reset_changes() {
  release_all();
  g = ChangesState{};
}

}  // namespace msgsrc
