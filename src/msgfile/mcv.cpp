#include "msgfile/mcv.h"

#include <cstdlib>
#include <cstring>

#include "failure/fatal.h"
#include "failure/memory.h"
#include "msgfile/langs.h"
#include "msgfile/mcvlayout.h"
#include "util/stdfmt.h"
#include "util/strhelp.h"
#include "util/warnings.h"

namespace msgfile {

namespace {

constexpr int kHistory = 10;
constexpr std::size_t kDirCap = 80;
constexpr std::size_t kWhereCap = 30;
constexpr int kLangNameCap = 16;

struct McvState {
  char* msgbuf = nullptr;
  std::uint16_t msgbsz = 0;
  MsgFile* curmcv = nullptr;
  MsgFile* history[kHistory] = {};
  bool dir_read = false;
  char mcvdir[kDirCap] = {};
  char where[kWhereCap] = {};
  int lastlang = 0;       // file language of the last text chosen
  long long lastpos = 0;  // where that text begins in the file
  bool cut = false;       // whether that text was cut to the buffer
  // The path of an open in progress: the record gets it only once the open
  // has succeeded, and an open that ended the run must not lose it.
  char* opening = nullptr;
};

McvState g;

// Reads count little-endian entries of width bytes into dst, converting them
// in place; true when all were read.
bool read_table(platform::DosFile* fp, void* dst, std::size_t width, std::size_t count) {
  if (platform::dos_fread(dst, width, count, fp) != count) return false;
  auto* bytes = static_cast<unsigned char*>(dst);
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char* p = bytes + i * width;
    if (width == 4) {
      const std::int32_t v = get_le32(p);
      std::memcpy(p, &v, 4);
    } else {
      const std::uint16_t v = get_le16(p);
      std::memcpy(p, &v, 2);
    }
  }
  return true;
}

// Whether the table of bytes bytes at off lies inside the data before the
// trailer.
bool table_fits(const MsgFile* mf, std::int32_t off, long long bytes) {
  return off >= 0 && off + bytes <= mf->datalen;
}

// Where in the file a fault of its contents lies, for the summary line.
failure::FaultPlace at_byte(const char* path, long long offset) {
  return failure::FaultPlace{path, 0, offset};
}

// A table that cannot be read: where it begins when that is in the file, else
// the field of the trailer that sends the reader outside.
failure::FaultPlace table_at(const MsgFile* mf, const char* path, std::int32_t off, int field) {
  return at_byte(path, off >= 0 && off < mf->datalen ? off : mf->datalen + field);
}

void read_mcvpath() {
  g.dir_read = true;
  g.mcvdir[0] = '\0';
  const char* env = platform::dos_getenv("MCVPATH");
  if (env == nullptr || env[0] == '\0') return;
  util::boundcpy(g.mcvdir, env, static_cast<int>(kDirCap) - 1);
  const std::size_t len = std::strlen(g.mcvdir);
  const char last = g.mcvdir[len - 1];
  if (last != '\\' && last != ':') std::strcat(g.mcvdir, "\\");
}

// The MCVPATH directory for a bare name; none for a name that carries its own
// drive or directory.
const char* dir_for(const char* name) {
  if (!g.dir_read) read_mcvpath();
  const bool own_place = (name[0] != '\0' && name[1] == ':') || std::strchr(name, '\\') != nullptr;
  return own_place ? "" : g.mcvdir;
}

// The path to open: the MCVPATH directory before a bare name. The result is
// the caller's to free.
char* full_path(const char* name) {
  const char* dir = dir_for(name);
  const std::size_t len = std::strlen(dir) + std::strlen(name);
  if (len > 0xFFFEu) failure::fatal("CANNOT FIND \"%s\"", name);
  char* path = static_cast<char*>(failure::getmem(static_cast<std::uint16_t>(len + 1)));
  std::strcpy(path, dir);
  std::strcat(path, name);
  return path;
}

void read_trailer(MsgFile* mf, const char* path) {
  platform::DosFile* fp = mf->fp;
  unsigned char t[kTrailerSize];
  if (platform::dos_fseek(fp, 0, 2) != 0) failure::fatal("CANNOT READ \"%s\" VARIABLES", path);
  const long long size = platform::dos_ftell(fp);
  if (size < kTrailerSize || platform::dos_fseek(fp, -kTrailerSize, 2) != 0 ||
      platform::dos_fread(t, 1, kTrailerSize, fp) != kTrailerSize) {
    failure::fatal_at(at_byte(path, size < kTrailerSize ? 0 : size - kTrailerSize),
                      "CANNOT READ \"%s\" VARIABLES", path);
  }
  mf->datalen = size - kTrailerSize;
  mf->langoff = get_le32(t + kTrailerLangOff);
  mf->lenoff = get_le32(t + kTrailerLenOff);
  mf->ptroff = get_le32(t + kTrailerPtrOff);
  mf->nlang = static_cast<std::int16_t>(get_le16(t + kTrailerNlang));
  mf->nmsgs = static_cast<std::int16_t>(get_le16(t + kTrailerNmsgs));
  // The tables below are sized from these counts.
  if (mf->nlang < 0 || mf->nmsgs < 0 || mf->nmsgs > kMaxMessages) {
    failure::fatal_at(at_byte(path, mf->datalen + kTrailerNlang),
                      "IMPOSSIBLE COUNTS (%d LANGUAGES, %d MESSAGES) IN \"%s\"", mf->nlang,
                      mf->nmsgs, path);
  }
  if (!table_fits(mf, mf->langoff, 0) || platform::dos_fseek(fp, mf->langoff, 0) != 0) {
    failure::fatal_at(at_byte(path, mf->datalen + kTrailerLangOff), "CANNOT READ \"%s\" VARIABLES",
                      path);
  }
}

// Which file language holds each configured language. The first file language
// can only stand for the first configured one, and no other can.
void map_languages(MsgFile* mf) {
  const std::size_t bytes = static_cast<std::size_t>(nlingo > 0 ? nlingo : 1) * 2;
  mf->lmap = static_cast<std::int16_t*>(failure::getzmem(static_cast<std::uint16_t>(bytes)));
  for (int i = 0; i < mf->nlang; ++i) {
    char lname[kLangNameCap];
    if (!fgetsz(lname, kLangNameCap, mf->fp)) {
      // A name too long is skipped whole, so the next one is read from its start.
      int c;
      do {
        c = platform::dos_fgetc(mf->fp);
      } while (c != '\0' && c != platform::kEof);
      continue;
    }
    const int d = findlang(lname);
    if (d != -1 && (d == 0) == (i == 0)) mf->lmap[d] = static_cast<std::int16_t>(i);
  }
}

void read_pointers(MsgFile* mf, const char* path) {
  const std::size_t count = static_cast<std::size_t>(mf->nmsgs) + 1;
  mf->ptrs = static_cast<std::int32_t*>(failure::getmem(static_cast<std::uint16_t>(count * 4)));
  if (!table_fits(mf, mf->ptroff, static_cast<long long>(count) * 4) ||
      platform::dos_fseek(mf->fp, mf->ptroff, 0) != 0 || !read_table(mf->fp, mf->ptrs, 4, count)) {
    failure::fatal_at(table_at(mf, path, mf->ptroff, kTrailerPtrOff),
                      "CANNOT READ \"%s\" POINTER ARRAY", path);
  }
}

void read_lengths(MsgFile* mf, const char* path) {
  const long count = static_cast<long>(mf->nlang) * mf->nmsgs;
  if (count > kMaxLengths) {
    failure::fatal_at(at_byte(path, mf->datalen + kTrailerNlang),
                      "TOO MANY LANGUAGES (%d) & MESSAGES (%d) IN \"%s\"", mf->nlang, mf->nmsgs,
                      path);
  }
  // A file without messages still gets a table, as no allocation may be empty.
  const std::size_t room = count > 0 ? static_cast<std::size_t>(count) : 1;
  mf->lens = static_cast<std::uint16_t*>(failure::getmem(static_cast<std::uint16_t>(room * 2)));
  if (!table_fits(mf, mf->lenoff, count * 2) || platform::dos_fseek(mf->fp, mf->lenoff, 0) != 0 ||
      !read_table(mf->fp, mf->lens, 2, static_cast<std::size_t>(count))) {
    failure::fatal_at(table_at(mf, path, mf->lenoff, kTrailerLenOff),
                      "CANNOT READ \"%s\" LENGTH TABLE", path);
  }
}

// Drops every reference to mf, so that nothing designates it once freed.
void forget(const MsgFile* mf) {
  if (g.curmcv == mf) g.curmcv = nullptr;
  for (MsgFile*& h : g.history) {
    if (h == mf) h = nullptr;
  }
}

void release(MsgFile* mf) {
  if (mf->fp != nullptr) platform::dos_fclose(mf->fp);
  std::free(mf->lmap);
  std::free(mf->ptrs);
  std::free(mf->lens);
  std::free(mf->name);
  *mf = MsgFile{};
  std::free(mf);
}

}  // namespace

void inimsg(std::uint16_t size) {
  if (size <= g.msgbsz) return;
  if (g.msgbuf == nullptr) {
    g.msgbuf = static_cast<char*>(failure::getmem(size));
  } else {
    g.msgbuf = static_cast<char*>(failure::resizemem(g.msgbuf, g.msgbsz, size));
  }
  g.msgbsz = size;
}

std::string mcvpath(const char* name) { return std::string(dir_for(name)) + name; }

MsgFile* mcvopen(const char* name) {
  std::free(g.opening);
  g.opening = full_path(name);
  char* path = g.opening;

  auto* mf = static_cast<MsgFile*>(failure::getzmem(sizeof(MsgFile)));
  mcvsetcur(mf);
  mf->fp = platform::dos_fopen(path, "rb");
  if (mf->fp == nullptr) {
    util::say_refused(path);
    failure::fatal("CANNOT FIND \"%s\"", path);
  }

  read_trailer(mf, path);
  if (langtab != nullptr) map_languages(mf);
  read_pointers(mf, path);
  if (mf->nlang > 1) read_lengths(mf, path);
  mf->name = path;
  g.opening = nullptr;
  return mf;
}

std::uint16_t mcvseek(int msgno) {
  if (g.msgbuf == nullptr) failure::fatal("INIMSG NOT CALLED");
  MsgFile* mf = g.curmcv;
  if (mf == nullptr || mf->name == nullptr) failure::fatal("NO COMPILED MESSAGE FILE IS OPEN");
  if (msgno < 0 || msgno >= mf->nmsgs) {
    // The count of messages in the trailer is what falls short.
    failure::fatal_at(at_byte(mf->name, mf->datalen + kTrailerNmsgs),
                      "MESSAGE NUMBER %d OUT OF RANGE IN %s", msgno, mf->name);
  }

  long long pos = mf->ptrs[msgno];
  int f = 0;
  unsigned len;
  const long row = static_cast<long>(msgno) * mf->nlang;
  if (mf->nlang <= 1) {
    len = (static_cast<std::uint32_t>(mf->ptrs[msgno + 1]) - static_cast<std::uint32_t>(pos)) &
          0xFFFFu;
  } else if (mf->lmap == nullptr) {
    len = mf->lens[row];
  } else {
    // A language the file lacks, or whose text is empty, gives way to its
    // fallbacks; the first language is taken whatever it holds.
    int lang = curlang;
    fallbeg(lang);
    for (;;) {
      f = mf->lmap[lang];
      len = mf->lens[row + f];
      if (lang == 0 || (f != 0 && len != 0)) break;
      lang = fallnext();
    }
    for (int i = 0; i < f; ++i) pos += mf->lens[row + i];
  }
  g.lastlang = f;
  g.lastpos = pos;

  if (pos < 0 || pos + len > mf->datalen) {
    // The message's entry in the pointer array points there.
    failure::fatal_at(at_byte(mf->name, mf->ptroff + 4LL * msgno),
                      "MESSAGE NUMBER %d (LANGUAGE %d) LIES OUTSIDE %s", msgno, f, mf->name);
  }
  if (platform::dos_fseek(mf->fp, pos, 0) != 0) {
    failure::fatal(
        "CANNOT SEEK MESSAGE NUMBER %d (LANGUAGE %d) IN %s\nHANDLE=%d FLAGS=%04x ERRNO=%d", msgno,
        f, mf->name, platform::dos_fhandle(mf->fp), platform::dos_fflags(mf->fp),
        platform::dos_errno());
  }
  g.cut = len > g.msgbsz;
  return static_cast<std::uint16_t>(g.cut ? g.msgbsz : len);
}

char* mcvtext(int msgno) {
  const std::uint16_t len = mcvseek(msgno);
  MsgFile* mf = g.curmcv;
  if (len == 0 || platform::dos_fread(g.msgbuf, len, 1, mf->fp) != 1) {
    failure::fatal_at(at_byte(mf->name, g.lastpos),
                      "CANNOT READ MESSAGE NUMBER %d (LANGUAGE %d) IN %s", msgno, g.lastlang,
                      mf->name);
  }
  if (g.cut) {
    if (g.msgbsz >= 2) g.msgbuf[g.msgbsz - 2] = '*';
    g.msgbuf[g.msgbsz - 1] = '\0';
  } else if (g.msgbuf[len - 1] != '\0') {
    // Callers take the text as a string; one without its end would run on.
    failure::fatal_at(at_byte(mf->name, g.lastpos + len - 1),
                      "MESSAGE NUMBER %d (LANGUAGE %d) HAS NO END IN %s", msgno, g.lastlang,
                      mf->name);
  }
  mf->lastmsg = static_cast<std::int16_t>(msgno);
  return g.msgbuf;
}

void mcvkeep(int msgno) {
  MsgFile* mf = g.curmcv;
  if (mf == nullptr || mf->name == nullptr) return;
  platform::dos_fkeep(mf->fp, msgno >= 0 && msgno < mf->nmsgs ? mf->ptrs[msgno] : -1);
}

failure::FaultPlace mcvplace() {
  const MsgFile* mf = g.curmcv;
  if (mf == nullptr || mf->name == nullptr) return failure::FaultPlace{};
  return at_byte(mf->name, g.lastpos);
}

void mcvclose(MsgFile* mf) {
  if (mf == nullptr || mf->name == nullptr) return;
  forget(mf);
  release(mf);
}

void mcvsetcur(MsgFile* mf) {
  for (int i = kHistory - 1; i > 0; --i) g.history[i] = g.history[i - 1];
  g.history[0] = mf;
  g.curmcv = mf;
  if (mf != nullptr) mf->lastmsg = -1;
}

void mcvprev() {
  for (int i = 0; i < kHistory - 1; ++i) g.history[i] = g.history[i + 1];
  g.curmcv = g.history[0];
}

const char* mcvwhere() {
  const MsgFile* mf = g.curmcv;
  if (mf != nullptr && mf->name != nullptr) {
    const auto packed = util::pack_fmt_args(mf->name, mf->lastmsg);
    util::vformat(g.where, sizeof g.where, "MSG:%s/%d", util::view_fmt_args(packed));
  } else {
    g.where[0] = '\0';
  }
  return g.where;
}

int fgetsz(char* buf, int capacity, platform::DosFile* fp) {
  if (capacity <= 0) return 0;
  for (int i = 0;;) {
    const int c = platform::dos_fgetc(fp);
    if (c == platform::kEof) {
      buf[i] = '\0';
      return 0;
    }
    buf[i++] = static_cast<char>(c);
    if (c == '\0') return 1;
    if (i == capacity) {
      buf[i - 1] = '\0';
      return 0;
    }
  }
}

std::size_t mcvtextsize(int msgno, int lang) {
  const MsgFile* mf = g.curmcv;
  if (mf == nullptr || mf->name == nullptr) failure::fatal("NO COMPILED MESSAGE FILE IS OPEN");
  if (msgno < 0 || msgno >= mf->nmsgs) {
    failure::fatal("MESSAGE NUMBER %d OUT OF RANGE IN %s", msgno, mf->name);
  }
  unsigned len = 0;
  if (mf->nlang <= 1) {
    if (lang == 0) {
      len = (static_cast<std::uint32_t>(mf->ptrs[msgno + 1]) -
             static_cast<std::uint32_t>(mf->ptrs[msgno])) &
            0xFFFFu;
    }
  } else if (lang >= 0 && lang < mf->nlang) {
    len = mf->lens[static_cast<long>(msgno) * mf->nlang + lang];
  }
  return len > 0 ? len - 1 : 0;
}

std::vector<std::string> mcvlangnames() {
  const MsgFile* mf = g.curmcv;
  if (mf == nullptr || mf->name == nullptr) failure::fatal("NO COMPILED MESSAGE FILE IS OPEN");
  std::vector<std::string> names;
  if (platform::dos_fseek(mf->fp, mf->langoff, 0) != 0) {
    failure::fatal("CANNOT READ \"%s\" VARIABLES", mf->name);
  }
  for (int i = 0; i < mf->nlang; ++i) {
    char lname[kLangNameCap];
    const int whole = fgetsz(lname, kLangNameCap, mf->fp);
    names.emplace_back(lname);
    if (whole) continue;
    // The rest of a name too long is skipped, so the next one is read from
    // its start; the block ends before the file does.
    int c = platform::dos_fgetc(mf->fp);
    while (c != '\0' && c != platform::kEof) c = platform::dos_fgetc(mf->fp);
    if (c == platform::kEof) break;
  }
  return names;
}

int mcvlang() { return g.lastlang; }

MsgFile* mcvcur() { return g.curmcv; }

void reset_mcv() {
  for (MsgFile* h : g.history) {
    if (h == nullptr) continue;
    forget(h);
    release(h);
  }
  if (g.curmcv != nullptr) release(g.curmcv);
  std::free(g.msgbuf);
  std::free(g.opening);
  g = McvState{};
}

}  // namespace msgfile
