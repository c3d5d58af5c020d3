// The layout of a compiled message file (.MCV), written down once for the
// reader, the compiler (mcvmake) and the tests that build files byte by byte.
//
// The texts come first, message after message, each file language's text with
// its NUL, back to back; then the language names (each with its NUL), the
// pointer array (nmsgs + 1 offsets of 4 bytes: where each message's texts
// begin, and just past the last), the length table (2 bytes per text, message
// after message, only with more than one language; a length counts the NUL)
// and the 16-byte trailer. Every number is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace msgfile {

constexpr int kTrailerSize = 16;
// Where each field of the trailer lies within it.
constexpr int kTrailerLangOff = 0;  // offset of the language names
constexpr int kTrailerLenOff = 4;   // offset of the length table
constexpr int kTrailerPtrOff = 8;   // offset of the pointer array
constexpr int kTrailerNlang = 12;   // number of file languages
constexpr int kTrailerNmsgs = 14;   // number of messages

// The most messages whose pointer array (nmsgs + 1 entries of 4 bytes) still
// fits in one 16-bit allocation.
constexpr int kMaxMessages = 16382;
// The most texts (languages times messages) the length table may hold.
constexpr long kMaxLengths = 32767;
// The longest text: its NUL makes the largest 16-bit length.
constexpr std::size_t kMaxTextLen = 0xFFFE;

inline std::int32_t get_le32(const unsigned char* p) {
  const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                          static_cast<std::uint32_t>(p[2]) << 16 |
                          static_cast<std::uint32_t>(p[3]) << 24;
  return static_cast<std::int32_t>(v);
}
inline std::uint16_t get_le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline void put_le32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void put_le16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// One language's text of a message; none when the language has no text there.
using McvText = std::optional<std::string>;

// A compiled file as bytes, with where its tables begin.
struct McvImage {
  std::string bytes;
  std::size_t langoff = 0, lenoff = 0, ptroff = 0;
};

// Lays out the messages (per message, one text per language; missing trailing
// ones count as none) with the language names. The limits above are the
// caller's to check: this only writes what it is given.
McvImage mcv_layout(const std::vector<std::string>& langs,
                    const std::vector<std::vector<McvText>>& msgs);

}  // namespace msgfile
