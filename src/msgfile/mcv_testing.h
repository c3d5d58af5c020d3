// For the tests: compiled message files laid out byte by byte, so that a test
// can build the file it needs (and damage its fields).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace msgfile::testing_support {

using Text = std::optional<std::string>;  // nullopt: no text (length 0)

inline void put32(std::string& b, std::size_t at, std::int32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
}
inline void put16(std::string& b, std::size_t at, int v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void add32(std::string& b, std::int32_t v) {
  b.append(4, '\0');
  put32(b, b.size() - 4, v);
}
inline void add16(std::string& b, int v) {
  b.append(2, '\0');
  put16(b, b.size() - 2, v);
}

// A compiled file laid out as texts, language names, pointer array, length
// table (more than one language only) and trailer; the fields stay at hand so
// that tests can damage them.
struct Mcv {
  std::string bytes;
  std::size_t ptroff = 0, lenoff = 0, langoff = 0;

  std::size_t trailer() const { return bytes.size() - 16; }
  void set_trailer(std::size_t field, std::int32_t v) { put32(bytes, trailer() + field, v); }
  void set_counts(int nlang, int nmsgs) {
    put16(bytes, trailer() + 12, nlang);
    put16(bytes, trailer() + 14, nmsgs);
  }
};

inline Mcv build(const std::vector<std::string>& langs,
                 const std::vector<std::vector<Text>>& msgs) {
  Mcv m;
  std::vector<std::int32_t> ptrs;
  std::vector<int> lens;
  for (const auto& msg : msgs) {
    ptrs.push_back(static_cast<std::int32_t>(m.bytes.size()));
    for (std::size_t f = 0; f < langs.size(); ++f) {
      const Text t = f < msg.size() ? msg[f] : std::nullopt;
      lens.push_back(t ? static_cast<int>(t->size()) + 1 : 0);
      if (t) m.bytes += *t + std::string(1, '\0');
    }
  }
  ptrs.push_back(static_cast<std::int32_t>(m.bytes.size()));
  m.langoff = m.bytes.size();
  for (const auto& l : langs) m.bytes += l + std::string(1, '\0');
  m.ptroff = m.bytes.size();
  for (auto p : ptrs) add32(m.bytes, p);
  m.lenoff = m.bytes.size();
  if (langs.size() > 1) {
    for (int l : lens) add16(m.bytes, l);
  }
  add32(m.bytes, static_cast<std::int32_t>(m.langoff));
  add32(m.bytes, static_cast<std::int32_t>(m.lenoff));
  add32(m.bytes, static_cast<std::int32_t>(m.ptroff));
  add16(m.bytes, static_cast<int>(langs.size()));
  add16(m.bytes, static_cast<int>(msgs.size()));
  return m;
}

// One language, one text per message.
inline Mcv build1(const std::vector<Text>& texts) {
  std::vector<std::vector<Text>> msgs;
  for (const auto& t : texts) msgs.push_back({t});
  return build({"English/ANSI"}, msgs);
}

}  // namespace msgfile::testing_support
