// The queue of option changes between the driver and the rewriter.
//
// At most kMaxChanges changes per batch; the list keeps its own copies of the
// names and values. A batch stays queued after it was applied, until the next
// setcnf discards it and starts a new one.
#pragma once

namespace msgsrc {

constexpr int kMaxChanges = 100;

// Queues a change (copies of both texts); a change beyond kMaxChanges in one
// batch ends the run.
void setcnf(const char* name, const char* value);
// The first queued change whose option name equals name, case ignored; -1 if none.
// A change it returns counts as found from then on.
int findcnf(const char* name);
// Whether findcnf has returned the change queued under name since it was
// queued: false for a change no block of the file held.
bool cnffound(const char* name);
// The new value of change index; null for an index that holds no change.
const char* cnfvalue(int index);
int cnfcount();
// Set by applyem on every way out: the next setcnf starts a new batch.
void cnfrelease();
// For tests: release every change and return to the empty list.
void reset_changes();

}  // namespace msgsrc
