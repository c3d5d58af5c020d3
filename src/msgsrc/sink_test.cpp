#include "msgsrc/sink.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dosfile.h"
#include "platform/dos/testing_tempdir.h"

namespace msgsrc {
namespace {

class NewFileTest : public platform::testing_support::TempDirTest {
 protected:
  void TearDown() override {
    platform::reset_dosfile();
    TempDirTest::TearDown();
  }

  static platform::DosFile* make(void* ctx, std::string* name) {
    ++*static_cast<int*>(ctx);
    *name = "NEW.$$$";
    return platform::dos_fopen("NEW.$$$", "wb");
  }

  // Puts the new bytes in pieces of step bytes; whether they were the old
  // file's, and what the new file holds ("<missing>" when none was made).
  std::pair<bool, std::string> rewrite(const std::string& old_bytes, const std::string& new_bytes,
                                       std::size_t step) {
    put("OLD", old_bytes);
    int made = 0;
    NewFile nf;
    nf.old = platform::dos_fopen("OLD", "rb");
    nf.old_name = "OLD";
    nf.make = make;
    nf.make_ctx = &made;
    const Sink sink = new_file_sink(&nf);
    for (std::size_t i = 0; i < new_bytes.size(); i += step) {
      EXPECT_TRUE(sink.put(sink.ctx, new_bytes.data() + i, std::min(step, new_bytes.size() - i)));
    }
    const bool same = new_file_same(&nf);
    EXPECT_EQ(made, same ? 0 : 1);
    if (nf.out != nullptr) {
      EXPECT_EQ(platform::dos_fclose(nf.out), 0);
    }
    platform::dos_fclose(nf.old);
    EXPECT_EQ(get("OLD"), old_bytes);
    return {same, get("NEW.$$$")};
  }
};

TEST_F(NewFileTest, MadeOnlyWhenTheBytesDiffer) {
  // Larger than a block of the comparison, so that a difference can lie in
  // a later block than the first.
  const std::string big(200000, 'x');
  std::string late = big;
  late[150001] = 'y';
  static const struct {
    std::string old_bytes, new_bytes;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {big, big},
      {"abc", "abd"},
      {"abc", "xbc"},
      {big, late},
      {"abc", "ab"},  // the new file ends first
      {"ab", "abc"},  // the old one does
      {big, big.substr(0, 100000)},
      {big.substr(0, 70000), big},
      {"", "a"},
      {"a", ""},
  };
  for (const auto& c : cases) {
    for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{100000}}) {
      SCOPED_TRACE(std::to_string(c.old_bytes.size()) + " -> " +
                   std::to_string(c.new_bytes.size()) + " in pieces of " + std::to_string(step));
      if (step == 1 && c.new_bytes.size() > 1000) continue;
      const auto [same, made] = rewrite(c.old_bytes, c.new_bytes, step);
      EXPECT_EQ(same, c.old_bytes == c.new_bytes);
      EXPECT_EQ(made, same ? "<missing>" : c.new_bytes);
      std::remove("NEW.$$$");
    }
  }
}

}  // namespace
}  // namespace msgsrc
