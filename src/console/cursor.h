// The cursor's look: hidden, underline or half-height block, with the scan
// lines of the display type, and a short history to go back through.
#pragma once

namespace console {

// 0 hidden, 1 normal underline, 2 half-height block. Records the shape and
// sets it; any other value is ignored (there are no lines for it).
void cursorshape(int shape);
// Goes back one entry of the history and sets that shape; the oldest stays.
void restoreshape();
// The shape in force.
int curshape();

void reset_cursor();

}  // namespace console
