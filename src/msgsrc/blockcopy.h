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
#include <vector>

#include "msgsrc/optblock.h"
#include "msgsrc/optwrite.h"

namespace msgsrc {

// Where the blocks of a file this run wrote lie in it.
struct Layout {
  struct Block {
    long long at = 0;       // where its bytes begin
    char name[kNameCap]{};  // its option name (NUL after a shorter one)
  };
  std::vector<Block> blocks;
  long long tail_at = 0;  // the text after the last block
  long long size = 0;     // the whole file
};

// Reads every block of in and writes it to out, changed as the queue says,
// then the text after the last block; the layout of what was written goes to
// *laid when it is not null.
void copy_parsed(BlockReader& in, BlockWriter& out, Layout* laid);

// The same for a source that holds exactly the bytes whose layout was is
// (a file this run wrote): only the blocks a change names are read.
void copy_kept(BlockReader& in, BlockWriter& out, const Layout& was, Layout* laid);

}  // namespace msgsrc
