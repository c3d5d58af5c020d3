#include "platform/terminal/terminal_style.h"

#include <cstring>

#include "platform/dos/ascii.h"

namespace platform {

namespace {

// The attribute a monochrome display makes of a colour attribute: reverse
// video for a light-grey background, otherwise light grey on black keeping
// the intensity and blink bits. The console uses the same rule, so NO_COLOR
// shows the screen as the program's own monochrome mode would.
std::uint8_t mono_equivalent(std::uint8_t attr) {
  if ((attr & 0x70) == 0x70) return 0x70;
  return static_cast<std::uint8_t>((attr & 0x88) | 0x07);
}

Style mono_style(std::uint8_t attr) {
  Style s;
  s.bold = (attr & 0x08) != 0;
  s.blink = (attr & 0x80) != 0;
  s.reverse = (attr & 0x77) == 0x70;
  s.underline = (attr & 0x77) == 0x01;
  return s;
}

void append_number(std::string& out, unsigned v) {
  char digits[20];
  out.append(digits, ascii_decimal(digits, v));
}

void add_param(std::string& params, unsigned v) {
  if (!params.empty()) params += ';';
  append_number(params, v);
}

// `base` is 30 for a foreground colour, 40 for a background one.
void add_color(std::string& params, int color, unsigned base, ColorMode mode) {
  if (color < 0) {
    add_param(params, base + 9);
  } else if (mode == ColorMode::kTrueColor) {
    std::uint32_t rgb = vga_rgb(color);
    add_param(params, base + 8);
    add_param(params, 2);
    add_param(params, (rgb >> 16) & 0xFF);
    add_param(params, (rgb >> 8) & 0xFF);
    add_param(params, rgb & 0xFF);
  } else {
    unsigned bright = (color & 8) != 0 ? 60 : 0;
    add_param(params, base + bright + static_cast<unsigned>(ansi_color(color)));
  }
}

void add_flag(std::string& params, bool from, bool to, unsigned on, unsigned off) {
  if (from != to) add_param(params, to ? on : off);
}

std::string delta_params(const Style& from, const Style& to, ColorMode mode) {
  std::string p;
  add_flag(p, from.bold, to.bold, 1, 22);
  add_flag(p, from.underline, to.underline, 4, 24);
  add_flag(p, from.blink, to.blink, 5, 25);
  add_flag(p, from.reverse, to.reverse, 7, 27);
  if (from.fg != to.fg) add_color(p, to.fg, 30, mode);
  if (from.bg != to.bg) add_color(p, to.bg, 40, mode);
  return p;
}

}  // namespace

int ansi_color(int pc_color) {
  int c = pc_color & 7;
  return (c & 2) | ((c & 1) << 2) | ((c & 4) >> 2);
}

std::uint32_t vga_rgb(int pc_color) {
  static const std::uint32_t kPalette[16] = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  };
  return kPalette[pc_color & 15];
}

Style style_of(std::uint8_t attr, ColorMode mode, bool mono, bool blink) {
  Style s;
  if (mono || mode == ColorMode::kNone) {
    s = mono_style(mono ? attr : mono_equivalent(attr));
    s.blink = s.blink && blink;
    return s;
  }
  // The DOS default, light grey on black, is the terminal's own default, so
  // plain text looks like the rest of the terminal under any theme.
  if (attr == 0x07) return s;
  s.fg = static_cast<std::int8_t>(attr & 0x0F);
  s.bg = static_cast<std::int8_t>((attr >> 4) & 0x07);
  s.blink = blink && (attr & 0x80) != 0;
  return s;
}

void append_sgr_change(std::string& out, const Style& from, const Style& to, ColorMode mode) {
  if (from == to) return;
  std::string delta = delta_params(from, to, mode);
  // A reset followed by what is on may be shorter than switching things off.
  std::string reset = "0";
  std::string rest = delta_params(Style{}, to, mode);
  if (!rest.empty()) reset += ';' + rest;
  out += "\x1b[";
  out += reset.size() < delta.size() ? reset : delta;
  out += 'm';
}

ColorMode color_mode_from_env(const char* no_color, const char* colorterm) {
  if (no_color != nullptr && no_color[0] != '\0') return ColorMode::kNone;
  if (colorterm != nullptr &&
      (ascii_equalci(colorterm, "truecolor") || ascii_equalci(colorterm, "24bit"))) {
    return ColorMode::kTrueColor;
  }
  return ColorMode::kIndexed16;
}

bool blink_from_env(const char* modcat_blink, ColorMode color) {
  if (modcat_blink != nullptr && modcat_blink[0] != '\0') {
    return std::strcmp(modcat_blink, "0") != 0;
  }
  return color != ColorMode::kNone;
}

}  // namespace platform
