#include "msgsrc/optwrite.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "msgfile/langs.h"
#include "msgsrc/applyem.h"
#include "msgsrc/optblock.h"
#include "msgsrc/testing_fixtures.h"
#include "platform/dos/dosfile.h"

namespace msgsrc {
namespace {

bool put_string(void* ctx, const char* data, std::size_t n) {
  static_cast<std::string*>(ctx)->append(data, n);
  return true;
}

// What one writer call puts out, a writer of in's blocks.
template <class F>
std::string written(BlockReader& in, F&& write) {
  std::string out;
  BlockWriter w(Sink{put_string, &out, "OUT"}, in);
  write(w);
  return out;
}

// A held text in written form, spelled out.
std::string escaped(const std::string& held) {
  std::string out;
  for (char c : held) {
    if (c == '\n') out += '\r';
    if (c == '}' || c == '~') out += '~';
    out += c;
  }
  return out;
}

TEST(WrTextTest, WritesTheWrittenForm) {
  BlockReader none(nullptr, "", cant_read);
  // A held text has no CR (the reader drops them); one would be dropped.
  const std::string held("a}b~c|d]e\nf\rg{h\0i", 18);
  EXPECT_EQ(written(none, [&](BlockWriter& w) { w.text(held.data(), held.size()); }),
            std::string("a~}b~~c|d]e\r\nfg{h\0i", 20));
  // Escapes on and around the edges of the 16-byte steps and of the writer's
  // 4 KiB buffer, runs longer than it, a text of escapes only.
  std::string edges(9000, 'x');
  for (std::size_t at : {0, 62, 63, 64, 65, 127, 128, 2047, 2048, 4094, 4095, 4096, 8999})
    edges[at] = "}~\n"[at % 3];
  for (const std::string& t :
       {edges, std::string(5000, '}'), std::string(8200, 'y') + "~", std::string(63, 'z') + "\n"}) {
    EXPECT_TRUE(written(none, [&](BlockWriter& w) { w.text(t.data(), t.size()); }) == escaped(t));
  }
}

class OptWriteTest : public testing_support::SourceFileTest {
 protected:
  // The pieces of every block: held by the reader, or (held false) as the
  // writer copies them from where the reader found them, in written form.
  struct Pieces {
    std::string lead, rest;
    std::vector<std::string> texts;  // per slot with a text
    bool operator==(const Pieces&) const = default;
  };
  std::vector<Pieces> pieces(const std::string& bytes, bool held, std::string* tail) {
    BlockReader& in = open_source(bytes, held);
    std::vector<Pieces> out;
    while (in.next()) {
      Pieces b;
      if (held) b.lead = in.lead();
      in.alts();
      in.rest();
      const long long resume = platform::dos_ftell(src_);
      b.rest = held ? in.restline() : written(in, [](BlockWriter& w) { w.rest(); });
      if (!held) b.lead = written(in, [](BlockWriter& w) { w.lead(); });
      for (int j = 0; j < in.slots(); ++j) {
        if (j > 0 && in.altpos(j) == 0) continue;
        if (held) {
          EXPECT_TRUE(in.load(j));
          b.texts.push_back(escaped(in.text()));
        } else {
          b.texts.push_back(written(in, [&](BlockWriter& w) { EXPECT_TRUE(w.copy_text(j)); }));
        }
      }
      platform::dos_fseek(src_, resume, 0);
      out.push_back(b);
    }
    *tail = held ? in.tail() : written(in, [](BlockWriter& w) { w.tail(); });
    close_source();
    return out;
  }

  void check_copies(const std::string& bytes) {
    std::string held_tail, copied_tail;
    const std::vector<Pieces> held = pieces(bytes, true, &held_tail);
    const std::vector<Pieces> copied = pieces(bytes, false, &copied_tail);
    EXPECT_TRUE(held == copied);
    EXPECT_EQ(held_tail, copied_tail);
  }
};

TEST_F(OptWriteTest, CopiesArePiecesInWrittenForm) {
  static const std::string cases[] = {
      "NAME {x} T 27\r\n",
      "; note\r\n  NAME {x} S",
      "   indented\r\n   more\r\n  NAME {v}\r\n",
      "A {a~}b} T",
      "A {a~~}b} T",
      "A {~|~]} T",
      "A {~a~\r\n~~~}} T",
      "A {1\r\n2\n3\r4\r\r\n}",
      std::string("A {x\0y} T\r\0 x\r\n", 16),
      "A {first},,{third~}} T\r\nB {x},,\r\nC {x}, {y}\r\n",
      "A {x} T\r\n  \tend words\r\n",
      "A {label 25\r\n} N\r\nB {  } N\r\nC {word} N\r\n",
      std::string(1500, 'c') + "\r\nNAME {" + std::string(20000, 't') + "} T" +
          std::string(300, 'r') + "\r\nNEXT {n}\r\n",
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c.substr(0, 40));
    check_copies(c);
  }
}

TEST_F(OptWriteTest, CopiesAcrossBufferRefills) {
  // Pieces that straddle the refills of the source's buffer at every offset:
  // random texts made of every kind of escape, line end and plain byte.
  static const char* const kTokens[] = {"a", "~~", "~}", "~|",   "~]",    "~a",
                                        " ", "\r", "\n", "\r\n", "\xc9z", "{"};
  std::mt19937 rng(11);
  std::string source;
  while (source.size() < 3 * platform::kFileBufSize) {
    std::string text;
    const std::size_t len = rng() % 30000;
    while (text.size() < len) text += kTokens[rng() % std::size(kTokens)];
    source += "\r\nOPT {" + text + "},{" + text.substr(0, len / 2) + "} T" +
              std::string(rng() % 200, 'r') + "\r\n";
  }
  check_copies(source);
}

}  // namespace
}  // namespace msgsrc
