#include "platform/pc/keymap.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

KeyDecode decode(const std::string& s, bool complete = false) {
  return decode_key(reinterpret_cast<const unsigned char*>(s.data()), s.size(), complete);
}

TEST(KeymapTest, SequencesToBiosKeys) {
  static const struct {
    const char* bytes;
    std::uint16_t key;
  } cases[] = {
      // Single bytes: letters carry their scan codes.
      {"a", 0x1E61},
      {"A", 0x1E41},
      {"z", 0x2C7A},
      {"1", 0x0231},
      {"!", 0x0221},
      {" ", 0x3920},
      {"\r", 0x1C0D},
      {"\x7f", 0x0E08},
      {"\b", 0x0E08},
      {"\t", 0x0F09},
      {"\x01", 0x1E01},
      {"\x03", 0x2E03},
      {"\n", 0x240A},
      {"/", 0x352F},
      {"~", 0x297E},
      // xterm and tmux.
      {"\x1bOP", 0x3B00},
      {"\x1bOQ", 0x3C00},
      {"\x1bOR", 0x3D00},
      {"\x1bOS", 0x3E00},
      {"\x1b[15~", 0x3F00},
      {"\x1b[17~", 0x4000},
      {"\x1b[18~", 0x4100},
      {"\x1b[19~", 0x4200},
      {"\x1b[20~", 0x4300},
      {"\x1b[21~", 0x4400},
      {"\x1b[23~", 0x8500},
      {"\x1b[24~", 0x8600},
      {"\x1b[A", 0x4800},
      {"\x1b[B", 0x5000},
      {"\x1b[C", 0x4D00},
      {"\x1b[D", 0x4B00},
      {"\x1bOA", 0x4800},
      {"\x1bOD", 0x4B00},
      {"\x1b[H", 0x4700},
      {"\x1b[F", 0x4F00},
      {"\x1bOH", 0x4700},
      {"\x1bOF", 0x4F00},
      {"\x1b[2~", 0x5200},
      {"\x1b[3~", 0x5300},
      {"\x1b[5~", 0x4900},
      {"\x1b[6~", 0x5100},
      {"\x1b[Z", 0x0F00},
      {"\x1bOM", 0x1C0D},
      // The Linux console, rxvt and tmux's own forms.
      {"\x1b[[A", 0x3B00},
      {"\x1b[[E", 0x3F00},
      {"\x1b[1~", 0x4700},
      {"\x1b[4~", 0x4F00},
      {"\x1b[11~", 0x3B00},
      {"\x1b[14~", 0x3E00},
      {"\x1b[7~", 0x4700},
      {"\x1b[8~", 0x4F00},
      {"\x1b[a", 0x4800},
      {"\x1bOd", 0x7300},
      {"\x1b[3^", 0x9300},
      {"\x1b[2$", 0x5200},
      // Modifiers.
      {"\x1b[1;5D", 0x7300},
      {"\x1b[1;5C", 0x7400},
      {"\x1b[1;3A", 0x9800},
      {"\x1b[1;2P", 0x5400},
      {"\x1b[15;5~", 0x6200},
      {"\x1b[24;3~", 0x8C00},
      {"\x1b[1;2A", 0x4800},
      // Alt with a key.
      {"\x1b"
       "a",
       0x1E00},
      {"\x1b"
       "X",
       0x2D00},
      {"\x1b"
       "1",
       0x7800},
      {"\x1b"
       "0",
       0x8100},
      {"\x1b\x7f", 0x0E00},
      {"\x1b\x1b", 0x0100},
      // A character of the PC's own set.
      {"\xc3\xa9", 0x0082},
      {"\xe2\x96\x88", 0x00DB},
  };
  for (const auto& c : cases) {
    std::string s = c.bytes;
    KeyDecode d = decode(s);
    EXPECT_EQ(d.length, s.size()) << testing::PrintToString(s);
    EXPECT_EQ(d.key, c.key) << testing::PrintToString(s);
  }
}

TEST(KeymapTest, IncompleteSequencesWaitThenReadAsWhatTheyStartWith) {
  for (const char* s : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;5", "\x1bO", "\x1b[[", "\xe2\x96"}) {
    EXPECT_EQ(decode(s).length, 0u) << testing::PrintToString(std::string(s));
  }
  // The wait ran out: a lone Esc is the Esc key, and what follows it comes
  // as keys of its own.
  KeyDecode esc = decode("\x1b", true);
  EXPECT_EQ(esc.length, 1u);
  EXPECT_EQ(esc.key, 0x011B);
  EXPECT_EQ(decode("\x1b[1;", true).length, 1u);
  EXPECT_EQ(decode("\x1bO", true).key, 0x1800);  // Alt-O
  KeyDecode cut = decode("\xe2\x96", true);
  EXPECT_EQ(cut.length, 2u);
  EXPECT_EQ(cut.key, 0);
}

TEST(KeymapTest, WhatIsNoKeyIsSkipped) {
  static const char* cases[] = {
      "\x1b[<0;10;5M",  // a mouse report
      "\x1b[200~",      // start of a paste
      "\x1b[I",         // focus in
      "\x1b[99~",       // a key nobody has
      "\xe4\xb8\xad",   // a character the PC does not have
      "\x80",           // a stray continuation byte
  };
  for (const char* c : cases) {
    std::string s = c;
    KeyDecode d = decode(s);
    EXPECT_EQ(d.key, 0) << testing::PrintToString(s);
    EXPECT_GT(d.length, 0u) << testing::PrintToString(s);
    EXPECT_LE(d.length, s.size());
  }
  // A runaway sequence is dropped rather than waited for for ever.
  std::string runaway = "\x1b[" + std::string(40, '1');
  KeyDecode d = decode(runaway);
  EXPECT_GT(d.length, 0u);
  EXPECT_EQ(d.key, 0);
}

TEST(KeymapTest, DecodesOneKeyAtATime) {
  std::string s = "\x1b[Aq\x1bOP";
  KeyDecode a = decode(s);
  EXPECT_EQ(a.length, 3u);
  EXPECT_EQ(a.key, 0x4800);
  KeyDecode b = decode(s.substr(3));
  EXPECT_EQ(b.length, 1u);
  EXPECT_EQ(b.key, 0x1071);
}

}  // namespace
}  // namespace platform
