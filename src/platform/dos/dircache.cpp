#include "platform/dos/dircache.h"

#include <algorithm>
#include <cerrno>

#include "platform/dos/fileseam.h"

namespace platform {

namespace {

// A run touches a handful of directories; the bound only keeps a long one over
// many directories from holding all their names.
constexpr std::size_t kMaxListings = 16;

struct Listing {
  DirStamp stamp;
  DirGroups groups;
  std::uint64_t last_use = 0;
  std::string path;  // the path it was last checked by (os_path)
};

struct DirCacheModule {
  std::vector<Listing> listings;
  std::uint64_t uses = 0;
  int current_fd = -1;  // see check_current_dir_through
};

DirCacheModule g;

const char* os_path(const std::string& dir) { return dir.empty() ? "." : dir.c_str(); }

DirStamp stamp_of(const FileStat& st) {
  DirStamp s;
  s.dev = st.dev;
  s.ino = st.ino;
  s.nlink = st.nlink;
  s.mtime_s = st.mtime_s;
  s.mtime_ns = st.mtime_ns;
  s.ctime_s = st.ctime_s;
  s.ctime_ns = st.ctime_ns;
  s.size = st.size;
  return s;
}

bool same_dir(const DirStamp& a, const DirStamp& b) { return a.dev == b.dev && a.ino == b.ino; }

// The stamp of the directory that path names now; false when it names none
// or cannot be looked at, errno saying which.
bool stamp_now(const std::string& dir, DirStamp* out) {
  FileStat st;
  const bool current = dir.empty() || dir == ".";
  const int rc = current && g.current_fd >= 0 ? file_ops().fstat(g.current_fd, &st)
                                              : file_ops().stat(os_path(dir), &st);
  if (rc != 0) return false;
  if (!st.is_dir()) {
    errno = ENOTDIR;
    return false;
  }
  *out = stamp_of(st);
  return true;
}

Listing* find(const DirStamp& s) {
  for (Listing& l : g.listings) {
    if (same_dir(l.stamp, s)) return &l;
  }
  return nullptr;
}

void drop(const Listing* l) {
  if (l == nullptr) return;
  g.listings.erase(g.listings.begin() + (l - g.listings.data()));
}

// Keeps a new listing in place of the old one of its directory, or of the one
// used longest ago when the table is full.
Listing* keep(Listing&& fresh) {
  Listing* slot = find(fresh.stamp);
  if (slot == nullptr && g.listings.size() < kMaxListings) {
    g.listings.push_back(Listing{});
    slot = &g.listings.back();
  } else if (slot == nullptr) {
    slot = &*std::min_element(
        g.listings.begin(), g.listings.end(),
        [](const Listing& a, const Listing& b) { return a.last_use < b.last_use; });
  }
  *slot = std::move(fresh);
  slot->last_use = ++g.uses;
  return slot;
}

// Reads the directory afresh. The stamp is taken from the open directory
// before its names are read, so a change during the read shows at the next
// check. A read that fails part way keeps nothing, and errno says why.
Listing* rebuild(const std::string& dir) {
  const FileOps& ops = file_ops();
  FileStat st;
  void* d = ops.opendir(os_path(dir), &st);
  if (d == nullptr) return nullptr;
  Listing fresh;
  fresh.stamp = stamp_of(st);
  fresh.path = os_path(dir);
  int err = 0;
  while (err == 0) {
    errno = 0;
    const char* e = ops.readdir(d);
    if (e == nullptr) {
      err = errno;
      break;
    }
    const std::string name = e;
    if (name == "." || name == "..") continue;
    fresh.groups[fold_name(name)].push_back(name);
  }
  // Nothing was changed through the stream, so a failed close loses nothing.
  ops.closedir(d);
  if (err != 0) {
    errno = err;
    return nullptr;
  }
  for (auto& [key, names] : fresh.groups) {
    if (names.size() > 1) std::sort(names.begin(), names.end());
  }
  return keep(std::move(fresh));
}

// The listing of dir when it is current, without reading the directory.
Listing* checked(const std::string& dir, DirStamp* now) {
  if (!stamp_now(dir, now)) return nullptr;
  Listing* l = find(*now);
  return l != nullptr && l->stamp == *now ? l : nullptr;
}

Listing* current_listing(const std::string& dir) {
  DirStamp now;
  if (!stamp_now(dir, &now)) return nullptr;
  Listing* l = find(now);
  if (l != nullptr && l->stamp == now) {
    l->last_use = ++g.uses;
    l->path = os_path(dir);
    return l;
  }
  return rebuild(dir);
}

// A name that is one entry of its directory (not "." or "..", no separator).
bool plain_entry(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void remove_name(Listing* l, const std::string& name) {
  const auto it = l->groups.find(fold_name(name));
  if (it == l->groups.end()) return;
  auto& names = it->second;
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
  if (names.empty()) l->groups.erase(it);
}

void add_name(Listing* l, const std::string& name) {
  auto& names = l->groups[fold_name(name)];
  const auto at = std::lower_bound(names.begin(), names.end(), name);
  if (at == names.end() || *at != name) names.insert(at, name);
}

// After a change to c's directory: edits its listing and gives it the
// directory's new stamp when the listing was current before and the change
// was made; otherwise drops every listing the change may have made stale.
void apply_change(const DirChange& c, bool ok, const std::string* removed,
                  const std::string* added) {
  DirStamp now;
  const bool exists = stamp_now(c.dir, &now);
  Listing* before = c.current ? find(c.seen) : nullptr;
  const bool in_place = ok && exists && before != nullptr && before->stamp == c.seen &&
                        same_dir(c.seen, now) && (removed == nullptr || plain_entry(*removed)) &&
                        (added == nullptr || plain_entry(*added));
  if (in_place) {
    if (removed != nullptr) remove_name(before, *removed);
    if (added != nullptr) add_name(before, *added);
    before->stamp = now;
    return;
  }
  drop(before);
  if (exists) drop(find(now));
}

void apply(const DirChange& c, bool ok, const std::string* removed, const std::string* added) {
  const int saved_errno = errno;  // the caller reports the change's own error
  apply_change(c, ok, removed, added);
  errno = saved_errno;
}

}  // namespace

std::string fold_name(const std::string& name) {
  std::string u = name;
  for (char& c : u) c = fold_char(c);
  return u;
}

bool dir_hint_holds(const std::string& dir, const std::string& name) {
  const Listing* latest = nullptr;
  for (const Listing& l : g.listings) {
    if (l.path == os_path(dir) && (latest == nullptr || l.last_use > latest->last_use)) latest = &l;
  }
  if (latest == nullptr) return false;
  const auto it = latest->groups.find(fold_name(name));
  return it != latest->groups.end() &&
         std::binary_search(it->second.begin(), it->second.end(), name);
}

const DirGroups* dir_listing(const std::string& dir) {
  const Listing* l = current_listing(dir);
  return l != nullptr ? &l->groups : nullptr;
}

const std::vector<std::string>* dir_variants(const std::string& dir, const std::string& name,
                                             DirChange* change) {
  const Listing* l = current_listing(dir);
  if (change != nullptr) {
    change->dir = dir;
    change->current = l != nullptr;
    if (l != nullptr) change->seen = l->stamp;
  }
  if (l == nullptr) return nullptr;
  const auto it = l->groups.find(fold_name(name));
  if (it != l->groups.end()) return &it->second;
  errno = ENOENT;
  return nullptr;
}

const std::vector<std::string>* dir_variants_as_checked(const DirChange& checked,
                                                        const std::string& name,
                                                        DirChange* change) {
  Listing* l = checked.current ? find(checked.seen) : nullptr;
  if (l == nullptr || !(l->stamp == checked.seen)) return dir_variants(checked.dir, name, change);
  l->last_use = ++g.uses;
  if (change != nullptr) *change = checked;
  const auto it = l->groups.find(fold_name(name));
  if (it != l->groups.end()) return &it->second;
  errno = ENOENT;
  return nullptr;
}

DirChange dir_change_of(const std::string& real) {
  DirChange c;
  const std::size_t cut = real.rfind('/');
  if (cut == std::string::npos) {
    c.name = real;
  } else {
    c.dir = cut == 0 ? "/" : real.substr(0, cut);
    c.name = real.substr(cut + 1);
  }
  DirStamp now;
  const Listing* l = checked(c.dir, &now);
  c.current = l != nullptr;
  if (l != nullptr) c.seen = l->stamp;
  return c;
}

void note_created(const DirChange& entry, bool ok) { apply(entry, ok, nullptr, &entry.name); }

void note_removed(const DirChange& entry, bool ok) { apply(entry, ok, &entry.name, nullptr); }

void note_renamed(const DirChange& from, const DirChange& to, bool ok) {
  if (from.current && to.current && same_dir(from.seen, to.seen)) {
    // One directory: both edits under the one new stamp. Two checks that saw
    // different states of it mean something else changed it in between.
    DirChange both = from;
    both.current = from.seen == to.seen;
    apply(both, ok, &from.name, &to.name);
    return;
  }
  apply(from, ok, &from.name, nullptr);
  apply(to, ok, nullptr, &to.name);
}

void check_current_dir_through(int fd) { g.current_fd = fd; }

void reset_dircache() { g = DirCacheModule{}; }

}  // namespace platform
