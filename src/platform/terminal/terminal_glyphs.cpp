#include "platform/terminal/terminal_glyphs.h"

#include "platform/dos/ascii.h"
#include "platform/pc/cp437.h"

namespace platform {

namespace {

// Stand-ins for 0x00-0x1F (the graphic glyphs of the control codes) and for
// 0x7F-0xFF, read as a picture of the glyph: arrows as > < ^ v, accented
// letters as their base letter, lines as - | +, blocks and shades as #.
constexpr char kLow[33] = " oo*****#o#oodd*><|!PS-|^v><L-^v";
constexpr char kHigh[130] =
    "^"                                 // 7F house
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"  // 80-9F
    "aiounNao?--%%!<>"                  // A0-AF
    "###|++++++|+++++"                  // B0-BF
    "++++-++++++++-++"                  // C0-CF
    "+++++++++++#####"                  // D0-DF
    "aBGpSsutFOOd8fen"                  // E0-EF
    "=+><||/~o..vn2# ";                 // F0-FF

bool has_utf8(const char* name) {
  for (const char* p = name; *p != '\0'; ++p) {
    auto lower = [](char c) { return ascii_lower(ascii_byte(c)); };
    if (lower(p[0]) == 'u' && lower(p[1]) == 't' && lower(p[2]) == 'f') {
      const char* q = p + 3;
      if (*q == '-' || *q == '_') ++q;
      if (q[0] == '8') return true;
    }
  }
  return false;
}

}  // namespace

char ascii_glyph(std::uint8_t ch) {
  if (ch < 0x20) return kLow[ch];
  if (ch < 0x7F) return static_cast<char>(ch);
  return kHigh[ch - 0x7F];
}

void append_glyph(std::string& out, std::uint8_t ch, bool utf8) {
  if (!utf8 || ch == 0x00) {
    out += ascii_glyph(ch);
    return;
  }
  const Utf8Glyph& g = cp437_utf8(ch);
  out.append(g.bytes, static_cast<std::size_t>(g.len));
}

bool charset_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* v : {lc_all, lc_ctype, lang}) {
    if (v != nullptr && v[0] != '\0') return has_utf8(v);
  }
  return false;
}

}  // namespace platform
