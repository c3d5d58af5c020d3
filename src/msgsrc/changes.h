// The queue of option changes between the driver and the rewriter.
#pragma once

namespace msgsrc {

constexpr int kMaxChanges = 100;

void setcnf(const char* name, const char* value);
int findcnf(const char* name);  // index, or -1
const char* cnfvalue(int index);
int cnfcount();
// Set by applyem on every way out: the next setcnf starts a new batch.
void cnfrelease();
void reset_changes();

}  // namespace msgsrc
