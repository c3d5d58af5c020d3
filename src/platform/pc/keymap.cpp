#include "platform/pc/keymap.h"

#include "platform/dos/ascii.h"
#include "platform/pc/cp437.h"

namespace platform {

namespace {

// Scan codes of the US keyboard for the printable characters 20h-7Eh.
constexpr std::uint8_t kScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D,  //  !"#$%&'()*+
    0x33, 0x0C, 0x34, 0x35, 0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // ,-./01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03, 0x1E, 0x30, 0x2E,  // 89:;<=>?@ABC
    0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // DEFGHIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A,  // PQRSTUVWXYZ[
    0x2B, 0x1B, 0x07, 0x0C, 0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // \]^_`abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F,  // hijklmnopqrs
    0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // tuvwxyz{|}~
};

constexpr unsigned char kEsc = 0x1B;

enum Mod { kPlain, kShift, kCtrl, kAlt };

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
Mod mod_of(int param) {
  int bits = param > 1 ? param - 1 : 0;
  if ((bits & 4) != 0) return kCtrl;
  if ((bits & 2) != 0) return kAlt;
  if ((bits & 1) != 0) return kShift;
  return kPlain;
}

// The cursor and editing keys: plain, Ctrl and Alt scan codes (Shift gives the
// plain key, as on the PC).
struct EditKey {
  std::uint8_t plain, ctrl, alt;
};
constexpr EditKey kHome{0x47, 0x77, 0x97}, kUp{0x48, 0x8D, 0x98}, kPgUp{0x49, 0x84, 0x99},
    kLeft{0x4B, 0x73, 0x9B}, kCenter{0x4C, 0x8F, 0x00}, kRight{0x4D, 0x74, 0x9D},
    kEnd{0x4F, 0x75, 0x9F}, kDown{0x50, 0x91, 0xA0}, kPgDn{0x51, 0x76, 0xA1},
    kIns{0x52, 0x92, 0xA2}, kDel{0x53, 0x93, 0xA3};

std::uint16_t edit_key(const EditKey& k, Mod m) {
  std::uint8_t scan = m == kCtrl ? k.ctrl : m == kAlt ? k.alt : k.plain;
  if (scan == 0) scan = k.plain;
  return static_cast<std::uint16_t>(scan << 8);
}

// Function key 1-12 with a modifier.
std::uint16_t fkey(int n, Mod m) {
  int scan;
  if (n <= 10) {
    static const int kBase[4] = {0x3B, 0x54, 0x5E, 0x68};
    scan = kBase[m] + n - 1;
  } else {
    static const int kBase[4] = {0x85, 0x87, 0x89, 0x8B};
    scan = kBase[m] + n - 11;
  }
  return static_cast<std::uint16_t>(scan << 8);
}

// The key of a final letter after CSI or SS3 ("ESC [ A", "ESC O P").
std::uint16_t letter_key(unsigned char final, Mod m) {
  switch (final) {
    case 'A':
    case 'a':  // rxvt's Shift forms
      return edit_key(kUp, m);
    case 'B':
    case 'b':
      return edit_key(kDown, m);
    case 'C':
    case 'c':
      return edit_key(kRight, m);
    case 'D':
    case 'd':
      return edit_key(kLeft, m);
    case 'H':
      return edit_key(kHome, m);
    case 'F':
      return edit_key(kEnd, m);
    case 'E':
    case 'G':
      return edit_key(kCenter, m);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return fkey(final - 'P' + 1, m);
    case 'Z':
      return 0x0F00;  // Shift-Tab
    default:
      return 0;
  }
}

// The key of "ESC [ n ~" (and rxvt's $ ^ @ endings for Shift, Ctrl, Ctrl-Shift).
std::uint16_t tilde_key(int n, Mod m) {
  switch (n) {
    case 1:
    case 7:
      return edit_key(kHome, m);
    case 2:
      return edit_key(kIns, m);
    case 3:
      return edit_key(kDel, m);
    case 4:
    case 8:
      return edit_key(kEnd, m);
    case 5:
      return edit_key(kPgUp, m);
    case 6:
      return edit_key(kPgDn, m);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return fkey(n - 10, m);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return fkey(n - 11, m);
    case 23:
    case 24:
      return fkey(n - 12, m);
    default:
      return 0;
  }
}

// Alt with a printable character: its scan code and no character.
std::uint16_t alt_key(unsigned char c) {
  if (c >= '1' && c <= '9') return static_cast<std::uint16_t>((0x78 + c - '1') << 8);
  if (c == '0') return 0x8100;
  if (c == '-') return 0x8200;
  if (c == '=') return 0x8300;
  return static_cast<std::uint16_t>(kScan[c - 0x20] << 8);
}

constexpr std::size_t kLongestSequence = 32;

// "ESC [" ...: parameters, intermediates, a final byte.
KeyDecode decode_csi(const unsigned char* b, std::size_t n, bool complete) {
  const KeyDecode need_more{0, 0};
  const KeyDecode esc_alone{1, 0x011B};
  if (n < 3) return complete ? esc_alone : need_more;
  // The Linux console's F1-F5: "ESC [ [ A" to "ESC [ [ E".
  if (b[2] == '[') {
    if (n < 4) return complete ? esc_alone : need_more;
    if (b[3] >= 'A' && b[3] <= 'E') return {4, fkey(b[3] - 'A' + 1, kPlain)};
    return {4, 0};
  }
  bool priv = b[2] >= 0x3C && b[2] <= 0x3F;  // mouse reports and other replies
  int params[2] = {0, 0};
  int count = 0;
  std::size_t i = 2;
  for (; i < n; ++i) {
    unsigned char c = b[i];
    if ((c >= 0x40 && c <= 0x7E) || c == '$') break;  // rxvt ends its Shift forms with '$'
    if (c < 0x20 || c > 0x3F) return {i, 0};  // not a sequence after all: drop what came so far
    if (c >= '0' && c <= '9') {
      if (count < 2 && params[count] < 10000) params[count] = params[count] * 10 + (c - '0');
    } else if (c == ';') {
      ++count;
    }
    if (i + 1 >= kLongestSequence) return {i + 1, 0};
  }
  if (i == n) return complete ? esc_alone : need_more;
  std::size_t len = i + 1;
  unsigned char final = b[i];
  if (priv) return {len, 0};
  Mod m = mod_of(params[1]);
  std::uint16_t key = 0;
  if (final == '~') {
    key = tilde_key(params[0], m);
  } else if (final == '$' || final == '^' || final == '@') {
    key = tilde_key(params[0], final == '$' ? kShift : kCtrl);
  } else {
    key = letter_key(final, m);
  }
  return {len, key};
}

// "ESC O" ...: an optional modifier digit and a final letter.
KeyDecode decode_ss3(const unsigned char* b, std::size_t n, bool complete) {
  std::size_t i = 2;
  int mod = 0;
  if (i < n && b[i] >= '0' && b[i] <= '9') mod = b[i++] - '0';
  if (i == n) return complete ? KeyDecode{2, alt_key('o')} : KeyDecode{0, 0};
  // rxvt sends Ctrl with the arrows as lower-case letters here.
  if (b[i] >= 'a' && b[i] <= 'd') return {i + 1, letter_key(b[i], kCtrl)};
  if (b[i] == 'M') return {i + 1, 0x1C0D};  // keypad Enter
  return {i + 1, letter_key(b[i], mod_of(mod))};
}

KeyDecode decode_escape(const unsigned char* b, std::size_t n, bool complete) {
  if (n == 1) return complete ? KeyDecode{1, 0x011B} : KeyDecode{0, 0};
  unsigned char c = b[1];
  if (c == '[') return decode_csi(b, n, complete);
  if (c == 'O') return decode_ss3(b, n, complete);
  // ESC before another key is how terminals send Alt with it.
  if (c >= 0x20 && c <= 0x7E) {
    const auto lower = static_cast<unsigned char>(ascii_lower(c));
    return {2, alt_key(lower)};
  }
  if (c == 0x7F || c == 0x08) return {2, 0x0E00};
  if (c == '\r') return {2, 0x1C00};
  if (c == '\t') return {2, 0xA500};
  if (c == kEsc) return {2, 0x0100};
  return {1, 0x011B};
}

// A UTF-8 character: its CP437 code when the PC has the character.
KeyDecode decode_utf8(const unsigned char* b, std::size_t n, bool complete) {
  unsigned char lead = b[0];
  std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4) return {1, 0};
  char32_t cp = lead & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < len; ++i) {
    if (i >= n) return complete ? KeyDecode{i, 0} : KeyDecode{0, 0};
    if ((b[i] & 0xC0) != 0x80) return {i, 0};
    cp = cp << 6 | (b[i] & 0x3F);
  }
  for (int c = 0x80; c < 0x100; ++c) {
    if (cp437_char(static_cast<std::uint8_t>(c)) == cp) return {len, static_cast<std::uint16_t>(c)};
  }
  return {len, 0};
}

}  // namespace

std::uint16_t bios_key_for_byte(unsigned char c) {
  switch (c) {
    case 0x00:
      return 0x0300;  // Ctrl-2
    case 0x08:
    case 0x7F:  // what most terminals send for Backspace
      return 0x0E08;
    case '\t':
      return 0x0F09;
    case '\r':
      return 0x1C0D;
    case kEsc:
      return 0x011B;
    case 0x1C:
      return 0x2B1C;
    case 0x1D:
      return 0x1B1D;
    case 0x1E:
      return 0x071E;
    case 0x1F:
      return 0x0C1F;
    default:
      break;
  }
  if (c < 0x20)
    return static_cast<std::uint16_t>(kScan['a' + c - 1 - 0x20] << 8 | c);  // Ctrl-letter
  if (c < 0x7F) return static_cast<std::uint16_t>(kScan[c - 0x20] << 8 | c);
  return 0;
}

KeyDecode decode_key(const unsigned char* bytes, std::size_t n, bool complete) {
  unsigned char c = bytes[0];
  if (c == kEsc) return decode_escape(bytes, n, complete);
  if (c < 0x80) return {1, bios_key_for_byte(c)};
  return decode_utf8(bytes, n, complete);
}

}  // namespace platform
