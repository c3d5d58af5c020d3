// Appending lines to a file of the current directory without the heap, for
// the crash log: the endings of the run may come when the heap is exhausted.
// The name is resolved by DOS rules (an existing file under the name in
// another case is the one appended to) when the file is opened, from fixed
// storage, so nothing is settled at start-up and no ending takes the heap.
#pragma once

#include <cstddef>

namespace platform {

// Opens the file (creating it when missing) for appending, as DOS mode "at"
// does; the handle, or -1 when it cannot be opened. A plain name (no
// directory part) is resolved without the heap; a path with directories
// through the DOS path rules, which need it. Only a regular file of one name
// is appended to: a symbolic link (even one that points nowhere), a second
// name of a file (a hard link), a FIFO or a device is refused, without
// waiting on it.
int dos_append_open(const char* dos_name);
// Writes the text with each LF as CR LF; write errors are not reported.
void dos_append_write(int handle, const char* text, std::size_t len);
void dos_append_close(int handle);
// Why the last dos_append_open that failed did, in words (dos_strerror).
const char* dos_append_failure();

// For tests: forgets the last failure.
void reset_dos_append();

}  // namespace platform
