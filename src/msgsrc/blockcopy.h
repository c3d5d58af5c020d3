// The copy loops of a rewrite: every block of the source to the new file,
// the queued changes applied.
//
// A rewrite notes where it wrote each block (its layout). When the next
// rewrite reads the very file that one left, it need not read every block
// again to learn what it already knows: it copies the runs of blocks that no
// queued change names as they stand, in large pieces, and reads only the
// blocks a change names. Both ways write the same bytes, because a block in
// written form reads back into a block that is written the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "msgsrc/optblock.h"
#include "msgsrc/optwrite.h"

namespace msgsrc {

// Where the blocks of a file this run wrote lie in it: one after the other
// from its start, then the text after the last block. A rewrite keeps every
// block, so the next layout differs only in the lengths of changed blocks.
struct Layout {
  struct Block {
    char name[kNameCap]{};  // its option name (NUL after a shorter one)
    std::uint32_t len = 0;  // its bytes
  };
  std::deque<Block> blocks;  // in pieces: no copy of it all as it grows
  long long size = 0;        // the whole file
  bool whole = true;         // false when a block was too long to note
};

// Reads every block of in and writes it to out, changed as the queue says,
// then the text after the last block; the layout of what was written goes to
// *laid when it is not null.
void copy_parsed(BlockReader& in, BlockWriter& out, Layout* laid);

// The same for a source that holds exactly the bytes laid out as *laid says
// (a file this run wrote, laid->whole): only the blocks a change names are
// read. *laid becomes the layout of what was written.
void copy_kept(BlockReader& in, BlockWriter& out, Layout* laid);

}  // namespace msgsrc
