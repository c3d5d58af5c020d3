/*
 * Passes the console's display calls on to one active presenter. That is the one g owns or, while
 * g owns none, the standby plain presenter, so the calls work before display_init() and after
 * display_shutdown(). set_terminal_display() has to come before display_init(), which asks the
 * chooser just once.
 */
#include "platform/pc/display.h"

#include <unistd.h>

#include "platform/pc/presenter.h"

namespace platform {

namespace {

struct DisplayModule {
  std::unique_ptr<Presenter> presenter;  // null: the standby plain presenter
  PresenterChooser terminal = nullptr;
};

DisplayModule g;

Presenter& active() { return g.presenter ? *g.presenter : standby_plain_presenter(); }

}  // namespace

void set_terminal_display(PresenterChooser chooser) { g.terminal = chooser; }

void set_presenter_for_tests(std::unique_ptr<Presenter> presenter) {
  g.presenter = std::move(presenter);
}

void display_init(bool plain_only) {
  // Flushed first, so that text held by the outgoing presenter comes before anything the next one
  // shows.
  active().flush();
  std::unique_ptr<Presenter> chosen;
  // With plain_only, no chooser or a null result, chosen stays null and active() falls back to the
  // standby.
  if (!plain_only && g.terminal != nullptr) chosen = g.terminal();
  if (g.presenter) g.presenter->shutdown();
  g.presenter = std::move(chosen);
}

void display_glyph(std::uint8_t ch) { active().glyph(ch); }

void display_newline() { active().newline(); }

void display_scrolled(int left, int top, int right, int bottom) {
  active().scrolled(left, top, right, bottom);
}

void display_flush() { active().flush(); }

void display_print_done() { active().print_done(); }

void display_bell(unsigned divisor) {
  if (divisor != 0) active().bell(divisor);
}

void display_begin_ending() { active().begin_ending(); }

void display_pause(unsigned milliseconds) { active().pause(milliseconds); }

void display_shutdown() {
  active().shutdown();
  g.presenter.reset();
}

}  // namespace platform
