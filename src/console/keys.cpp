/*
 * Splits BIOS key words into character and scan code, with one module record carrying the last
 * scan code and the one keynext holds back between calls.
 */
#include "console/keys.h"

#include <cstdint>

#include "platform/pc/keyboard.h"

namespace console {

namespace {

struct KeysModule {
  std::uint8_t pendscan = 0;  // scan code keynext holds back
  std::uint8_t keypend = 0;   // pendscan not yet returned
  std::uint8_t keyscan = 0;   // scan code of the last key read
  bool interrupts = true;
};

KeysModule g;

}  // namespace

// Does not look at pendscan, so a scan code held back by keynext survives this call.
int getkey() {
  const std::uint16_t key = platform::bios_readkey();
  g.keyscan = static_cast<std::uint8_t>(key >> 8);
  const int ch = key & 0xFF;
  return ch != 0 ? ch : key;
}

int keyready() {
  if (g.keypend != 0) return 1;
  return platform::bios_keyready() ? 1 : 0;
}

int keynext() {
  if (g.keypend != 0) {
    g.keypend = 0;
    // Set again because getkey may have read another key since the scan code was held back.
    g.keyscan = g.pendscan;
    return g.pendscan;
  }
  const std::uint16_t key = platform::bios_readkey();
  const auto scan = static_cast<std::uint8_t>(key >> 8);
  const int ch = key & 0xFF;
  if (ch == 0) {
    g.pendscan = scan;
    g.keypend = 1;
  }
  g.keyscan = scan;
  return ch;
}

int lastscan() { return g.keyscan; }

void intoff() { g.interrupts = false; }

void inton() { g.interrupts = true; }

int interrupts_enabled() { return g.interrupts ? 1 : 0; }

void reset_keys() { g = KeysModule{}; }

}  // namespace console
