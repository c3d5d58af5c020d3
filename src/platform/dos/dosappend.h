// Appending lines to a file of the current directory without the heap, for
// the crash log: the endings of the run may come when the heap is exhausted.
// The name is resolved by DOS rules (an existing file under the name in
// another case is the one appended to) when it is prepared, which needs the
// heap; the appends themselves take nothing from it.
#pragma once

#include <cstddef>

namespace platform {

// Resolves the name now and keeps the result in fixed storage; false when the
// name cannot name a file here (a name prepared before then stays).
bool dos_append_prepare(const char* dos_name);

// Opens the file (creating it when missing) for appending, as DOS mode "at"
// does; the handle, or -1 when it cannot be opened. A name other than the
// prepared one is prepared first; while a preparation is under way (the heap
// ran out in it) the name is taken as it stands.
int dos_append_open(const char* dos_name);
// Writes the text with each LF as CR LF; write errors are not reported.
void dos_append_write(int handle, const char* text, std::size_t len);
void dos_append_close(int handle);
// Why the last dos_append_open that failed did, as the system says it.
const char* dos_append_failure();

// For tests: forgets the prepared name.
void reset_dos_append();

}  // namespace platform
