// Checked allocation: none of these returns without a block; when the heap
// cannot give one (or 0 bytes are asked for) the run takes the out-of-memory
// ending. Blocks are released with std::free.
#pragma once

#include <cstdint>

namespace failure {

void* getmem(std::uint16_t size);
void* getzmem(std::uint16_t size);
char* dupstr(const char* s);
void* resizemem(void* old, std::uint16_t oldsize, std::uint16_t newsize);

// Routes every failed operator new of the program to outofmem.
void install_new_handler();

}  // namespace failure
