#include "platform/dos/codepage.h"

namespace platform {

int cp437_name_byte(char16_t c) {
  if (c < 0x80) return c;
  // 128 entries: a listing of a few thousand names costs nothing to speak of.
  for (int i = 0; i < 128; ++i) {
    if (kCp437High[i] == c) return 0x80 + i;
  }
  return -1;
}

}  // namespace platform
