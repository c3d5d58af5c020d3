// Cell attributes as terminal styles: the PC's attribute byte turned into SGR
// parameters, and the shortest SGR that gets from one style to another.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class ColorMode : std::uint8_t {
  kIndexed16,  // the 16 ANSI colours, so the user's theme applies
  kTrueColor,  // the exact VGA palette as 24-bit colour
  kNone,       // NO_COLOR: intensity, blink and reverse only
};

// What a terminal cell looks like. A colour is a PC colour number 0-15, or -1
// for the terminal's own default.
struct Style {
  std::int8_t fg = -1;
  std::int8_t bg = -1;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const Style&, const Style&) = default;
};

// The style of a cell with this attribute. `mono` is the monochrome adapter
// (video mode 7), whose attributes mean underline, intensity and reverse.
// Without `blink`, a blinking cell shows steady in its colours.
Style style_of(std::uint8_t attr, ColorMode mode, bool mono, bool blink);

// The ANSI colour number (0-7) of a PC colour's low three bits: the PC puts
// blue in bit 0 and red in bit 2, ANSI the other way round.
int ansi_color(int pc_color);

// The VGA palette entry of a PC colour as 0xRRGGBB.
std::uint32_t vga_rgb(int pc_color);

// Appends the SGR sequence that changes the terminal from `from` to `to`
// (nothing when they are equal).
void append_sgr_change(std::string& out, const Style& from, const Style& to, ColorMode mode);

// Chooses the colour mode from NO_COLOR and COLORTERM (null when unset).
ColorMode color_mode_from_env(const char* no_color, const char* colorterm);

// Whether blinking cells blink, from MODCAT_BLINK (null when unset) and the
// colour mode: "0" turns blinking off and any other value on; unset or empty,
// it is on unless the display shows no colour (NO_COLOR or --color=never ask
// for a plain display, and blinking is the least plain of all).
bool blink_from_env(const char* modcat_blink, ColorMode color);

}  // namespace platform
