// The keyboard: keys as the BIOS delivers them (character code low, scan code
// high), either as one value or, for keys without a character, as 0 followed
// by the scan code.
#pragma once

namespace console {

// Waits for a key: its character code, or the scan code times 256 when it has
// none. At the end of input it returns 0 at once.
int getkey();
// 1 when keynext holds a scan code back or a key is waiting; never waits.
int keyready();
// The next key's character code, or 0 and then, on the next call, its scan code.
int keynext();
// Scan code of the last key read by getkey or keynext.
int lastscan();

// The processor's interrupt flag. Nothing of this program runs asynchronously
// on this machine, so the flag only records the state for callers that bracket
// a stretch with intoff/inton.
void intoff();
void inton();
int interrupts_enabled();

void reset_keys();

}  // namespace console
