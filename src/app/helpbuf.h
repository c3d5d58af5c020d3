// The driver's help buffer: one help text at a time, in both modes.
#pragma once

#include <cstddef>

namespace app {

// A help text is NUL-terminated in it, so it holds at most 10239 bytes.
constexpr std::size_t kHelpBufSize = 10240;

}  // namespace app
