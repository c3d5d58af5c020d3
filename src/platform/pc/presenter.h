// What presents the emulated screen: the display calls of display.h go to one
// presenter, chosen at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // The console wrote a glyph cell at the cursor (the cell already holds it).
  virtual void glyph(std::uint8_t ch) = 0;
  // The console acted on a line feed.
  virtual void newline() = 0;
  // The console scrolled the rectangle up by one row.
  virtual void scrolled(int left, int top, int right, int bottom) = 0;
  // A drawing step is complete, or someone else is about to write or read:
  // everything held goes out now.
  virtual void flush() = 0;
  // A print call is complete. A presenter that writes into a file or a pipe
  // may hold the text for a later flush, so that a run of short lines costs
  // one write per buffer; by default it flushes.
  virtual void print_done() { flush(); }
  // The bell, with the speaker's timer divisor (never 0 here).
  virtual void bell(unsigned divisor) = 0;
  // An ending begins: what follows is its report.
  virtual void begin_ending() = 0;
  // A pause between animation steps.
  virtual void pause(unsigned milliseconds) = 0;
  // The run ends; may be called more than once. Destroying a presenter does
  // not end it: the owner calls this first.
  virtual void shutdown() = 0;
};

// The text stream for pipes, files and CI, written to the two descriptors
// (normally 1 and 2; an ending's report goes to the second).
std::unique_ptr<Presenter> make_plain_presenter(int out_fd, int err_fd);

// The plain presenter on descriptors 1 and 2 in static storage: in charge
// before a presenter is chosen and after the chosen one has been released.
Presenter& standby_plain_presenter();

// Where the terminal display adapter plugs in (it sits above the PC, which
// knows only this interface): chooser makes its presenter when that is the
// one to use, else null. Until one is set, or when it gives null, the plain
// presenter serves a terminal too. Set before display_init().
using PresenterChooser = std::unique_ptr<Presenter> (*)();
void set_terminal_display(PresenterChooser chooser);

// For tests: puts a presenter in charge; null brings back the default plain
// presenter on descriptors 1 and 2.
void set_presenter_for_tests(std::unique_ptr<Presenter> presenter);

}  // namespace platform
