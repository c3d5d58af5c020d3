// For the tests: compiled message files laid out byte by byte, so that a test
// can build the file it needs (and damage its fields).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "msgfile/mcvlayout.h"

namespace msgfile::testing_support {

using Text = McvText;  // nullopt: no text (length 0)

inline void put32(std::string& b, std::size_t at, std::int32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
}
inline void put16(std::string& b, std::size_t at, int v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// A compiled file laid out as texts, language names, pointer array, length
// table (more than one language only) and trailer; the fields stay at hand so
// that tests can damage them.
struct Mcv : McvImage {
  std::size_t trailer() const { return bytes.size() - kTrailerSize; }
  void set_trailer(std::size_t field, std::int32_t v) { put32(bytes, trailer() + field, v); }
  void set_counts(int nlang, int nmsgs) {
    put16(bytes, trailer() + kTrailerNlang, nlang);
    put16(bytes, trailer() + kTrailerNmsgs, nmsgs);
  }
};

inline Mcv build(const std::vector<std::string>& langs,
                 const std::vector<std::vector<Text>>& msgs) {
  Mcv m;
  static_cast<McvImage&>(m) = mcv_layout(langs, msgs);
  return m;
}

// One language, one text per message.
inline Mcv build1(const std::vector<Text>& texts) {
  std::vector<std::vector<Text>> msgs;
  for (const auto& t : texts) msgs.push_back({t});
  return build({"English/ANSI"}, msgs);
}

}  // namespace msgfile::testing_support
