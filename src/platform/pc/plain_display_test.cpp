/*
 * Runs the plain presenter against real files in a scratch directory and compares the bytes that
 * reach them, then puts a recording presenter in charge to see which display calls arrive there.
 * The fixture opens the descriptors and feeds strings through glyph and newline. Text waits in the
 * presenter's buffer, so a file is checked after a flush, an ending or a shutdown, except where
 * the waiting itself is under test.
 */
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos/testing_tempdir.h"
#include "platform/pc/display.h"
#include "platform/pc/presenter.h"

namespace platform {
namespace {

class PlainDisplayTest : public testing_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    out_ = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    err_ = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    both_ = ::open("both.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  // The presenter does not close the descriptors it is given, so the fixture does.
  void TearDown() override {
    ::close(out_);
    ::close(err_);
    ::close(both_);
    TempDirTest::TearDown();
  }
  static void text(Presenter& p, const std::string& s) {
    for (unsigned char c : s) {
      // A line feed must go through newline(): glyph() would draw byte 0Ah as a symbol.
      if (c == '\n') {
        p.newline();
      } else {
        p.glyph(c);
      }
    }
  }
  int out_ = -1, err_ = -1, both_ = -1;
};

TEST_F(PlainDisplayTest, GlyphsAsUtf8AndNewlinesOnly) {
  auto p = make_plain_presenter(out_, err_);
  text(*p, "[  7] Galactic\n");
  p->glyph(0x10);
  p->glyph(0xDB);
  p->glyph(0x1B);  // an escape byte shows as its arrow, never as an escape
  // As glyphs, 07h and 0Dh come out as a bullet and a note; only bell() means the bell, and it
  // writes nothing here.
  p->glyph(0x07);
  p->glyph(0x0D);
  p->bell(1792);
  p->pause(10);
  p->scrolled(0, 0, 79, 24);
  p->flush();
  EXPECT_EQ(get("out.txt"),
            "[  7] Galactic\n\xE2\x96\xBA\xE2\x96\x88\xE2\x86\x90\xE2\x80\xA2\xE2\x99\xAA");
  // The last glyph left its line open, so shutdown adds the line feed that back() finds below.
  p->shutdown();
  EXPECT_EQ(get("err.txt"), "");
  const std::string out = get("out.txt");
  EXPECT_EQ(out.back(), '\n');
  for (unsigned char c : out) EXPECT_TRUE(c == '\n' || c >= 0x20) << int{c};
}

TEST_F(PlainDisplayTest, AnEndingGoesToStandardErrorInOrder) {
  auto p = make_plain_presenter(out_, err_);
  text(*p, "[  1] One\nhalf");
  // "half" is still in the buffer: it goes to the first descriptor and gets its line feed before
  // the switch to the second.
  p->begin_ending();
  text(*p, "05-MAR-95 14:07:08\nGMDNAM: CAN'T OPEN \"X.MDF\"");
  p->shutdown();
  p->shutdown();  // a second shutdown adds nothing
  EXPECT_EQ(get("out.txt"), "[  1] One\nhalf\n");
  EXPECT_EQ(get("err.txt"), "05-MAR-95 14:07:08\nGMDNAM: CAN'T OPEN \"X.MDF\"\n");

  // One descriptor for both streams (2>&1) keeps the order of the text.
  auto q = make_plain_presenter(both_, both_);
  text(*q, "listed");
  q->begin_ending();
  text(*q, "ended\n");
  // "ended" brought its own line feed, so none is added.
  q->shutdown();
  EXPECT_EQ(get("both.txt"), "listed\nended\n");
}

// Into a file, a print call's text waits for the buffer to fill or for a
// flush (a key read, an ending, the end of the run): one write per buffer,
// not one per line.
TEST_F(PlainDisplayTest, AFileGetsTheLinesOfPrintCallsInOneWrite) {
  auto p = make_plain_presenter(out_, err_);
  text(*p, "SAVING MAILER.IBM\n");
  p->print_done();
  text(*p, "SAVING MAILER.ANS\n");
  p->print_done();
  // A regular file is no terminal, so print_done holds the 36 bytes, far below the 4096 that force
  // a write.
  EXPECT_EQ(get("out.txt"), "");
  p->flush();
  EXPECT_EQ(get("out.txt"), "SAVING MAILER.IBM\nSAVING MAILER.ANS\n");
  text(*p, "SAVING MAILER.ASC\n");
  p->print_done();
  p->begin_ending();
  EXPECT_EQ(get("out.txt"), "SAVING MAILER.IBM\nSAVING MAILER.ANS\nSAVING MAILER.ASC\n");
  p->shutdown();
}

TEST_F(PlainDisplayTest, StreamsWithoutTextGetNoNewline) {
  auto p = make_plain_presenter(out_, err_);
  // An unwritten stream has no line to finish.
  p->shutdown();
  EXPECT_EQ(get("out.txt"), "");
  EXPECT_EQ(get("err.txt"), "");
}

TEST_F(PlainDisplayTest, LongOutputIsWrittenWhole) {
  auto p = make_plain_presenter(out_, err_);
  std::string want;
  // At three bytes a glyph, the buffer goes out after 1366 glyphs (4098 bytes). The 60000 bytes
  // make 14 such writes, and shutdown writes the remaining 2628.
  for (int i = 0; i < 20000; ++i) {
    p->glyph(0xC4);
    want += "\xE2\x94\x80";
  }
  p->shutdown();
  EXPECT_EQ(get("out.txt"), want + "\n");
}

// Records the calls that reach the presenter.
class Recorder final : public Presenter {
 public:
  explicit Recorder(std::vector<std::string>* log) : log_(log) {}
  void glyph(std::uint8_t ch) override { log_->push_back("glyph " + std::to_string(ch)); }
  void newline() override { log_->push_back("newline"); }
  void scrolled(int l, int t, int r, int b) override {
    log_->push_back("scrolled " + std::to_string(l) + "," + std::to_string(t) + "," +
                    std::to_string(r) + "," + std::to_string(b));
  }
  // print_done is not overridden, so its default lands here too.
  void flush() override { log_->push_back("flush"); }
  void bell(unsigned d) override { log_->push_back("bell " + std::to_string(d)); }
  void begin_ending() override { log_->push_back("ending"); }
  void pause(unsigned ms) override { log_->push_back("pause " + std::to_string(ms)); }
  void shutdown() override { log_->push_back("shutdown"); }

 private:
  std::vector<std::string>* log_;
};

TEST(DisplayTest, CallsReachThePresenterInCharge) {
  std::vector<std::string> log;
  set_presenter_for_tests(std::make_unique<Recorder>(&log));
  display_glyph(65);
  display_newline();
  display_scrolled(12, 10, 70, 14);
  display_bell(0);  // a silent bell is no bell
  display_bell(1792);
  display_begin_ending();
  display_pause(10);
  display_flush();
  display_print_done();  // a presenter that holds no text flushes
  display_shutdown();
  // Takes the recorder out of charge before the log it points to is destroyed.
  set_presenter_for_tests(nullptr);
  EXPECT_EQ(log,
            (std::vector<std::string>{"glyph 65", "newline", "scrolled 12,10,70,14", "bell 1792",
                                      "ending", "pause 10", "flush", "flush", "shutdown"}));
}

}  // namespace
}  // namespace platform
