// Reading the module name out of a module description file.
#pragma once

#include <string>

namespace app {

// The text after the line's "Module Name:" prefix (any case, first column),
// blanks before it and white space after it dropped. Lines are read in pieces
// of 39 characters, so the name holds at most 27. Ends the run when the file
// cannot be opened or holds no such line.
std::string gmdnam(const char* path);

}  // namespace app
