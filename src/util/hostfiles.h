// The host's files this program reads and writes, by their DOS names (a name
// is found without regard to case), written once.
#pragma once

namespace util {

// The host's configuration: the languages.
inline constexpr const char* kConfigFile = "NORVEX.CFG";
// The message source build mode rewrites.
inline constexpr const char* kMsgSource = "MODINFO.MSG";
// The compiled message file SAVE mode reads.
inline constexpr const char* kCompiledFile = "MODINFO.MCV";
// The crash log every fatal ending appends to.
inline constexpr const char* kCrashLog = "CATASTRO.TXT";

}  // namespace util
