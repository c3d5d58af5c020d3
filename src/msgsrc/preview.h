// A dry run of the rewrites, and the record of what the rewrites change.
//
// In a dry run (util::run_mode().dry_run) applyem runs exactly as in a real
// one up to where bytes would reach the directory: its new file, made as the
// real one is only when a rewrite would change the file, is an unnamed stream
// (the preview), and the next rewrite reads the preview in place of the file,
// so every batch sees what it would see in a real run. At the end the preview
// is compared with the file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/dos/dosfile.h"

namespace msgsrc {

// A first text that a rewrite of the dry run changed, for its report, which
// shows at most the first kChangeTextKept characters of a text (a JSON report
// all of it); a real run notes nothing.
constexpr std::size_t kChangeTextKept = 80;
struct TextChange {
  std::string option;
  std::string old_text;
  std::string new_text;
  std::size_t old_size = 0;
  std::size_t new_size = 0;
};
// Whether note_text_change keeps anything, so that a real run need not work
// out what changed.
bool notes_text_changes();
void note_text_change(const char* option, const std::string& old_text, const std::string& new_text);
// Every change of the dry run since the start, in the order written.
const std::vector<TextChange>& text_changes();

// The preview of the last rewrite of the dry run; null before the first.
platform::DosFile* preview();
// out, a stream that holds a complete rewrite, becomes the preview; the one
// before is closed.
void set_preview(platform::DosFile* out);
// A rewrite would leave the file as it is: with no preview made so far, the
// file itself holds what the rewrites would leave.
void keep_file_as_preview();
// 1 when the file at path holds exactly the preview's bytes (or no rewrite
// would change it), 0 when it differs or cannot be read, -1 when no rewrite
// had a file to read.
int preview_matches(const char* path);

// For tests: no dry run, no preview (closed: call before reset_dosfile), no
// changes.
void reset_preview();

}  // namespace msgsrc
