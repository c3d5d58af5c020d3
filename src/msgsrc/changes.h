// The queue of option changes between the driver and the rewriter.
//
// At most kMaxChanges changes per batch; the list keeps its own copies of the
// names, and of the values in the form the rewrite writes them. A batch stays
// queued after it was applied, until the next setcnf discards it and starts a
// new one.
#pragma once

#include <cstddef>

namespace msgsrc {

constexpr int kMaxChanges = 100;

// Queues a change (copies of both texts: the caller's may change after the
// call); a change beyond kMaxChanges in one batch ends the run.
void setcnf(const char* name, const char* value);
// The first queued change whose option name equals name, case ignored; -1 if none.
// A change it returns counts as found from then on.
int findcnf(const char* name);
// findcnf for a name of at most 8 characters given as 8 bytes, zeros after a
// shorter one (as a rewrite notes the names of the blocks it wrote).
int findcnf8(const char* name8);
// Whether findcnf has returned the change queued under name since it was
// queued: false for a change no block of the file held.
bool cnffound(const char* name);
// The new value of change index as a text in written form (its CRs dropped,
// see msgsrc/textgrammar.h): the bytes, and their count in *size, until the
// next setcnf; null for an index that holds no change.
const char* cnfwritten(int index, std::size_t* size);
int cnfcount();
// Set by applyem on every way out: the next setcnf starts a new batch.
void cnfrelease();
// For tests: release every change and return to the empty list.
void reset_changes();

}  // namespace msgsrc
