/*
 * Opens image rectangles on the text screen and checks both the frames they pass through and the
 * cells they leave behind. A step hook measures the drawn area at a step and appends it to
 * g_steps, which the tests then read. The measuring works by contrast: the screen is filled with
 * dots first and the image holds only letters, so a cell that is no longer a dot has been drawn.
 * The fill must therefore come before the window opens.
 */
#include "console/explode.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/console_testing.h"

namespace console {
namespace {

using testing::attr_at;
using testing::cell;
using testing::fill_screen;
using testing::fresh_console;
using testing::text_at;

// The low three bits are zero, so a shadowed cell, whose attribute is masked with 0x07, reads 0
// and differs from an untouched one.
constexpr std::uint8_t kBackAttr = 0x70;

// Nine rows of 80 cells, each cell telling its place: the row in the
// character, the column in the attribute (which has background bits, so that
// the shadow shows).
std::vector<std::uint8_t> make_image() {
  std::vector<std::uint8_t> image(9 * 80 * 2);
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 80; ++c) {
      image[(r * 80 + c) * 2] = static_cast<std::uint8_t>('a' + r);
      image[(r * 80 + c) * 2 + 1] = static_cast<std::uint8_t>(0x80 | c);
    }
  }
  return image;
}

// True when the screen shows image cell (ic, ir) at (sc, sr).
bool shows(const std::vector<std::uint8_t>& image, int ic, int ir, int sc, int sr) {
  const std::uint8_t* want = cell(image.data(), ic, ir);
  const std::uint8_t* got = cell(platform::color_memory(), sc, sr);
  return want[0] == got[0] && want[1] == got[1];
}

struct Box {
  int left, top, right, bottom;
  friend bool operator==(const Box&, const Box&) = default;
};

// The cells drawn so far: all that no longer holds the background character.
Box drawn_box() {
  // The box starts inverted, so the first drawn cell sets all four edges; with nothing drawn it is
  // returned as it stands.
  Box b{80, 25, -1, -1};
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      if (text_at(c, r, 1) == ".") continue;
      b = Box{std::min(b.left, c), std::min(b.top, r), std::max(b.right, c), std::max(b.bottom, r)};
    }
  }
  return b;
}

std::vector<Box> g_steps;
// Step 1 starts a new list, so a second window in the same test is measured by itself. After that
// the number must be one more than the boxes held: step 3 needs two.
void record_step(int step) {
  if (step == 1) g_steps.clear();
  EXPECT_EQ(step, static_cast<int>(g_steps.size()) + 1);
  g_steps.push_back(drawn_box());
}

class ExplodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_console();
    fill_screen('.', kBackAttr);
    g_steps.clear();
    set_explode_step_hook(record_step);
  }
  void TearDown() override { set_explode_step_hook(nullptr); }
  const std::vector<std::uint8_t> image = make_image();
};

TEST_F(ExplodeTest, CrashBoxGrowsInSeventeenStepsAndCastsItsShadow) {
  explodewin(image.data(), 0, 0, 66, 8, 7, 8);
  ASSERT_EQ(g_steps.size(), 17u);
  for (int k = 1; k <= 17; ++k) {
    // The sides move two columns and the top and bottom one row per step until they meet the
    // window. Step 5 gives 31, 8, 49, 16, where only the width still has to grow; step 17 gives 7,
    // 8, 73, 16.
    const Box want{std::max(7, 41 - 2 * k), std::max(8, 13 - k), std::min(73, 39 + 2 * k),
                   std::min(16, 11 + k)};
    EXPECT_EQ(g_steps[k - 1], want) << "step " << k;
  }
  EXPECT_EQ(g_steps[0], (Box{39, 12, 41, 12}));      // the first frame: 3 by 1
  EXPECT_EQ(g_steps[4].bottom - g_steps[4].top, 8);  // full height after step 5

  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const bool window = c >= 7 && c <= 73 && r >= 8 && r <= 16;
      // The shadow is the window moved two columns right and one row down, less the window itself;
      // columns 74 and 75 take in the corner at row 17.
      const bool shadow =
          (r == 17 && c >= 9 && c <= 73) || ((c == 74 || c == 75) && r >= 9 && r <= 17);
      if (window) {
        ASSERT_TRUE(shows(image, c - 7, r - 8, c, r)) << c << "," << r;
      } else {
        ASSERT_EQ(text_at(c, r, 1), ".") << c << "," << r;
        ASSERT_EQ(attr_at(c, r), shadow ? (kBackAttr & 0x07) : kBackAttr) << c << "," << r;
      }
    }
  }
}

TEST_F(ExplodeTest, WithoutAnimationOneStepDrawsTheWholeWindow) {
  set_explodeanim(0);
  explodeflat(image.data(), 0, 0, 66, 8, 7, 8);
  ASSERT_EQ(g_steps.size(), 1u);
  EXPECT_EQ(g_steps[0], (Box{7, 8, 73, 16}));
  EXPECT_EQ(attr_at(20, 17), kBackAttr);  // flat: no shadow
}

// The window is 10 by 3. At (69, 5) its right edge is column 78, so only column 79 is left for the
// right strip, in rows 6 to 8, while the bottom strip covers columns 71 to 78.
TEST_F(ExplodeTest, ShadowStopsAtTheScreensEdges) {
  static const struct {
    int dx, dy;
    int bottom_strip_row;  // -1: none
    int right_cols;        // columns of the right strip
    int right_last_row;
  } cases[] = {
      {30, 22, -1, 2, 24},  // bottom row 24: no bottom strip
      {69, 5, 8, 1, 8},     // right column 78: a one-column strip
      {70, 5, 8, 0, 0},     // right column 79: none
  };
  for (const auto& c : cases) {
    fill_screen('.', kBackAttr);
    explodewin(image.data(), 0, 0, 9, 2, c.dx, c.dy);
    const int ex = c.dx + 9;
    for (int r = 0; r < 25; ++r) {
      for (int col = 0; col < 80; ++col) {
        if (col >= c.dx && col <= ex && r >= c.dy && r <= c.dy + 2) continue;
        const bool bottom = r == c.bottom_strip_row && col >= c.dx + 2 && col <= ex;
        const bool right =
            col > ex && col <= ex + c.right_cols && r >= c.dy + 1 && r <= c.right_last_row;
        ASSERT_EQ(attr_at(col, r), bottom || right ? 0 : kBackAttr)
            << "window at " << c.dx << "," << c.dy << ": cell " << col << "," << r;
      }
    }
  }
}

TEST_F(ExplodeTest, ExplodehereOpensWhereTheRectangleLies) {
  explodehere(image.data(), 10, 5, 20, 7);
  for (int r = 5; r <= 7; ++r) {
    for (int c = 10; c <= 20; ++c) EXPECT_TRUE(shows(image, c, r, c, r)) << c << "," << r;
  }
  EXPECT_EQ(drawn_box(), (Box{10, 5, 20, 7}));
}

TEST_F(ExplodeTest, OneCellInOneStep) {
  explodewin(image.data(), 3, 4, 3, 4, 50, 10);
  ASSERT_EQ(g_steps.size(), 1u);
  EXPECT_TRUE(shows(image, 3, 4, 50, 10));
  EXPECT_EQ(drawn_box(), (Box{50, 10, 50, 10}));
  // The bottom strip would start at column 52, past the right edge at 50, so it is empty and the
  // shadow is just these two cells.
  EXPECT_EQ(attr_at(51, 11), 0);
  EXPECT_EQ(attr_at(52, 11), 0);
  EXPECT_EQ(attr_at(50, 11), kBackAttr);
}

TEST_F(ExplodeTest, CellsOffTheScreenAreDropped) {
  explodewin(image.data(), 0, 0, 66, 8, 70, 20);
  for (int r = 20; r < 25; ++r) {
    for (int c = 70; c < 80; ++c) EXPECT_TRUE(shows(image, c - 70, r - 20, c, r));
  }
  EXPECT_EQ(drawn_box(), (Box{70, 20, 79, 24}));

  fill_screen('.', kBackAttr);
  // Five columns hang off the left edge, so image column 5 lands in screen column 0 and only
  // columns 0 to 4 are drawn.
  explodeflat(image.data(), 0, 0, 9, 2, -5, 0);
  EXPECT_TRUE(shows(image, 5, 0, 0, 0));
  EXPECT_EQ(drawn_box(), (Box{0, 0, 4, 2}));
}

TEST_F(ExplodeTest, WindowsGoToVideoMemoryEvenWithAnOffScreenBuffer) {
  std::vector<std::uint8_t> buf(kConsoleBufferBytes, 0);
  setwindow(buf.data(), 0, 0, 79, 24, 1);
  explodeflat(image.data(), 0, 0, 9, 2, 0, 0);
  EXPECT_TRUE(shows(image, 9, 2, 9, 2));
  EXPECT_EQ(buf, std::vector<std::uint8_t>(kConsoleBufferBytes, 0));
}

TEST_F(ExplodeTest, PrintatCountsFromTheLastWindow) {
  explodewin(image.data(), 0, 0, 66, 8, 7, 8);
  // The window's corner (7, 8) is the origin, so (2, 1) means screen cell (9, 9).
  printat(2, 1, "%s%d", "hi", 5);
  EXPECT_EQ(text_at(9, 9, 3), "hi5");
  setorigin(0, 0);
  printat(1, 1, "o");
  EXPECT_EQ(text_at(1, 1, 1), "o");
}

}  // namespace
}  // namespace console
