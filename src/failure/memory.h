// Checked allocation: none of these returns without a block; when the heap
// cannot give one (or 0 bytes are asked for) the run takes the out-of-memory
// ending. Blocks are released with std::free.
#pragma once

#include <cstddef>
#include <cstdint>

namespace failure {

// A block of size bytes, its contents undefined.
void* getmem(std::uint16_t size);
// A block of size bytes, all zero.
void* getzmem(std::uint16_t size);
// A copy of s in a block of its own (however long s is).
char* dupstr(const char* s);
// A block of newsize bytes holding the first min(oldsize, newsize) bytes of
// old, which is released (old may be null); old stays whole when the heap
// runs out, since the ending comes before it is touched.
void* resizemem(void* old, std::uint16_t oldsize, std::uint16_t newsize);

// Readies the endings before anything else of the run needs the heap: sets a
// reserve block aside for the out-of-memory ending to free at its start, and
// routes every failed operator new to outofmem. Called first thing in main;
// it touches no file, so that --version and --help cost no more than a start.
void install_new_handler();

// Gives the reserve block back to the heap (once; later calls do nothing).
void release_reserve();

// Fault injection for tests: a gate asked before each allocation of the run
// once install_new_handler has been called; when it answers true the
// allocation fails as on an exhausted heap. The program itself installs none:
// only a test link does (see allocfail_testing.cpp), together with an operator
// new of its own that asks the gate through alloc_refused().
using AllocGate = bool (*)(std::size_t size);
void set_alloc_gate(AllocGate gate);
bool alloc_refused(std::size_t size);

}  // namespace failure
