#include "platform/dos/cleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <aclapi.h>
#include <windows.h>
#endif

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dosfile.h"
#include "platform/dos/fileseam.h"
#include "platform/dos/testing_tempdir.h"

namespace platform {
namespace {

using Names = std::vector<std::string>;

class ScratchRecordTest : public testing_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    reset_cleanup();
  }
  void TearDown() override {
    reset_file_ops();
    reset_cleanup();
    reset_dosfile();
    TempDirTest::TearDown();
  }

  // The names the record holds, in its order (the last field of each line;
  // the empty lines after them only keep the file's size).
  static Names recorded() {
    Names names;
    const std::string text = get(kScratchRecord);
    std::size_t pos = 0;
    for (std::size_t end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1) {
      const std::string line = text.substr(pos, end - pos);
      if (!line.empty()) names.push_back(line.substr(line.rfind(' ') + 1));
    }
    return names;
  }

  // Whether the file system here keeps birth times, which tell a file from a
  // later one that got the same inode number.
  static bool births_kept() {
#ifdef _WIN32
    return false;  // the file's stamp there is its volume and file index
#else
    struct statx stx {};
    return ::statx(AT_FDCWD, ".", 0, STATX_BTIME, &stx) == 0 && (stx.stx_mask & STATX_BTIME) != 0;
#endif
  }

  // What a kill does to the run's own ending: nothing is removed.
  static void killed() { reset_cleanup(); }

  // Gives the file the mode; on Windows, whose files have no mode bits for
  // others, a mode that lets others write is an entry in the file's access
  // list for everyone.
  static bool set_mode(const char* path, unsigned mode) {
#ifdef _WIN32
    if ((mode & 022) == 0) return true;
    PACL old = nullptr, acl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    alignas(SID) unsigned char everyone[SECURITY_MAX_SID_SIZE];
    DWORD len = sizeof everyone;
    if (!CreateWellKnownSid(WinWorldSid, nullptr, everyone, &len) ||
        GetNamedSecurityInfoA(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &old, nullptr, &sd) != ERROR_SUCCESS) {
      return false;
    }
    EXPLICIT_ACCESS_A grant{};
    grant.grfAccessPermissions = FILE_GENERIC_WRITE;
    grant.grfAccessMode = GRANT_ACCESS;
    grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    grant.Trustee.ptstrName = reinterpret_cast<char*>(everyone);
    bool done =
        SetEntriesInAclA(1, &grant, old, &acl) == ERROR_SUCCESS &&
        SetNamedSecurityInfoA(const_cast<char*>(path), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
    LocalFree(acl);
    LocalFree(sd);
    return done;
#else
    return ::chmod(path, mode) == 0;
#endif
  }
};

TEST_F(ScratchRecordTest, NamesEachScratchFileWhileItIsThere) {
  put("MODINFO.MSG", "old");
  EXPECT_EQ(take_over_scratch_record(), Names{});
  EXPECT_FALSE(present(kScratchRecord));  // none until a scratch file is made

  DosFile* temp = dos_fcreate_scratch("TEMP0000.$$$", "MODINFO.MSG");
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(recorded(), Names{"TEMP0000.$$$"});
  ASSERT_EQ(dos_link_scratch("MODINFO.MSG", "junk$$$$.jnk"), 0);
  EXPECT_EQ(recorded(), (Names{"TEMP0000.$$$", "junk$$$$.jnk"}));
  ASSERT_EQ(dos_fclose(temp), 0);
  // The move into place leaves the record as it was: the file is no longer
  // under the name its line gives.
  ASSERT_EQ(dos_replace("TEMP0000.$$$", "MODINFO.MSG"), 0);
  EXPECT_EQ(recorded(), (Names{"TEMP0000.$$$", "junk$$$$.jnk"}));
  ASSERT_EQ(dos_remove("junk$$$$.jnk"), 0);
  EXPECT_EQ(recorded(), Names{});
  EXPECT_EQ(get(kScratchRecord).find_first_not_of('\n'), std::string::npos);
  // A name that cannot be made is not kept.
  put("TEMP0001.$$$", "another program's");
  EXPECT_EQ(dos_fcreate_scratch("TEMP0001.$$$", nullptr), nullptr);
  EXPECT_EQ(recorded(), Names{});
  // A run that ends takes its record with it.
  remove_scratch_file();
  EXPECT_FALSE(present(kScratchRecord));
}

TEST_F(ScratchRecordTest, ARunWithoutTheRecordKeepsNone) {
  DosFile* temp = dos_fcreate_scratch("TEMP0000.$$$", nullptr);
  ASSERT_NE(temp, nullptr);
  dos_fclose(temp);
  EXPECT_FALSE(present(kScratchRecord));
}

TEST_F(ScratchRecordTest, TheNextRunRemovesOnlyTheFilesRecorded) {
  put("MODINFO.MSG", "current");
  ASSERT_EQ(take_over_scratch_record(), Names{});
  for (const char* name : {"TEMP0001.$$$", "TEMP0004.$$$"}) {
    DosFile* f = dos_fcreate_scratch(name, nullptr);
    ASSERT_NE(f, nullptr);
    dos_fputs("the killed run's", f);
    ASSERT_EQ(dos_fclose(f), 0);
  }
  ASSERT_EQ(dos_link_scratch("MODINFO.MSG", "junk$$$$.jnk"), 0);
  killed();
  // Another program removed one and made a file of that name, which may even
  // get the same inode number.
  ASSERT_EQ(::unlink("TEMP0004.$$$"), 0);
  put("TEMP0004.$$$", "another program's");
  // Names noted while their files were being made, and lines no run wrote
  // whole.
  put("TEMP0002.$$$", "");       // made, and the run killed before it wrote
  put("TEMP0003.$$$", "bytes");  // a file with bytes is not one it just made
  put("TEMP0008.$$$", "");
  std::filesystem::create_directory("TEMP0006.$$$");
  put(kScratchRecord, get(kScratchRecord) + "0 0 0 0 TEMP0002.$$$\n0 0 0 0 TEMP0003.$$$\n" +
                          "0 0 0 0 TEMP0006.$$$\n1 2 3 4 TEMP0005.$$$\ngarbage\n" +
                          "7 x 0 0 TEMP0008.$$$\n0 0 0 0 TEMP0008.$$$");  // cut short

  const Names removed = take_over_scratch_record();
  Names want{"TEMP0001.$$$", "junk$$$$.jnk", "TEMP0002.$$$"};
  // Without birth times, a new file that got the old one's number passes for
  // it.
  if (!births_kept() && !present("TEMP0004.$$$")) want.insert(want.begin() + 1, "TEMP0004.$$$");
  EXPECT_EQ(removed, want);
  EXPECT_FALSE(present("TEMP0001.$$$"));
  EXPECT_FALSE(present("TEMP0002.$$$"));
  EXPECT_EQ(get("TEMP0003.$$$"), "bytes");
  if (births_kept() || present("TEMP0004.$$$")) {
    EXPECT_EQ(get("TEMP0004.$$$"), "another program's");
  }
  EXPECT_TRUE(present("TEMP0006.$$$"));
  EXPECT_TRUE(present("TEMP0008.$$$"));
  EXPECT_EQ(get("MODINFO.MSG"), "current");  // only the junk name went
  EXPECT_FALSE(present(kScratchRecord));
  // This run's own record starts afresh.
  DosFile* temp = dos_fcreate_scratch("TEMP0001.$$$", nullptr);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(recorded(), Names{"TEMP0001.$$$"});
  dos_fclose(temp);
}

TEST_F(ScratchRecordTest, AKillRightAfterAMoveIntoPlaceRemovesNothing) {
  // The record still names the scratch file just moved over the target, until
  // it next changes. Neither that file, now under the target's name, nor one
  // another program makes under the scratch name after the kill, is removed.
  put("MODINFO.MSG", "old");
  for (const bool another : {false, true}) {
    SCOPED_TRACE(another ? "another program's file under the scratch name" : "no file under it");
    ASSERT_EQ(take_over_scratch_record(), Names{});
    DosFile* temp = dos_fcreate_scratch("TEMP0000.$$$", "MODINFO.MSG");
    ASSERT_NE(temp, nullptr);
    dos_fputs("new", temp);
    ASSERT_EQ(dos_fclose(temp), 0);
    ASSERT_EQ(dos_replace("TEMP0000.$$$", "MODINFO.MSG"), 0);
    EXPECT_EQ(recorded(), Names{"TEMP0000.$$$"});
    killed();
    if (another) put("TEMP0000.$$$", "");  // empty, as a scratch file just made
    EXPECT_EQ(take_over_scratch_record(), Names{});
    EXPECT_EQ(get("MODINFO.MSG"), "new");
    EXPECT_EQ(present("TEMP0000.$$$"), another);
    EXPECT_FALSE(present(kScratchRecord));
    std::filesystem::remove("TEMP0000.$$$");
    put("MODINFO.MSG", "old");
  }
}

TEST_F(ScratchRecordTest, ANameNoLongerRecordedIsNeverRemoved) {
  // The record keeps its size as names go: what a longer state of it said
  // must not come back to the next run. Here the name of a file the run
  // could not make, noted before the try.
  put("TEMP0001.$$$", "");  // another program's, empty as a file just made
  ASSERT_EQ(take_over_scratch_record(), Names{});
  EXPECT_EQ(dos_fcreate_scratch("TEMP0001.$$$", nullptr), nullptr);
  killed();
  EXPECT_EQ(take_over_scratch_record(), Names{});
  EXPECT_TRUE(present("TEMP0001.$$$"));
}

TEST_F(ScratchRecordTest, TheRecordGoesOnlyOnceItsFilesAreGone) {
  ASSERT_EQ(take_over_scratch_record(), Names{});
  DosFile* left = dos_fcreate_scratch("TEMP0001.$$$", nullptr);
  ASSERT_NE(left, nullptr);
  dos_fclose(left);
  killed();
  const std::string record = get(kScratchRecord);
  // The next run is itself stopped before it can remove the record: the
  // record stays for the one after, and this run keeps none of its own.
  file_ops().unlink = [](const char* path) {
    if (std::string(path) == kScratchRecord) {
      errno = EIO;
      return -1;
    }
    return real_file_ops().unlink(path);
  };
  EXPECT_EQ(take_over_scratch_record(), Names{"TEMP0001.$$$"});
  EXPECT_EQ(get(kScratchRecord), record);
  DosFile* temp = dos_fcreate_scratch("TEMP0002.$$$", nullptr);
  ASSERT_NE(temp, nullptr);
  dos_fclose(temp);
  EXPECT_EQ(get(kScratchRecord), record);
}

TEST_F(ScratchRecordTest, ARecordThisProgramDidNotWriteIsLeftAlone) {
  static const struct {
    const char* what;
    unsigned mode;  // of a plain file; 0 for a link to one
  } cases[] = {{"writable by others", 0666},
#ifndef _WIN32  // POSIX groups and symbolic links
               {"writable by the group", 0620},
               {"a link", 0}
#endif
  };
  for (const auto& c : cases) {
    ASSERT_EQ(take_over_scratch_record(), Names{});
    DosFile* left = dos_fcreate_scratch("TEMP0001.$$$", nullptr);
    ASSERT_NE(left, nullptr);
    dos_fputs("x", left);
    dos_fclose(left);
    killed();
    const std::string record = get(kScratchRecord);
    std::filesystem::remove(kScratchRecord);
    if (c.mode == 0) {
      put("elsewhere", record);
      ASSERT_TRUE(set_mode("elsewhere", 0600));
      std::filesystem::create_symlink("elsewhere", kScratchRecord);
    } else {
      put(kScratchRecord, record);
      ASSERT_TRUE(set_mode(kScratchRecord, c.mode));
    }
    EXPECT_EQ(take_over_scratch_record(), Names{}) << c.what;
    EXPECT_EQ(get("TEMP0001.$$$"), "x") << c.what;
    EXPECT_EQ(get(kScratchRecord), record) << c.what;
    // Nor is it overwritten with this run's names.
    DosFile* temp = dos_fcreate_scratch("TEMP0002.$$$", nullptr);
    ASSERT_NE(temp, nullptr);
    dos_fclose(temp);
    EXPECT_EQ(get(kScratchRecord), record) << c.what;
    reset_cleanup();
    for (const char* name : {"TEMP0001.$$$", "TEMP0002.$$$", kScratchRecord, "elsewhere"}) {
      std::filesystem::remove(name);
    }
  }
}

}  // namespace
}  // namespace platform
