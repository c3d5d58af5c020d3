// The names of the directories the program looks into, kept between lookups.
//
// A DOS name with no exact match, and every directory search, needs the whole
// list of a directory's names. Reading it afresh each time makes a run that
// creates many files in one directory quadratic, so each listing is kept and
// checked on every use against a stat of the directory: device, inode, change
// and modification times to the nanosecond, size and link count. Any
// difference rebuilds it. Listings are keyed by device and inode, so every
// spelling of a directory shares one.
//
// The program's own changes to a directory's entries go into its listing in
// place, with the directory's new stat, when the listing was current right
// before the change; otherwise the listing is dropped. A change by another
// process within the same timestamp tick as the stat a listing holds is not
// seen (on kernels with fine-grained timestamps on demand, the stat taken at
// every check makes the next change get a distinct stamp).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/ascii.h"

namespace platform {

// The names of one directory, grouped by their ASCII upper-case form; each
// group holds the names as they stand on disk, in ascending byte order. "."
// and ".." are not in it.
using DirGroups = std::unordered_map<std::string, std::vector<std::string>>;

// ASCII upper case (ascii.h): the only folding DOS names get here.
inline char fold_char(char c) { return static_cast<char>(ascii_upper(ascii_byte(c))); }

// The ASCII upper-case form of a name: the key of its group.
std::string fold_name(const std::string& name);

// The listing of dir (a Linux path; "" is the current directory), current with
// the directory; nullptr when the directory cannot be read, errno saying why
// (platform::is_absence tells a directory that is not there from a failure).
const DirGroups* dir_listing(const std::string& dir);

// Whether the listing last checked by the path dir held name spelt exactly so.
// Nothing is looked at: the listing may be stale, so this is only a guess at
// which way a lookup will go, for a caller whose every way gives the same
// answer.
bool dir_hint_holds(const std::string& dir, const std::string& name);

// What the directory looked like when its listing was checked.
struct DirStamp {
  std::uint64_t dev = 0, ino = 0, nlink = 0;
  std::int64_t mtime_s = 0, mtime_ns = 0, ctime_s = 0, ctime_ns = 0, size = 0;
  bool operator==(const DirStamp&) const = default;
};

// One entry that the program is about to create, remove or rename, and the
// state of its directory's listing just before.
struct DirChange {
  std::string dir;       // the directory as resolved ("" is the current one)
  std::string name;      // the entry's name in it, as on disk or as it will be
  bool current = false;  // the listing matched the directory when checked
  DirStamp seen;         // what the directory was then (when current)
};

// The names of dir that equal name without regard to case, in byte order;
// nullptr when there is none (errno ENOENT) or the directory cannot be read
// (errno saying why). With change, also
// records in it the directory and the state of its listing as checked now (the
// caller names the entry). Listings and groups stay valid until the next call
// into this unit.
const std::vector<std::string>* dir_variants(const std::string& dir, const std::string& name,
                                             DirChange* change = nullptr);

// As dir_variants for a second name of the directory of checked (a change
// just looked up), in the listing as that lookup checked it: no new look at
// the directory, as long as the listing is still the one it found.
const std::vector<std::string>* dir_variants_as_checked(const DirChange& checked,
                                                        const std::string& name, DirChange* change);

// Checks the listing of the directory that holds the resolved path real, ahead
// of a change to that entry.
DirChange dir_change_of(const std::string& real);

// After the change was tried (ok: it was made): the entry was created (or
// opened for writing, which may create it), removed, or renamed from one
// entry to another. A listing that was current is updated in place; any other,
// and any after a failed change, is dropped.
void note_created(const DirChange& entry, bool ok);
void note_removed(const DirChange& entry, bool ok);
void note_renamed(const DirChange& from, const DirChange& to, bool ok);

// The run's own descriptor of the current directory (the run lock's), or -1
// for none. While one is set, a check of the current directory looks at it
// (fstat) instead of looking "." up again, at half the cost. Whoever sets one
// sets -1 again before it closes the descriptor; the current directory must
// not change meanwhile.
void check_current_dir_through(int fd);

// For tests: forgets every listing, and any descriptor set above.
void reset_dircache();

}  // namespace platform
