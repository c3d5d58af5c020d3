/*
 * Exercises the DOS stream layer and the path and file-name calls beside it, against real files in
 * a temporary directory. Most tests put a file down, work on it through a stream, and then compare
 * the bytes on disk, so that what was buffered and what was really written are both checked. Where
 * the number of system calls or a failure matters, a test replaces an entry of the table that
 * file_ops() returns, and the replacement calls real_file_ops() when the real work is still
 * wanted. That table and the list of open streams outlive a test body, so the fixture resets both
 * afterwards. The split, merge and environment tests at the end touch no files and do without the
 * fixture.
 */
#include "platform/dos/dosfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/dos/fileseam.h"
#include "platform/dos/testing_env.h"
#include "platform/dos/testing_tempdir.h"

namespace platform {
namespace {

using testing_support::TempDirTest;

class DosFileTest : public TempDirTest {
 protected:
  // A failed ASSERT leaves a test early with its streams still open. reset_dosfile closes them
  // without flushing, before the base class does its own clean-up, and resetting the table keeps a
  // replaced operation from reaching the next test.
  void TearDown() override {
    reset_file_ops();
    reset_dosfile();
    TempDirTest::TearDown();
  }

  // Reads through dos_fgetc, so both the inline path and the refill are used. A failed open comes
  // back as a marker text, which then shows up in the caller's comparison.
  static std::string read_all(const char* path, const char* mode) {
    DosFile* f = dos_fopen(path, mode);
    if (f == nullptr) return "<cannot open>";
    std::string out;
    // c has to be an int: kEof is -1, and a data byte 0xFF held in a signed char would look the
    // same.
    for (int c; (c = dos_fgetc(f)) != kEof;) out += static_cast<char>(c);
    // dos_fgetc gives kEof for a read error as well, so the flag is what shows that the data
    // really ended.
    EXPECT_EQ(dos_feof(f), 1);
    EXPECT_EQ(dos_fclose(f), 0);
    return out;
  }

  // A binary file of several stream buffers, each byte unlike its neighbours.
  static std::string put_big(const char* name) {
    std::string raw;
    // 300000 bytes are four full buffers of 65536 and a rest of 37856. The pattern repeats after
    // 23 bytes, and 65536 leaves 9 when divided by 23, so data taken from the wrong buffer-load
    // does not match by chance.
    for (int i = 0; i < 300000; ++i) raw += static_cast<char>('a' + i % 23);
    put(name, raw);
    return raw;
  }

  // ASSERT macros need a function returning void, and they leave just this helper: the calling
  // test goes on after a failure here.
  static void write_all(const char* path, const char* mode, const std::string& text) {
    DosFile* f = dos_fopen(path, mode);
    ASSERT_NE(f, nullptr) << path;
    // In text mode too the value returned is that of the byte passed in; the CR put before a line
    // feed does not show in it.
    for (char c : text) ASSERT_EQ(dos_fputc(static_cast<unsigned char>(c), f), c & 0xFF);
    ASSERT_EQ(dos_fclose(f), 0);
  }
};

TEST_F(DosFileTest, TextReadDropsCarriageReturnsAndStopsAtCtrlZ) {
  // The literal is split after \x1A because a hex escape takes in as many hex digits as follow,
  // and the "af" of "after" would be read as part of it.
  put("a.txt",
      "one\r\ntwo\r\r\nlast\x1A"
      "after");
  EXPECT_EQ(read_all("a.txt", "rt"), "one\ntwo\nlast");
  EXPECT_EQ(read_all("a.txt", "r"), "one\ntwo\nlast");
  EXPECT_EQ(read_all("a.txt", "rb"),
            "one\r\ntwo\r\r\nlast\x1A"
            "after");
}

TEST_F(DosFileTest, TextReadAcrossBufferRefills) {
  // CR LF pairs straddle every buffer boundary; a run of CRs fills one whole
  // buffer, which must not read as the end of the file.
  std::string raw, want;
  for (int i = 0; i < 50000; ++i) {
    raw += "ab\r\n";
    want += "ab\n";
  }
  raw += std::string(kFileBufSize, '\r');
  raw += "tail";
  want += "tail";
  put("big.txt", raw);
  EXPECT_EQ(read_all("big.txt", "rt"), want);

  DosFile* f = dos_fopen("big.txt", "rb");
  ASSERT_NE(f, nullptr);
  // Ten bytes more than the file holds, so dos_fread has to stop at the end of the data and return
  // the smaller count.
  std::string block(raw.size() + 10, '\0');
  EXPECT_EQ(dos_fread(block.data(), 1, block.size(), f), raw.size());
  block.resize(raw.size());
  EXPECT_EQ(block, raw);
  EXPECT_EQ(dos_fclose(f), 0);
}

TEST_F(DosFileTest, TextAppendWritesCrLfAndCreatesTheFile) {
  write_all("CATASTRO.TXT", "at", "first\n");
  // The second open starts at the end of what the first one wrote. The final x has no line feed
  // and gets none at the close.
  write_all("CATASTRO.TXT", "at", "second\nx");
  EXPECT_EQ(get("CATASTRO.TXT"), "first\r\nsecond\r\nx");
  write_all("bin.dat", "wb", "a\nb");
  EXPECT_EQ(get("bin.dat"), "a\nb");
}

TEST_F(DosFileTest, TextAppendKeepsCrLfTogetherAtTheBufferEdge) {
  // After 65535 bytes one place is left. The first line feed needs two, 65535 + 2 > 65536, so the
  // buffer is flushed first and CR and LF both go into the emptied one.
  std::string text(kFileBufSize - 1, 'x');
  text += "\n\n";
  write_all("edge.txt", "at", text);
  EXPECT_EQ(get("edge.txt"), std::string(kFileBufSize - 1, 'x') + "\r\n\r\n");
}

TEST_F(DosFileTest, NamesResolveWithoutRegardToCase) {
  if (case_blind()) GTEST_SKIP() << "a file system blind to case holds no case twins";
  std::filesystem::create_directory("Sub");
  put("Sub/modinfo.msg", "lower");
  EXPECT_EQ(read_all("SUB\\MODINFO.MSG", "rb"), "lower");
  EXPECT_EQ(read_all("sub/Modinfo.Msg", "rb"), "lower");
  EXPECT_EQ(dos_exists("sub\\MODINFO.MSG"), 1);
  EXPECT_EQ(dos_exists("sub\\MODINFO.MCV"), 0);

  // "wb" truncates the case variant instead of creating a twin.
  write_all("SUB\\MODINFO.MSG", "wb", "new");
  EXPECT_EQ(get("Sub/modinfo.msg"), "new");
  EXPECT_FALSE(present("Sub/MODINFO.MSG"));

  // The exact name wins when both spellings exist.
  put("Sub/MODINFO.MSG", "upper");
  EXPECT_EQ(read_all("SUB\\MODINFO.MSG", "rb"), "upper");
  EXPECT_EQ(read_all("Sub/modinfo.msg", "rb"), "new");
}

TEST_F(DosFileTest, PathsThatNameNoFile) {
  put("here.txt", "x");
  std::filesystem::create_directory("dir");
  // The cases are a drive letter, with and without a directory, an empty path, a missing file, a
  // missing directory, and a directory where a file is wanted.
  for (const char* path :
       {"C:here.txt", "c:\\here.txt", "", "missing.txt", "nodir\\here.txt", "dir"}) {
    EXPECT_EQ(dos_fopen(path, "rb"), nullptr) << path;
    EXPECT_NE(dos_errno(), 0) << path;
  }
  // Creating obeys the same path rules as reading: neither a drive letter nor a missing directory
  // is made up for by "wb".
  EXPECT_EQ(dos_fopen("C:new.txt", "wb"), nullptr);
  EXPECT_EQ(dos_fopen("nodir\\new.txt", "wb"), nullptr);
  // The file exists, so it is the unknown mode alone that makes this open fail.
  EXPECT_EQ(dos_fopen("here.txt", "rq"), nullptr);
  EXPECT_EQ(dos_exists("C:here.txt"), 0);
}

TEST_F(DosFileTest, SeekAndTellAcrossMixedReadsAndWrites) {
  put("rw.dat", "0123456789");
  DosFile* f = dos_fopen("rw.dat", "r+b");
  ASSERT_NE(f, nullptr);
  // The first read loads all ten bytes, yet dos_ftell reports 2 further on, because it counts the
  // bytes handed out and not the descriptor's offset.
  EXPECT_EQ(dos_fgetc(f), '0');
  EXPECT_EQ(dos_fgetc(f), '1');
  EXPECT_EQ(dos_ftell(f), 2);
  // A write right after reads lands where the reading stopped.
  EXPECT_EQ(dos_fputc('X', f), 'X');
  // The X is still in the buffer here: the position is bufstart 2 plus one waiting byte.
  EXPECT_EQ(dos_ftell(f), 3);
  // A read right after a write sees the file with the write in it.
  EXPECT_EQ(dos_fgetc(f), '3');
  // Going back to the start lands inside no loaded piece, as the piece read after the write begins
  // at offset 3, so the file is read again.
  EXPECT_EQ(dos_fseek(f, 0, 0), 0);
  EXPECT_EQ(dos_fgetc(f), '0');
  EXPECT_EQ(dos_fseek(f, -1, 2), 0);
  EXPECT_EQ(dos_fputc('E', f), 'E');
  // The E waits in the write buffer at offset 9; the seek flushes it there before it moves.
  EXPECT_EQ(dos_fseek(f, 1, 0), 0);
  EXPECT_EQ(dos_fgetc(f), '1');
  EXPECT_EQ(dos_fgetc(f), 'X');
  // Reading has reached 3, so two more from the current position gives 5.
  EXPECT_EQ(dos_fseek(f, 2, 1), 0);
  EXPECT_EQ(dos_ftell(f), 5);
  EXPECT_EQ(dos_fgetc(f), '5');
  // From position 6 this would give -94, which is refused before the stream's state is touched.
  EXPECT_NE(dos_fseek(f, -100, 1), 0);
  // From the end to before the start too; the stream stays where it was.
  EXPECT_NE(dos_fseek(f, -100, 2), 0);
  EXPECT_EQ(dos_errno(), EINVAL);
  // The refused seek from the end left the loaded piece and its read position alone, so the next
  // byte still comes from there.
  EXPECT_EQ(dos_fgetc(f), '6');
  EXPECT_EQ(dos_fseek(f, 0, 2), 0);
  EXPECT_EQ(dos_fgetc(f), kEof);
  EXPECT_EQ(dos_feof(f), 1);
  // A successful seek clears the end-of-file flag that the read before it set.
  EXPECT_EQ(dos_fseek(f, 9, 0), 0);
  EXPECT_EQ(dos_feof(f), 0);
  EXPECT_EQ(dos_fgetc(f), 'E');
  EXPECT_EQ(dos_fclose(f), 0);
  EXPECT_EQ(get("rw.dat"), "01X345678E");
}

TEST_F(DosFileTest, SeeksBackAndForthInALargeBinaryFile) {
  const std::string raw = put_big("big.dat");
  DosFile* f = dos_fopen("big.dat", "rb");
  ASSERT_NE(f, nullptr);
  // The order mixes both ways to seek. After 5 the buffer holds 5 to 65540, so 65535 and 65536 are
  // served from it. The last byte, 299999, needs a refill that brings one byte, and 131071 lies
  // just before the piece loaded for 131072, so it is read anew.
  for (long long pos : {200000LL, 5LL, 65535LL, 65536LL, 299999LL, 131072LL, 131071LL}) {
    ASSERT_EQ(dos_fseek(f, pos, 0), 0);
    EXPECT_EQ(dos_ftell(f), pos);
    EXPECT_EQ(dos_fgetc(f), static_cast<unsigned char>(raw[pos])) << pos;
    EXPECT_EQ(dos_ftell(f), pos + 1);
  }
  EXPECT_EQ(dos_fclose(f), 0);
}

namespace reads {
// Kept outside the function because the replacement has no state of its own; a test sets it to 0
// right before the part it measures.
int count = 0;
long counting_read(int fd, void* buf, std::size_t n) {
  ++count;
  return real_file_ops().read(fd, buf, n);
}
}  // namespace reads

TEST_F(DosFileTest, KeptBytesSurviveARefill) {
  const std::string raw = put_big("big.dat");
  DosFile* f = dos_fopen("big.dat", "rb");
  ASSERT_NE(f, nullptr);
  file_ops().read = reads::counting_read;
  // Reading on from a mark near the end of the loaded piece, then back to the
  // mark: one read for the refill, none for the way back.
  const auto from = static_cast<long long>(kFileBufSize) - 1000;
  // Reading 64536 bytes uses up all but the last 1000 of the first buffer-load, so the mark stands
  // at the read position.
  std::string got(static_cast<std::size_t>(from), '\0');
  ASSERT_EQ(dos_fread(got.data(), 1, got.size(), f), got.size());
  dos_fkeep(f, from);
  reads::count = 0;
  got.assign(3000, '\0');
  // 1000 bytes come from the buffer. The refill then moves those 1000 to the front, which makes
  // bufstart 64536, and reads the next piece behind them.
  ASSERT_EQ(dos_fread(got.data(), 1, got.size(), f), got.size());
  EXPECT_EQ(got, raw.substr(static_cast<std::size_t>(from), 3000));
  // The mark is now offset 0 of the buffer, so the seek just sets the read position and the count
  // stays at 1.
  ASSERT_EQ(dos_fseek(f, from, 0), 0);
  EXPECT_EQ(dos_fgetc(f), static_cast<unsigned char>(raw[from]));
  EXPECT_EQ(dos_ftell(f), from + 1);
  EXPECT_EQ(reads::count, 1);
  // A seek a little past the mark, away from the loaded piece: its refill
  // brings the mark along. And past the end of the file, nothing is there.
  for (const long long mark : {200000LL, static_cast<long long>(raw.size()) - 10}) {
    dos_fkeep(f, mark);
    reads::count = 0;
    // The target is outside the loaded piece, so the seek drops the buffer and notes the mark as
    // the lead. For 200000 the refill reads from 200000 on and hands out from index 100.
    ASSERT_EQ(dos_fseek(f, mark + 100, 0), 0);
    EXPECT_EQ(dos_ftell(f), mark + 100);
    const bool inside = mark + 100 < static_cast<long long>(raw.size());
    // The second mark is 299990 and the target 300090. The refill from the mark brings 10 bytes,
    // fewer than the lead of 100, so it counts as the end of the file and not as data.
    EXPECT_EQ(dos_fgetc(f), inside ? static_cast<unsigned char>(raw[mark + 100]) : kEof);
    EXPECT_EQ(dos_ftell(f), mark + (inside ? 101 : 100));
    ASSERT_EQ(dos_fseek(f, mark, 0), 0);
    EXPECT_EQ(dos_fgetc(f), static_cast<unsigned char>(raw[mark]));
    // Past the end the refill leaves nothing in the buffer, so going back to the mark costs a
    // second read.
    EXPECT_EQ(reads::count, inside ? 1 : 2);
  }
  // Too much to keep: the bytes are read again, and still right.
  dos_fkeep(f, 0);
  // The mark at 0 is 250000 bytes back, more than the half buffer of 32768, so the refill starts
  // at the target itself.
  ASSERT_EQ(dos_fseek(f, 250000, 0), 0);
  EXPECT_EQ(dos_fgetc(f), static_cast<unsigned char>(raw[250000]));
  ASSERT_EQ(dos_fseek(f, 7, 0), 0);
  EXPECT_EQ(dos_fgetc(f), static_cast<unsigned char>(raw[7]));
  EXPECT_EQ(dos_fclose(f), 0);
}

TEST_F(DosFileTest, TextTellCountsTheDroppedCarriageReturns) {
  put("t.txt", "ab\r\ncd\r\n\x1Azz");
  DosFile* f = dos_fopen("t.txt", "rt");
  ASSERT_NE(f, nullptr);
  std::string seen;
  long long after_newline = -1;
  for (int c; (c = dos_fgetc(f)) != kEof;) {
    seen += static_cast<char>(c);
    // After "ab" and LF three bytes were handed out, and one CR was dropped before that point: 3 +
    // 1 gives file offset 4.
    if (seen == "ab\n") after_newline = dos_ftell(f);
  }
  EXPECT_EQ(seen, "ab\ncd\n");
  EXPECT_EQ(after_newline, 4);
  // Six bytes handed out and two CRs dropped make 8. The Ctrl-Z itself is not counted as consumed.
  EXPECT_EQ(dos_ftell(f), 8);  // at the Ctrl-Z
  // A text stream drops its buffer on a seek, and with it the note that a Ctrl-Z was met, so
  // reading can go on from here.
  ASSERT_EQ(dos_fseek(f, after_newline, 0), 0);
  EXPECT_EQ(dos_fgetc(f), 'c');
  EXPECT_EQ(dos_fclose(f), 0);
}

TEST_F(DosFileTest, BlockAndStringWrites) {
  DosFile* f = dos_fopen("blk.dat", "wb");
  ASSERT_NE(f, nullptr);
  const std::string big(kFileBufSize * 2 + 17, 'q');
  // Two full buffers are written out on the way and 17 bytes stay waiting; a full buffer is
  // flushed when the next byte needs room, not when it fills.
  EXPECT_EQ(dos_fwrite(big.data(), 1, big.size(), f), big.size());
  EXPECT_EQ(dos_fputs("end\n", f), 0);
  const std::uint32_t words[2] = {1, 2};
  EXPECT_EQ(dos_fwrite(words, 4, 2, f), 2u);
  EXPECT_EQ(dos_ftell(f), static_cast<long long>(big.size() + 4 + 8));
  EXPECT_EQ(dos_fclose(f), 0);
  EXPECT_EQ(get("blk.dat").substr(0, big.size() + 4), big + "end\n");

  f = dos_fopen("blk.dat", "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(dos_fseek(f, -8, 2), 0);
  std::uint32_t back[3] = {};
  // Twelve bytes are asked for and eight are left. The result counts whole items, 8 / 4 = 2.
  EXPECT_EQ(dos_fread(back, 4, 3, f), 2u);
  EXPECT_EQ(back[0], 1u);
  EXPECT_EQ(back[1], 2u);
  EXPECT_EQ(dos_fclose(f), 0);
}

TEST_F(DosFileTest, WrongDirectionIsAnError) {
  put("ro.txt", "abc");
  DosFile* f = dos_fopen("ro.txt", "rb");
  ASSERT_NE(f, nullptr);
  // A stream not opened for writing has no fast-path room, so the inline call falls through to the
  // slow path, which refuses it and sets the error flag.
  EXPECT_EQ(dos_fputc('x', f), kEof);
  EXPECT_EQ(dos_ferror(f), 1);
  EXPECT_NE(dos_fflags(f) & kFlagErr, 0u);
  dos_fclose(f);
  f = dos_fopen("wo.txt", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos_fgetc(f), kEof);
  EXPECT_EQ(dos_fflags(f) & (kFlagRead | kFlagWrite | kFlagBin), kFlagWrite | kFlagBin);
  dos_fclose(f);
  EXPECT_EQ(get("ro.txt"), "abc");
}

#ifndef _WIN32  // POSIX permission bits
TEST_F(DosFileTest, ExclusiveCreateRefusesAnyCaseVariantAndCopiesPermissions) {
  put("model.msg", "m");
  ::chmod("model.msg", 0640);
  put("temp0000.$$$", "taken");
  // No entry is spelt like this in capitals; the lower-case one is enough to count as taken.
  EXPECT_EQ(dos_fcreate_excl("TEMP0000.$$$", "MODEL.MSG"), nullptr);
  EXPECT_EQ(dos_errno(), EEXIST);
  EXPECT_EQ(get("temp0000.$$$"), "taken");

  DosFile* f = dos_fcreate_excl("TEMP0001.$$$", "MODEL.MSG");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos_fputs("fresh", f), 0);
  EXPECT_EQ(dos_fclose(f), 0);
  EXPECT_EQ(get("TEMP0001.$$$"), "fresh");
  struct stat st;
  ASSERT_EQ(::stat("TEMP0001.$$$", &st), 0);
  // The mask removes the file type and leaves the permission bits, which must equal those of the
  // model.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}
#endif

TEST_F(DosFileTest, AnUnnamedStreamReadsBackWhatWasWrittenAndLeavesNoEntry) {
  DosFile* f = dos_fcreate_unnamed();
  ASSERT_NE(f, nullptr);
  // One and a half buffers, so part of the data has reached the file and part is still waiting
  // when the seek below flushes it.
  const std::string data(3 * kFileBufSize / 2, 'x');
  ASSERT_EQ(dos_fwrite(data.data(), 1, data.size(), f), data.size());
  ASSERT_EQ(dos_fputc('\n', f), '\n');  // binary: no CR added
  ASSERT_EQ(dos_fseek(f, 0, 0), 0);
  std::string back(data.size() + 2, '\0');
  EXPECT_EQ(dos_fread(back.data(), 1, back.size(), f), data.size() + 1);
  EXPECT_EQ(back.substr(0, data.size() + 1), data + "\n");
  EXPECT_EQ(dos_fclose(f), 0);
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

TEST_F(DosFileTest, RenameRemoveReplaceLink) {
  if (case_blind()) GTEST_SKIP() << "a file system blind to case holds no case twins";
  put("a.msg", "A");
  put("b.msg", "B");
  EXPECT_NE(dos_rename("A.MSG", "B.MSG"), 0);  // DOS never renames over a file
  EXPECT_EQ(dos_errno(), EEXIST);
  EXPECT_EQ(dos_rename("A.MSG", "JUNK.JNK"), 0);
  EXPECT_EQ(get("JUNK.JNK"), "A");
  EXPECT_FALSE(present("a.msg"));
  // The source has already been renamed away, so this fails for want of a file.
  EXPECT_NE(dos_rename("A.MSG", "C.MSG"), 0);

  EXPECT_EQ(dos_replace("junk.jnk", "B.MSG"), 0);
  // The new contents stand under the spelling that was already in the directory, and no entry in
  // capitals appears.
  EXPECT_EQ(get("b.msg"), "A");
  EXPECT_FALSE(present("B.MSG"));
  EXPECT_FALSE(present("JUNK.JNK"));

  EXPECT_EQ(dos_link("B.MSG", "TWIN.MSG"), 0);
  EXPECT_EQ(get("TWIN.MSG"), "A");
  // The new name is taken in another case, so a link is refused just as a rename is.
  EXPECT_NE(dos_link("B.MSG", "twin.msg"), 0);

  EXPECT_EQ(dos_remove("Twin.Msg"), 0);
  EXPECT_FALSE(present("TWIN.MSG"));
  EXPECT_NE(dos_remove("TWIN.MSG"), 0);
  EXPECT_NE(dos_remove("C:B.MSG"), 0);
  // The path is that of a file; what gets synced is the directory holding it.
  EXPECT_EQ(dos_syncdir("B.MSG"), 0);
  EXPECT_NE(dos_syncdir("NODIR\\B.MSG"), 0);
}

#ifndef _WIN32  // POSIX permission bits and symbolic links
TEST_F(DosFileTest, SameFileComparesFilesNotNames) {
  put("IN.MSG", "source");
  put("OTHER.MSG", "other");
  std::filesystem::create_directory("sub");
  ASSERT_EQ(::link("IN.MSG", "hard.lnk"), 0);
  ASSERT_EQ(::symlink("IN.MSG", "soft.lnk"), 0);
  // A hard link shares the inode and a symbolic link is followed, so both count as the same file.
  // A name that does not exist, like IN.MCV, gives 0, and a missing first file gives 0 even when
  // compared with itself.
  static const struct {
    const char* existing;
    const char* other;
    int same;
  } cases[] = {
      {"IN.MSG", "IN.MSG", 1},          {"IN.MSG", "in.msg", 1},     {"in.msg", "In.Msg", 1},
      {"IN.MSG", "sub\\..\\IN.MSG", 1}, {"IN.MSG", "hard.lnk", 1},   {"IN.MSG", "SOFT.LNK", 1},
      {"IN.MSG", "OTHER.MSG", 0},       {"IN.MSG", "IN.MCV", 0},     {"IN.MSG", "sub\\IN.MSG", 0},
      {"IN.MSG", "nodir\\IN.MSG", 0},   {"NONE.MSG", "NONE.MSG", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.existing) + " / " + c.other);
    EXPECT_EQ(dos_samefile(c.existing, c.other), c.same);
  }
}
#endif

#ifndef _WIN32  // POSIX permission bits and symbolic links
TEST_F(DosFileTest, TruenameFollowsSymbolicLinks) {
  std::filesystem::create_directory("real");
  put("real/target.txt", "t");
  std::filesystem::create_symlink("real", "alias");
  char out[4096];
  ASSERT_EQ(dos_truename("ALIAS\\TARGET.TXT", out, sizeof out), 1);
  // The temporary directory may itself be reached through a link, so the expected name is made
  // canonical as well.
  const std::string canon = std::filesystem::canonical(dir_ / "real" / "target.txt").string();
  EXPECT_EQ(std::string(out), canon);
  EXPECT_EQ(dos_truename("ALIAS\\TARGET.TXT", out, canon.size()), 0);  // no room for the NUL
  EXPECT_EQ(dos_truename("ALIAS\\NONE.TXT", out, sizeof out), 0);
  // Only the last name of the path counts for a link.
  EXPECT_EQ(dos_islink("alias"), 1);
  EXPECT_EQ(dos_islink("ALIAS"), 1);  // found in the listing, in another case
  // The link is in the directory part, and the file it leads to is a plain one.
  EXPECT_EQ(dos_islink("ALIAS\\TARGET.TXT"), 0);
  EXPECT_EQ(dos_islink("none"), 0);
}
#endif

// Fault injection through the seam.
struct Faults {
  static inline int writes = 0;
  static inline int fail_after = 0;  // successful writes before the failing one
  // Takes at most 7 bytes a call, which makes the flush loop go round for the rest.
  static long short_write(int fd, const void* buf, std::size_t n) {
    ++writes;
    return real_file_ops().write(fd, buf, n > 7 ? 7 : n);
  }
  // Once fail_after calls have gone through, each later one fails until the counter or the table
  // is reset. With 1, the first write succeeds and the second gives ENOSPC.
  static long failing_write(int fd, const void* buf, std::size_t n) {
    if (writes++ >= fail_after) {
      errno = ENOSPC;
      return -1;
    }
    return real_file_ops().write(fd, buf, n);
  }
  static int failing_fsync(int) {
    errno = EIO;
    return -1;
  }
  // The descriptor is really closed so that none leaks; errno is set afterwards because the real
  // call could change it.
  static int failing_close(int fd) {
    real_file_ops().close(fd);
    errno = EIO;
    return -1;
  }
  static int failing_rename(const char*, const char*) {
    errno = EXDEV;
    return -1;
  }
};

TEST_F(DosFileTest, ShortWritesAreRetried) {
  Faults::writes = 0;
  file_ops().write = Faults::short_write;
  write_all("short.dat", "wb", "twenty-six letters a to z");
  EXPECT_EQ(get("short.dat"), "twenty-six letters a to z");
  // The text has 25 bytes, so it takes writes of 7, 7, 7 and 4.
  EXPECT_GT(Faults::writes, 3);
}

TEST_F(DosFileTest, AFailedWriteIsReportedAndKeepsBeingReported) {
  Faults::writes = 0;
  Faults::fail_after = 0;
  file_ops().write = Faults::failing_write;
  DosFile* f = dos_fopen("full.dat", "wb");
  ASSERT_NE(f, nullptr);
  // This succeeds because the text just goes into the buffer; the refusal comes with the flush.
  EXPECT_EQ(dos_fputs("buffered", f), 0);
  EXPECT_EQ(dos_fflush(f), kEof);
  EXPECT_EQ(dos_errno(), ENOSPC);
  EXPECT_EQ(dos_ferror(f), 1);
  // The unwritten bytes stayed in the buffer, so the close tries them once more and fails again.
  EXPECT_EQ(dos_fclose(f), kEof);

  // A byte dropped because the buffer could not be emptied makes the close
  // fail even when the last flush goes through.
  reset_file_ops();
  Faults::writes = 0;
  Faults::fail_after = 1;
  file_ops().write = Faults::failing_write;
  f = dos_fopen("lost.dat", "wb");
  ASSERT_NE(f, nullptr);
  const std::string full(kFileBufSize, 'a');
  EXPECT_EQ(dos_fwrite(full.data(), 1, full.size(), f), full.size());
  EXPECT_EQ(dos_fflush(f), 0);
  // The buffer is exactly full again, but nothing has asked for more room yet, so no write is
  // tried.
  EXPECT_EQ(dos_fwrite(full.data(), 1, full.size(), f), full.size());
  // The byte needs a flush, the flush is refused, and the byte is dropped; the stream remembers
  // this in lost_write.
  EXPECT_EQ(dos_fputc('b', f), kEof);
  reset_file_ops();
  // The real write now takes the waiting buffer, and lost_write alone makes the close report
  // failure.
  EXPECT_EQ(dos_fclose(f), kEof);
}

// A copy from one stream to another takes what the reader's buffer holds,
// then the file's bytes straight into the writer's buffer, and leaves both
// streams where the bytes copied end; a text stream copies its translation.
TEST_F(DosFileTest, CopyBetweenStreams) {
  const std::string raw = put_big("in.dat");
  DosFile* in = dos_fopen("in.dat", "rb");
  DosFile* out = dos_fopen("out.dat", "wb");
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  // Leaves 64536 unread bytes in the reader's buffer, which the copy has to take before it reads
  // from the file.
  for (int i = 0; i < 1000; ++i) dos_fgetc(in);
  ASSERT_EQ(dos_fputs("head", out), 0);
  EXPECT_EQ(dos_fcopy(in, out, 200000), 200000);
  EXPECT_EQ(dos_ftell(in), 201000);
  // The four bytes of "head" were already waiting in the writer's buffer and count towards its
  // position.
  EXPECT_EQ(dos_ftell(out), 200004);
  // The direct reads left the reader idle at 201000, so this byte comes from a fresh refill at
  // that offset.
  EXPECT_EQ(dos_fgetc(in), raw[201000]);
  ASSERT_EQ(dos_fputs("tail", out), 0);
  // More than is left: the rest, and the end of the file.
  EXPECT_EQ(dos_fcopy(in, out, 1 << 20), static_cast<long long>(raw.size()) - 201001);
  EXPECT_EQ(dos_feof(in), 1);
  EXPECT_EQ(dos_ferror(in), 0);
  EXPECT_EQ(dos_fclose(out), 0);
  EXPECT_EQ(get("out.dat"), "head" + raw.substr(1000, 200000) + "tail" + raw.substr(201001));

  put("crlf.txt", "a\r\nb\r\n");
  DosFile* text = dos_fopen("crlf.txt", "rt");
  out = dos_fopen("lf.dat", "wb");
  // Six bytes in the file become four once the CRs are dropped, and the result counts the bytes
  // written.
  EXPECT_EQ(dos_fcopy(text, out, 10), 4);
  EXPECT_EQ(dos_fclose(out), 0);
  EXPECT_EQ(get("lf.dat"), "a\nb\n");

  // A refused write (the second flush): fewer bytes, and the writer's error.
  Faults::writes = 0;
  Faults::fail_after = 1;
  file_ops().write = Faults::failing_write;
  ASSERT_EQ(dos_fseek(in, 0, 0), 0);
  out = dos_fopen("full.dat", "wb");
  // The first full buffer is written and the second is filled; its flush fails. The count is of
  // bytes taken into the writer, so it includes the second buffer although that never reached the
  // file.
  EXPECT_EQ(dos_fcopy(in, out, 250000), static_cast<long long>(2 * kFileBufSize));
  EXPECT_EQ(dos_ferror(out), 1);
  EXPECT_EQ(dos_ferror(in), 0);
  EXPECT_EQ(dos_fclose(out), kEof);
  EXPECT_EQ(dos_fclose(in), 0);
  EXPECT_EQ(dos_fclose(text), 0);
}

TEST_F(DosFileTest, SyncCloseAndRenameFailuresAreReported) {
  file_ops().fsync = Faults::failing_fsync;
  DosFile* f = dos_fopen("s.dat", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos_fputs("x", f), 0);
  EXPECT_EQ(dos_fsync(f), kEof);
  EXPECT_EQ(dos_errno(), EIO);
  EXPECT_EQ(dos_syncdir("s.dat"), -1);
  file_ops().close = Faults::failing_close;
  // The data went out with the flush inside dos_fsync, so it is the close alone that fails here.
  // The stream is released all the same.
  EXPECT_EQ(dos_fclose(f), kEof);
  EXPECT_EQ(get("s.dat"), "x");  // the flush itself went through

  file_ops().rename = Faults::failing_rename;
  EXPECT_NE(dos_rename("s.dat", "t.dat"), 0);
  EXPECT_NE(dos_replace("s.dat", "t.dat"), 0);
  EXPECT_EQ(dos_errno(), EXDEV);
  EXPECT_TRUE(present("s.dat"));
}

TEST_F(DosFileTest, CloseAllFlushesEveryOpenStream) {
  DosFile* a = dos_fopen("a.txt", "wb");
  DosFile* b = dos_fopen("b.txt", "at");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  dos_fputs("aa", a);
  dos_fputs("b\n", b);
  dos_flushall();
  EXPECT_EQ(get("a.txt"), "aa");
  // Flushing leaves the streams open and in place, so this lands behind the bytes already written.
  dos_fputs("more", a);
  dos_closeall();
  EXPECT_EQ(get("a.txt"), "aamore");
  EXPECT_EQ(get("b.txt"), "b\r\n");
}

TEST(DosPathTest, SplitFollowsTurboCRules) {
  // The name is cut to 8 characters and the extension to 4 with its dot, each leaving room for the
  // NUL. The last dot starts the extension, except that "." and ".." stay whole as names.
  static const struct {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\BBS\\MODINFO.MSG", "C:", "\\BBS\\", "MODINFO", ".MSG"},
      {"GALACTIC.MDF", "", "", "GALACTIC", ".MDF"},
      {"dir/sub/file", "", "dir/sub/", "file", ""},
      {"a.b.c", "", "", "a.b", ".c"},
      {"..", "", "", "..", ""},
      {"x\\.", "", "x\\", ".", ""},
      {"LONGFILENAME.TEXT", "", "", "LONGFILE", ".TEX"},
      {"name.", "", "", "name", "."},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    char drive[kMaxDrive], dir[kMaxDir], name[kMaxFile], ext[kMaxExt];
    dos_fnsplit(c.path, drive, dir, name, ext);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
  char name[kMaxFile];
  dos_fnsplit("only\\NAME.EXT", nullptr, nullptr, name, nullptr);
  EXPECT_STREQ(name, "NAME");
  const std::string deep = std::string(100, 'd') + "\\f.x";
  char dir[kMaxDir];
  dos_fnsplit(deep.c_str(), nullptr, dir, nullptr, nullptr);
  // The directory part is 101 characters long and is cut to 65 plus the NUL.
  EXPECT_EQ(std::strlen(dir), kMaxDir - 1);
}

TEST(DosPathTest, MergeFollowsTurboCRules) {
  // The merge adds what a piece lacks: the colon after the drive, the separator after the
  // directory, the dot before the extension. Null and empty pieces add nothing, and a directory
  // that already ends in a slash gets no second separator.
  static const struct {
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
    const char* path;
  } cases[] = {
      {"C:", "\\BBS\\", "MODINFO", ".MSG", "C:\\BBS\\MODINFO.MSG"},
      {"c", "bbs", "x", "txt", "c:bbs\\x.txt"},
      {nullptr, nullptr, "GALACTIC", ".IBM", "GALACTIC.IBM"},
      {"", "dir/", "n", "", "dir/n"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    char path[kMaxPath];
    dos_fnmerge(path, c.drive, c.dir, c.name, c.ext);
    EXPECT_STREQ(path, c.path);
  }
  char path[kMaxPath];
  const std::string longdir(200, 'd');
  dos_fnmerge(path, nullptr, longdir.c_str(), "n", ".e");
  // The directory alone would overrun the path, so the result is cut to 79 characters plus the
  // NUL.
  EXPECT_EQ(std::strlen(path), kMaxPath - 1);
}

TEST(DosEnvTest, GetenvSeesTheEnvironment) {
  platform::testing_support::set_env("MODCAT_PLAT_TEST", "dir");
  EXPECT_STREQ(dos_getenv("MODCAT_PLAT_TEST"), "dir");
  platform::testing_support::unset_env("MODCAT_PLAT_TEST");
  EXPECT_EQ(dos_getenv("MODCAT_PLAT_TEST"), nullptr);
}

}  // namespace
}  // namespace platform
