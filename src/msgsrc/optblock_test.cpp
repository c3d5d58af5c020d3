/*
 * Feeds whole message sources, given as literal bytes, through a BlockReader and compares the
 * pieces it hands back with the expected ones. A shared helper drives the reader in its required
 * order (next, alts, rest, then type and the texts by seeking) until no block is left, and notes
 * the tail that remains. The tables then pin down how names, leading text, escapes, alternates and
 * the type letter are told apart, and the last test provokes format errors and checks the line
 * each one reports. lastword is tested alone, without a reader.
 */
#include "msgsrc/optblock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgfile/langs.h"
#include "msgsrc/testing_fixtures.h"
#include "platform/dos/dosfile.h"

namespace msgsrc {
namespace {

// One block as the reader hands it over, alternates loaded by seeking.
struct Block {
  std::string lead;
  std::string name;
  std::string text;
  std::vector<std::string> alts;  // per slot 1.., "<none>" for a slot without a text
  std::string rest;
  char type;
};

constexpr const char* kNone = "<none>";

// The fixture passes each source through the reader in one go. With hold false the lead and tail
// stay empty and the text is not the block's own, so such a run suits only checks that don't
// compare them.
class OptBlockTest : public testing_support::SourceFileTest {
 protected:
  // Every block of the file, read in the order the rewriter reads them.
  std::vector<Block> read_all(const std::string& bytes, bool hold = true) {
    BlockReader& in = open_source(bytes, hold);
    std::vector<Block> out;
    while (in.next()) {
      // The first text has to be copied now: slot_texts below loads each slot in turn into the
      // same string that text() returns.
      Block b{in.lead(), in.name(), in.text(), {}, {}, '\0'};
      in.alts();
      in.rest();
      b.rest = in.restline();
      b.type = in.type();
      // This comes after rest() because slot_texts seeks back to where it started, which is then
      // the start of the next line, where the following next() must begin.
      const auto texts = in.slot_texts();
      // Slot 0 is the first text, already in b.text, so the alternates begin at 1.
      for (std::size_t j = 1; j < texts.size(); ++j) b.alts.push_back(texts[j].value_or(kNone));
      out.push_back(b);
    }
    // Read only after next() returned false, since each next() clears the tail.
    tail_ = in.tail();
    return out;
  }
  std::string tail_;
};

using OptBlockDeathTest = OptBlockTest;

// Trailing white space is skipped before the word is measured: in "Level 25\n" the scan passes the
// LF, walks back over "25" to the blank at index 5 and returns 6.
TEST(LastWordTest, FindsTheStartOfTheLastWord) {
  static const struct {
    std::string s;
    std::size_t at;
  } cases[] = {
      {"", 0},      {"   ", 0},  {"word", 0},       {"Level 25\n", 6}, {"one two  ", 4},
      {" lead", 1}, {"a\tb", 2}, {"x\r\ny\x0b", 3}, {"\xc9\xcd x", 3},  // bytes from 128 up are not
                                                                        // white
  };
  for (const auto& c : cases) EXPECT_EQ(lastword(c.s.data(), c.s.size()), c.at) << c.s;
}

TEST_F(OptBlockTest, ReadsThePiecesOfABlock) {
  // The leading text loses the two characters before the last word, whatever they are. Normally
  // that is CR LF, but "LONGWORDISHERE.. x9" loses a dot and the blank, and the indented name
  // loses its two blanks, which leaves the CR LF in the lead. The overlong first word there is no
  // error, because a later run of letters and digits replaces it as the name.
  static const struct {
    const char* what;
    // A std::string, so that the cases with a NUL can give their length; a plain literal would end
    // at the NUL.
    std::string bytes;
    std::string lead, name, text, rest;
    char type;
  } cases[] = {
      {"plain block", "NAME {x} T 27\r\n", "", "NAME", "x", " T 27", 'T'},
      {"comment and indented name", "; note\r\n  NAME {x} S", "; note\r\n", "NAME", "x", " S", 'S'},
      {"colon after the name", "Comment\r\nOPT1: {v} N", "Comment", "OPT1", "v", " N", 'N'},
      {"no letter or digit", "-- {v} X", "", "", "v", " X", 'X'},
      {"brace first is commentary", "{ left\r\nNAME {v}", "{ left", "NAME", "v", "", '\0'},
      {"name of eight", "ABCDEFG8 {v}", "", "ABCDEFG8", "v", "", '\0'},
      {"last run of letters wins", "LONGWORDISHERE.. x9 {v}", "LONGWORDISHERE.", "x9", "v", "",
       '\0'},
      {"escaped brace", "A {a~}b} T", "", "A", "a}b", " T", 'T'},
      {"two tildes then brace", "A {a~~}b} T", "", "A", "a~", "b} T", 'b'},
      {"tilde before bar and bracket", "A {~|~]} T", "", "A", "|]", " T", 'T'},
      {"tilde before a letter", "A {~a} T", "", "A", "~a", " T", 'T'},
      {"line ends", "A {1\r\n2\n3\r4}", "", "A", "1\n2\n34", "", '\0'},
      {"nul bytes kept in texts", std::string("A {x\0y} T", 9), "", "A", std::string("x\0y", 3),
       " T", 'T'},
      {"cr and nul dropped from the rest", std::string("A {} T\r\0 x\r\n", 12), "", "A", "", " T x",
       'T'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Block> blocks = read_all(c.bytes);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].lead, c.lead);
    EXPECT_EQ(blocks[0].name, c.name);
    EXPECT_EQ(blocks[0].text, c.text);
    EXPECT_EQ(blocks[0].rest, c.rest);
    EXPECT_EQ(blocks[0].type, c.type);
  }
}

// Only the blank is skipped, not the tab, and only one closed parenthesised part. With 130 x's the
// ')' stands at index 132, past the 128 characters searched, so the part counts as unclosed and
// '(' is the letter. A Q at index 127 is still seen, one at 128 is not.
TEST_F(OptBlockTest, TypeLetterRule) {
  static const struct {
    std::string rest;
    char type;
  } cases[] = {
      {" T 27", 'T'},
      {" (1,2) S", 'S'},
      {"  (open", '('},
      {"\tT", '\t'},
      {"", '\0'},
      {"   ", '\0'},
      {" ()", '\0'},
      {"(a)(b) X", '('},
      // The letter is looked for where the format kept the rest of line.
      {" (" + std::string(130, 'x') + ") S", '('},
      {std::string(127, ' ') + "Q", 'Q'},
      {std::string(128, ' ') + "Q", '\0'},
  };
  for (const auto& c : cases) {
    const std::vector<Block> blocks = read_all("A {}" + c.rest + "\r\n");
    ASSERT_EQ(blocks.size(), 1u);
    // The held rest of line is whole even where the type rule looks at just its first 128
    // characters.
    EXPECT_EQ(blocks[0].rest, c.rest);
    EXPECT_EQ(blocks[0].type, c.type) << c.rest;
  }
}

TEST_F(OptBlockTest, AlternatesAreFoundAndReReadBySeeking) {
  // Each comma opens a slot, with or without a text: after "A {first}" the second comma makes slot
  // 2, which gets "third}", and slot 1 stays empty.
  const std::vector<Block> blocks = read_all(
      "A {first},,{third~}} T\r\n"
      "B {x},,\r\n"
      "C {x}, {y}\r\n"
      "D {x},{second} S\r\n");
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].text, "first");
  EXPECT_EQ(blocks[0].alts, (std::vector<std::string>{kNone, "third}"}));
  EXPECT_EQ(blocks[0].type, 'T');
  EXPECT_EQ(blocks[1].alts, (std::vector<std::string>{kNone, kNone}));
  EXPECT_EQ(blocks[1].rest, "");
  // A blank ends the alternates: the braced text after it is rest of line.
  EXPECT_EQ(blocks[2].alts, (std::vector<std::string>{kNone}));
  EXPECT_EQ(blocks[2].rest, " {y}");
  EXPECT_EQ(blocks[2].type, '{');
  EXPECT_EQ(blocks[3].alts, (std::vector<std::string>{"second"}));
  EXPECT_EQ(blocks[3].lead, "");
}

TEST_F(OptBlockTest, LongPiecesAreKeptWhole) {
  const std::string comment(1500, 'c');
  const std::string text(20000, 't');
  // 302 characters, more than kRestCap, so a reader that cut the rest there would fail here.
  const std::string rest = " T" + std::string(300, 'r');
  const std::vector<Block> blocks =
      read_all(comment + "\r\nNAME {" + text + "}" + rest + "\r\nNEXT {n}\r\n");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].lead, comment);
  EXPECT_EQ(blocks[0].text, text);
  EXPECT_EQ(blocks[0].rest, rest);
  EXPECT_EQ(blocks[0].type, 'T');
  // Nothing of the long line was left over for the next block.
  EXPECT_EQ(blocks[1].lead, "");
  EXPECT_EQ(blocks[1].name, "NEXT");
}

TEST_F(OptBlockTest, EscapesAcrossBufferBoundaries) {
  // Long enough to fill the stream buffer several times, so that escape pairs
  // and CR LFs straddle its refills.
  std::string raw, held;
  // Each round is nine bytes in the source and six once read, about 360,000 bytes per text. The
  // first text is read directly, the second is skipped and then loaded by seeking, so both ways
  // cross the refills.
  for (int i = 0; i < 40000; ++i) {
    raw += "a~}b~~c\r\n";
    held += "a}b~c\n";
  }
  const std::vector<Block> blocks = read_all("A {" + raw + "},{" + raw + "} T\r\n");
  ASSERT_EQ(blocks.size(), 1u);
  // Compared inside EXPECT_TRUE so that a failure does not print the huge strings.
  EXPECT_TRUE(blocks[0].text == held);
  ASSERT_EQ(blocks[0].alts.size(), 1u);
  EXPECT_TRUE(blocks[0].alts[0] == held);
  EXPECT_EQ(blocks[0].rest, " T");
}

TEST_F(OptBlockTest, WhatFollowsTheLastBlockIsTheTail) {
  // White lines before the tail vanish, and its indentation comes back as one blank per white
  // character: two blanks and a tab become three blanks. White space at its end is kept.
  static const struct {
    std::string bytes;
    std::size_t blocks;
    std::string tail;
  } cases[] = {
      {"", 0, ""},
      {" \r\n\t\r\n", 0, ""},
      {"A {x} T\r\n\r\n", 1, ""},
      {"A {x} T\r\n  \tend words\r\n", 1, "   end words\r\n"},
      {"\r\n  only commentary", 0, "  only commentary"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_all(c.bytes).size(), c.blocks) << c.bytes;
    // Relies on the read_all in the line above, which sets tail_.
    EXPECT_EQ(tail_, c.tail) << c.bytes;
  }
}

// Each format error keeps its old text on the screen; the summary line names
// the file and the line of the fault, however the reader passed the lines
// before it (held or skipped texts, long texts, alternates, rests of line).
TEST_F(OptBlockDeathTest, FormatErrorsEndTheRunNamingTheirLine) {
  // Lines 1 to 3; every fault below is on line 4.
  const std::string head = "; head\r\nA {one\r\ntwo},{alt} T rest\r\n";
  std::string long_text;
  for (int i = 0; i < 3000; ++i) long_text += "a line of text with ~} and ~~ in it\r\n";
  // Lines 1 to 6001 in both texts, the faults on line 6002.
  const std::string big = "B {" + long_text + "},{" + long_text + "} T\n";
  static const struct {
    int nlingo;
    const char* bytes;
    const char* message;
    const char* summary;
  } cases[] = {
      {3, "ABCDEFGH9 {x}", "Option name \"ABCDEFGH\\.\\.\\.\" is too long in the \\.MSG file",
       "Option name \"ABCDEFGH\\.\\.\\.\" is too long"},
      {3, "NAME {never\r\nclosed",
       "After \"NAME \\{\", we can't find a normal \"\\}\" in the \\.MSG file",
       "After \"NAME \\{\", we can't find a normal \"\\}\""},
      {3, "NAME {x},{open\r\n",
       "After \"NAME \\{\", we can't find a normal \"\\}\" in the \\.MSG file",
       "After \"NAME \\{\", we can't find a normal \"\\}\""},
      {3, "NAME {x}{y}",
       "The alternate language versions of NAME in the \\.MSG file\nneed to be separated by "
       "commas",
       "The alternate language versions of NAME need to be separated by commas"},
      {2, "NAME {x},{y},{z}",
       "There are more than 2 languages defined for option\nNAME in the \\.MSG "
       "file\\.",
       "There are more than 2 languages defined for option NAME"},
      {2, "NAME {x},,",
       "There are more than 2 languages defined for option\nNAME in the \\.MSG "
       "file\\.",
       "There are more than 2 languages defined for option NAME"},
  };
  // A held first text and a skipped one are walked by different visitors, each with its own line
  // count, so both must arrive at the same line.
  for (const bool hold : {true, false}) {
    for (const auto& c : cases) {
      for (const auto& [before, line] : {std::pair{head, 4}, std::pair{big, 6002}}) {
        // Must be set before read_all makes the reader, which sizes its slots from nlingo. Two is
        // enough for the blocks ahead of the fault, which have one alternate each.
        msgfile::nlingo = static_cast<std::int16_t>(c.nlingo);
        // For an unclosed text the line is that of its opening brace, not the end of the file
        // where the search gave up: "NAME {never\r\nclosed" is reported on the line of NAME.
        const std::string last =
            "\nmodcat: error: SRC\\.MSG:" + std::to_string(line) + ": " + c.summary + " \\(";
        EXPECT_EXIT(read_all(before + c.bytes, hold), testing::ExitedWithCode(90),
                    std::string(c.message) + ".*" + last)
            << c.bytes << " held " << hold << " at line " << line;
      }
    }
  }
}

}  // namespace
}  // namespace msgsrc
