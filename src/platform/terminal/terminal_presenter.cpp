#include "platform/terminal/terminal_presenter.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pc/keyboard.h"
#include "platform/pc/keymap.h"
#include "platform/pc/system.h"
#include "platform/pc/video.h"
#include "platform/terminal/terminal_tty.h"

namespace platform {

namespace {

// How long the rest of an escape sequence may take to come before a lone ESC
// counts as the Esc key.
constexpr int kEscWaitMs = 100;
constexpr std::size_t kKeyBufSize = 64;
// The frames' storage is taken when the presenter is made, so that drawing
// needs no heap later (an ending may come when it is exhausted).
constexpr std::size_t kRestoreCap = 256;
// How long the terminal may take to say where its cursor is. One that has not
// answered once is not asked again.
constexpr int kProbeMs = 250;

struct TerminalModule {
  int generation = 0;       // of the presenter in charge; 0: none
  int last_generation = 0;  // the last one handed out, kept from presenter to presenter
  TermRenderer r;
  std::string frame;
  std::string restore;
  char note[128] = {};
  unsigned char keys[kKeyBufSize] = {};
  std::size_t keylen = 0;
  bool keys_ended = false;
  TermRenderer before;    // the renderer before the frame being written
  bool silent = false;    // the terminal did not answer a probe
  bool ask_sync = false;  // the next probe asks about synchronized output
};

TerminalModule g;

// The command line's choices, kept apart from the presenter's state, which
// each new presenter resets.
struct DisplayChoices {
  DisplayChoice display = DisplayChoice::kEnv;
  ColorChoice color = ColorChoice::kAuto;
};
DisplayChoices g_choice;

// What the user reads once the terminal is given back: that the screen was
// clipped (the ending's summary line, written after it, says what failed).
void set_note() {
  char* const end = g.note + sizeof g.note;
  char* p = g.note;
  const auto add = [&](const char* text) {
    const std::size_t n = std::min<std::size_t>(std::strlen(text), end - p);
    std::memcpy(p, text, n);
    p += n;
  };
  add("modcat: the 80x25 screen was clipped to the ");
  p = std::to_chars(p, end, g.r.cols).ptr;
  add("x");
  p = std::to_chars(p, end, g.r.rows).ptr;
  add(" terminal\n");
  tty_set_note(g.note, static_cast<std::size_t>(p - g.note));
}

// Writes the frame; false when it was made for a terminal that has since
// been resized or used by the shell, and has to be made again.
bool write_frame() {
  if (g.frame.empty()) return true;
  g.restore.clear();
  render_restore(g.r, g.restore);
  const bool written = tty_write_frame(g.frame, g.restore);
  g.frame.clear();
  return written;
}

// Where the terminal's cursor is; false when the terminal cannot be asked
// or does not answer.
bool probe(TtyProbe* at) {
  if (g.silent) return false;
  switch (tty_probe(g.ask_sync, kProbeMs, at)) {
    case ProbeResult::kAnswered:
      if (g.ask_sync) g.r.synchronized = at->synchronized;
      g.ask_sync = false;
      return true;
    case ProbeResult::kNoAnswer:
      g.silent = true;
      return false;
    case ProbeResult::kNotAsked:
      break;
  }
  return false;
}

// Draws what changed, with a bell after it when `bell`.
void draw(bool bell = false) {
  if (g.generation == 0) return;
  for (;;) {
    if (tty_take_continued()) render_restart(g.r);
    int cols = 0, rows = 0;
    if (tty_take_resized() && tty_size(&cols, &rows) && (cols != g.r.cols || rows != g.r.rows)) {
      TtyProbe at;
      // The cursor stands at the start of the region's last line; a terminal
      // that put it elsewhere says nothing certain of the lines above.
      const int row = g.r.started && probe(&at) && at.col == 0 ? at.row : -1;
      render_resize(g.r, cols, rows, row, g.frame);
    }
    Frame f;
    f.mono = get_video_mode() == 7;
    f.cells = f.mono ? mono_memory() : color_memory();
    if (render_opens(g.r, f)) {
      TtyProbe at;
      // Text before the cursor stays, and so does whatever a terminal that
      // does not say might have there.
      g.r.start_below = !probe(&at) || at.col != 0;
    }
    const bool was_clipped = g.r.clipped;
    g.before = g.r;
    render_frame(g.r, f, g.frame);
    if (bell) g.frame += '\a';
    if (write_frame()) {
      if (g.r.clipped && !was_clipped) set_note();
      return;
    }
    // A stop or a size change came while the frame was made: what it drew
    // has not been shown.
    g.r = g.before;
  }
}

class TerminalPresenter final : public Presenter {
 public:
  explicit TerminalPresenter(int generation) : generation_(generation) {}

  // The cells are already in video memory; frames are drawn from there.
  void glyph(std::uint8_t) override {}
  void newline() override {}

  void scrolled(int left, int top, int right, int bottom) override {
    // Only a scroll of the whole screen moves the terminal's lines; a window
    // that scrolls is redrawn by difference.
    if (mine() && left == 0 && top == 0 && right == kScreenCols - 1 && bottom == kScreenRows - 1) {
      render_scrolled(g.r);
    }
  }

  void flush() override {
    if (mine()) draw();
  }

  void bell(unsigned) override {
    if (mine()) draw(true);
  }

  void begin_ending() override { flush(); }

  void pause(unsigned milliseconds) override {
    if (!mine()) return;
    draw();
    pause_ms(milliseconds);
  }

  void shutdown() override {
    if (!mine()) return;
    draw();
    tty_give_back();
    g.generation = 0;
  }

 private:
  bool mine() const { return g.generation == generation_; }
  int generation_;
};

}  // namespace

bool terminal_wanted(const char* modcat_display, const char* term, bool stdout_is_tty) {
  if (modcat_display != nullptr && std::strcmp(modcat_display, "plain") == 0) return false;
  if (modcat_display != nullptr && std::strcmp(modcat_display, "terminal") == 0) return true;
  if (!stdout_is_tty || term == nullptr || term[0] == '\0') return false;
  return std::strcmp(term, "dumb") != 0 && std::strcmp(term, "unknown") != 0;
}

void set_display_choice(DisplayChoice display, ColorChoice color) {
  g_choice.display = display;
  g_choice.color = color;
}

TerminalOptions terminal_options_from_env() {
  TerminalOptions o;
  const char* no_color = g_choice.color == ColorChoice::kAuto ? std::getenv("NO_COLOR") : nullptr;
  o.render.color = g_choice.color == ColorChoice::kNever
                       ? ColorMode::kNone
                       : color_mode_from_env(no_color, std::getenv("COLORTERM"));
  o.render.utf8 = tty_utf8();
  o.render.blink = blink_from_env(std::getenv("MODCAT_BLINK"), o.render.color);
  const char* term = tty_term();
  o.ask_sync = term == nullptr || std::strncmp(term, "linux", 5) != 0;
  return o;
}

std::unique_ptr<Presenter> make_terminal_presenter_with(const TerminalOptions& options) {
  tty_take(options.out_fd, options.err_fd, options.keyboard, options.key_fd);
  int cols = options.cols, rows = options.rows;
  tty_size(&cols, &rows);
  const int generation = g.last_generation + 1;
  g = TerminalModule{};
  g.frame.reserve(kMaxFrameBytes);
  g.restore.reserve(kRestoreCap);
  render_init(g.r, cols, rows, options.render);
  g.ask_sync = options.ask_sync;
  g.generation = g.last_generation = generation;
  set_terminal_keys(TerminalKeys{terminal_keys_active, terminal_readkey});
  return std::make_unique<TerminalPresenter>(g.generation);
}

// MODCAT_DISPLAY names the presenter; without it a terminal on standard output
// gets the terminal presenter.
std::unique_ptr<Presenter> choose_terminal_presenter() {
  static constexpr const char* kChosen[] = {nullptr, "auto", "plain", "terminal"};
  const char* chosen = kChosen[static_cast<int>(g_choice.display)];
  if (!terminal_wanted(chosen != nullptr ? chosen : std::getenv("MODCAT_DISPLAY"), tty_term(),
                       tty_stdout_is_terminal())) {
    return nullptr;
  }
  return make_terminal_presenter_with(terminal_options_from_env());
}

void install_terminal_display() { set_terminal_display(choose_terminal_presenter); }

bool terminal_keys_active() { return g.generation != 0 && tty_input_fd() >= 0; }

std::uint16_t terminal_readkey(int timeout_ms) {
  if (!terminal_keys_active() || g.keys_ended) return 0;
  draw();  // what asks for the key is on the screen before the wait
  for (;;) {
    if (g.keylen > 0) {
      KeyDecode d = decode_key(g.keys, g.keylen, false);
      if (d.length == 0) {
        long n = tty_read(g.keys + g.keylen, kKeyBufSize - g.keylen, kEscWaitMs);
        if (n > 0) {
          g.keylen += static_cast<std::size_t>(n);
          continue;
        }
        d = decode_key(g.keys, g.keylen, true);
      }
      std::memmove(g.keys, g.keys + d.length, g.keylen - d.length);
      g.keylen -= d.length;
      if (d.key != 0) return d.key;
      continue;
    }
    long n = tty_read(g.keys, kKeyBufSize, timeout_ms);
    if (n < 0) {
      g.keys_ended = true;
      return 0;
    }
    if (n == 0) {
      if (timeout_ms >= 0) return 0;
      draw();  // a signal came: the program may have been resumed or resized
      continue;
    }
    g.keylen = static_cast<std::size_t>(n);
  }
}

}  // namespace platform
