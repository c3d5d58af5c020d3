// --list: what the catalogue holds, read without changing anything.
#pragma once

namespace app {

// Build mode's catalogue, from MODINFO.MSG: one entry per module number that
// has any of its five blocks (NAMnnn, MODnnn, HLPnnnI/A/C), with the name,
// the base name, the size of each help text and the blocks it lacks. SAVE
// mode's (save), from MODINFO.MCV: each slot whose base name or help texts
// are not empty, with the sizes of the stored texts per language. As text or
// (json) as one JSON object on standard output; the exit status (0).
int list_catalogue(bool save, bool json);

}  // namespace app
