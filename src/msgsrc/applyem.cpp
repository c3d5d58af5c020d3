#include "msgsrc/applyem.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "failure/fatal.h"
#include "failure/filesearch.h"
#include "failure/spr.h"
#include "msgfile/langs.h"
#include "msgsrc/blockcopy.h"
#include "msgsrc/changes.h"
#include "msgsrc/optblock.h"
#include "msgsrc/optwrite.h"
#include "msgsrc/preview.h"
#include "msgsrc/sink.h"
#include "platform/dos/cleanup.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"
#include "platform/pc/system.h"
#include "util/runmode.h"
#include "util/warnings.h"

namespace msgsrc {

namespace {

constexpr int kTempNames = 100;
constexpr std::size_t kMaxRealPath = 4096;

// The directory part of a DOS path, separator included ("" for none).
std::string dir_part(const std::string& path) {
  return path.substr(0, platform::dos_name_offset(path.c_str()));
}

std::string base_part(const std::string& path) { return path.substr(dir_part(path).size()); }

// Where the rewrite works: the directory that holds the file itself (the
// target when path is a symbolic link, so the link stays and the file it
// points to is rewritten) and the file's own name in it.
struct Place {
  std::string dir;     // prefix for the temporary and junk names
  std::string target;  // the file that gets the new contents
};

Place find_place(const char* path) {
  const std::string given = path;
  char real[kMaxRealPath];
  if (!platform::dos_truename(path, real, sizeof real)) return {dir_part(given), given};
  const std::string realpath = real;
  // Keep the names in the form the caller gave them when the file really is in
  // the directory the caller named, so that messages show them that way.
  const std::string gdir = dir_part(given);
  char gdir_real[kMaxRealPath];
  std::string gdir_probe = gdir.empty() ? std::string(".") : gdir;
  if (gdir_probe.size() > 1 && platform::is_dos_sep(gdir_probe.back())) gdir_probe.pop_back();
  std::string realdir = dir_part(realpath);
  if (realdir.size() > 1 && platform::is_dos_sep(realdir.back())) realdir.pop_back();
  if (platform::dos_truename(gdir_probe.c_str(), gdir_real, sizeof gdir_real) &&
      realdir == gdir_real) {
    return {gdir, gdir + base_part(realpath)};
  }
  return {dir_part(realpath), realpath};
}

struct Rewrite {
  platform::DosFile* src = nullptr;
  platform::DosFile* dst = nullptr;
  std::string source;           // the name the caller gave, for messages
  std::string temp;             // the new file's name while it is written
  platform::FileIdentity read;  // the source as this batch read it
  Layout laid;                  // where the new file's blocks lie
  // Found with the first temporary name: a batch that leaves the file as it
  // is never needs it, and it costs a walk of the path.
  std::optional<Place> place;
};

const Place& place_of(Rewrite& rw) {
  if (!rw.place) rw.place = find_place(rw.source.c_str());
  return *rw.place;
}

// Programs that do not take the run lock may replace or edit the file at any
// time. Each batch must start from the file the one before put in place and
// end by replacing the file it read; anything else would drop another
// program's edit, or this run's earlier batches, without a word.
struct ApplyemModule {
  std::set<std::string> old_temps;  // said once each
  bool swapped = false;             // a batch put the file in place (or found it so)
  std::string source;               // the file the last swap of this run replaced
  platform::FileIdentity left;      // and what it left there
  Layout layout;                    // where that file's blocks lie
};

ApplyemModule g;

[[noreturn]] void changed_elsewhere(const std::string& name) {
  failure::fatal("APPLYEM: \"%s\" WAS CHANGED BY ANOTHER PROGRAM DURING THE RUN", name.c_str());
}

[[noreturn]] void cant_write(const std::string& name) {
  failure::fatal("APPLYEM: CAN'T WRITE \"%s\"", name.c_str());
}

// A temporary name in use that the clean-up at the start of the run did not
// remove is another program's (or was left before runs noted theirs): it
// stays, but one that has stood for a day is said, long before a hundred of
// them block every rewrite.
void note_old_temp(const std::string& name) {
  constexpr long long kDay = 24 * 60 * 60;
  platform::FileIdentity id;
  if (platform::dos_identity(name.c_str(), &id) != 0 || std::time(nullptr) - id.mtime_sec < kDay ||
      !g.old_temps.insert(name).second) {
    return;
  }
  util::warn(
      "'%s' (%lld bytes) is over a day old and no modcat run noted it: remove it once no "
      "program uses it",
      name.c_str(), id.size);
}

// Creates the first free temporary name of the directory, exclusively: a name
// that turns up between the test and the creation is left alone. The file
// created is the run's scratch file, removed by any ending before the swap.
void create_temp(Rewrite& rw) {
  const Place& place = place_of(rw);
  failure::FindRec probe;
  for (int n = 0; n < kTempNames; ++n) {
    const std::string name = place.dir + failure::spr("TEMP%04d", n) + ".$$$";
    if (failure::searchfirst(&probe, name.c_str(), 0)) {
      note_old_temp(name);
      continue;
    }
    if (util::run_mode().dry_run) {
      // The name a real run would take, for messages; the bytes go nowhere.
      if (platform::dos_exists(name.c_str())) continue;
      rw.dst = platform::dos_fcreate_unnamed();
      if (rw.dst == nullptr) cant_write(name);
      rw.temp = name;
      return;
    }
    rw.dst = platform::dos_fcreate_scratch(name.c_str(), place.target.c_str());
    if (rw.dst != nullptr) {
      rw.temp = name;
      return;
    }
    if (platform::dos_errno() != EEXIST && !platform::dos_exists(name.c_str())) cant_write(name);
  }
  failure::fatal("APPLYEM: CAN'T OPEN TEMP FILE");
}

// A batch starts from the file this run's last swap left, if there was one.
void check_start(Rewrite& rw) {
  if (platform::dos_fidentity(rw.src, &rw.read) != 0) cant_read(rw.source);
  if (g.swapped && g.source == rw.source && !(rw.read == g.left)) changed_elsewhere(rw.source);
}

// Just before the swap: the file is still the one the batch read. If not, the
// other program's edit stays and nothing of this batch goes in.
void check_unchanged(const Rewrite& rw) {
  const Place& place = *rw.place;
  platform::FileIdentity now;
  if (platform::dos_identity(place.target.c_str(), &now) == 0 && now == rw.read) return;
  platform::dos_remove(rw.temp.c_str());
  changed_elsewhere(rw.source);
}

// A file system without hard links (FAT, many network shares), or a kernel
// that refuses links to another user's file, says so with these.
bool links_unsupported(int err) { return err == EPERM || err == EOPNOTSUPP || err == ENOSYS; }

// Puts the complete new file in the old one's place without the name ever
// standing empty: the old contents keep the junk name until the atomic
// replace has succeeded. Where no link can be made, the atomic replace alone
// gives the same guarantee. The link is this run's to remove: any ending
// before the removal below takes it too.
void swap_in(const Rewrite& rw) {
  const Place& place = *rw.place;
  const std::string junk = place.dir + "junk$$$$" + ".jnk";
  platform::dos_remove(junk.c_str());
  bool linked = platform::dos_link_scratch(place.target.c_str(), junk.c_str()) == 0;
  if (!linked && !links_unsupported(platform::dos_errno())) cant_write(junk);
  if (platform::dos_replace(rw.temp.c_str(), place.target.c_str()) != 0) {
    if (linked) platform::dos_remove(junk.c_str());
    cant_write(place.target);
  }
  if (linked && platform::dos_remove(junk.c_str()) != 0) cant_write(junk);
  if (platform::dos_syncdir(place.target.c_str()) != 0) cant_write(place.target);
}

// The source is the file this run's last swap left (or found holding every
// byte of its rewrite), and the second reading of it is that file too: its
// blocks lie where that rewrite wrote them.
bool knows_layout(const Rewrite& rw, platform::DosFile* again) {
  platform::FileIdentity id;
  return g.swapped && g.source == rw.source && rw.read == g.left && g.layout.whole &&
         g.layout.size == rw.read.size && platform::dos_fidentity(again, &id) == 0 && id == rw.read;
}

platform::DosFile* make_temp(void* ctx, std::string* name) {
  auto* rw = static_cast<Rewrite*>(ctx);
  create_temp(*rw);
  *name = rw->temp;
  return rw->dst;
}

// Copies the source, the changes applied, into a new temporary file, made only
// when the new bytes would differ from the file's (a second reading of it: a
// stream opens nothing but a regular file, which can be read again); false
// when they would not, and nothing was made. A source that cannot be opened a
// second time is copied as it comes.
bool write_if_changed(Rewrite& rw) {
  NewFile nf;
  nf.old = platform::dos_fopen(rw.source.c_str(), "rb");
  nf.old_name = rw.source;
  nf.make = make_temp;
  nf.make_ctx = &rw;
  // Pieces are copied from the source, never held whole.
  BlockReader in(rw.src, rw.source.c_str(), cant_read, false);
  if (nf.old == nullptr) {
    create_temp(rw);
    BlockWriter out(file_sink(rw.dst, rw.temp), in);
    copy_parsed(in, out, &rw.laid);
    return true;
  }
  BlockWriter out(new_file_sink(&nf), in);
  if (knows_layout(rw, nf.old)) {
    // The layout becomes the new file's as it goes.
    rw.laid = std::move(g.layout);
    g.layout = Layout{};
    copy_kept(in, out, &rw.laid);
  } else {
    copy_parsed(in, out, &rw.laid);
  }
  const bool same = new_file_same(&nf);
  platform::dos_fclose(nf.old);
  return !same;
}

// The end of a dry rewrite that would change the file: the new bytes stay in
// their unnamed stream, the source for the next rewrite and for the final
// comparison.
void keep_preview(Rewrite& rw) {
  if (platform::dos_fflush(rw.dst) != 0) cant_write(rw.temp);
  if (rw.src != preview()) platform::dos_fclose(rw.src);
  set_preview(rw.dst);
  cnfrelease();
}

// The file already holds every byte of the rewrite: it stays as it is, and
// the next batch must find it so. A dry run needs no preview for it.
void keep_file(Rewrite& rw) {
  platform::dos_fclose(rw.src);
  g.swapped = true;
  g.left = rw.read;
  g.source = rw.source;
  g.layout = std::move(rw.laid);
  if (util::run_mode().dry_run) keep_file_as_preview();
  cnfrelease();
}

// A dry rewrite of the preview an earlier batch left: into a new one.
void rewrite_preview(Rewrite& rw) {
  if (platform::dos_fseek(rw.src, 0, 0) != 0) cant_read(rw.source);
  create_temp(rw);
  BlockReader in(rw.src, rw.source.c_str(), cant_read, false);
  copy_blocks(in, file_sink(rw.dst, rw.temp));
  keep_preview(rw);
}

// The file is rewritten where a symbolic link under its name points only when
// the link is the running user's or root's: a link another user planted must
// not make this run replace a file of the link's choosing.
void refuse_planted_link(const char* path) {
  std::string target;
  if (platform::dos_link_trusted(path, &target)) return;
  platform::queue_exit_line(std::string("modcat: ") + path + " is a symbolic link to '" + target +
                            "' made by another user: not followed");
  failure::fatal("APPLYEM: CAN'T OPEN \"%s\"", path);
}

}  // namespace

void cant_read(const std::string& path) {
  failure::fatal("APPLYEM: CAN'T READ \"%s\"", path.c_str());
}

void copy_blocks(BlockReader& in, Sink out) {
  BlockWriter writer(std::move(out), in);
  copy_parsed(in, writer, nullptr);
}

bool applyem(const char* path) {
  msgfile::loadlangs();

  Rewrite rw;
  rw.source = path;
  // A dry run reads what its last rewrite would have left in the file: the
  // file itself until a rewrite would change it, as a real run does.
  rw.src = util::run_mode().dry_run ? preview() : nullptr;
  if (rw.src != nullptr) {
    rewrite_preview(rw);
    return true;
  }
  refuse_planted_link(path);
  rw.src = platform::dos_fopen(path, "rb");
  if (rw.src == nullptr) {
    // Only a file that is not there may be passed over: any other failure
    // would drop the batch without a word.
    if (platform::dos_errno() != ENOENT) {
      util::say_refused(path);
      failure::fatal("APPLYEM: CAN'T OPEN \"%s\"", path);
    }
    // Gone since this run put it in place: removed by another program.
    if (g.swapped && g.source == path) changed_elsewhere(path);
    cnfrelease();
    return false;
  }
  check_start(rw);
  if (!write_if_changed(rw)) {
    keep_file(rw);
    return true;
  }
  if (util::run_mode().dry_run) {
    keep_preview(rw);
    return true;
  }
  if (platform::dos_fsync(rw.dst) != 0) cant_write(rw.temp);
  platform::DosFile* dst = rw.dst;
  rw.dst = nullptr;
  if (platform::dos_fclose(dst) != 0) cant_write(rw.temp);
  platform::dos_fclose(rw.src);

  check_unchanged(rw);
  swap_in(rw);
  g.swapped = platform::dos_identity(rw.place->target.c_str(), &g.left) == 0;
  g.source = rw.source;
  g.layout = std::move(rw.laid);
  cnfrelease();
  return true;
}

void reset_applyem() { g = ApplyemModule{}; }

}  // namespace msgsrc
