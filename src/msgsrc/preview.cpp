#include "msgsrc/preview.h"

#include <algorithm>
#include <cstring>

#include "util/runmode.h"

namespace msgsrc {
namespace {

struct PreviewModule {
  platform::DosFile* preview = nullptr;
  bool file_kept = false;  // a rewrite found the file holding its bytes
  std::vector<TextChange> changes;
};

PreviewModule g;

// Whether both streams, from where they stand, hold the same bytes to the
// end: compared in place in their buffers.
bool same_rest(platform::DosFile* a, platform::DosFile* b) {
  for (;;) {
    const unsigned char* pa;
    const unsigned char* pb;
    const std::size_t na = platform::dos_fpeekfill(a, &pa);
    const std::size_t nb = platform::dos_fpeekfill(b, &pb);
    if (na == 0 || nb == 0) {
      return na == nb && !platform::dos_ferror(a) && !platform::dos_ferror(b);
    }
    const std::size_t k = std::min(na, nb);
    if (std::memcmp(pa, pb, k) != 0) return false;
    platform::dos_fskip(a, k);
    platform::dos_fskip(b, k);
  }
}

}  // namespace

// Only the dry run's report reads them: a real run keeps nothing per change,
// so its memory does not grow with the modules.
bool notes_text_changes() { return util::run_mode().dry_run; }

void note_text_change(const char* option, const std::string& old_text,
                      const std::string& new_text) {
  if (!notes_text_changes()) return;
  g.changes.push_back({option, old_text, new_text, old_text.size(), new_text.size()});
}

const std::vector<TextChange>& text_changes() { return g.changes; }

platform::DosFile* preview() { return g.preview; }

void set_preview(platform::DosFile* out) {
  if (g.preview != nullptr && g.preview != out) platform::dos_fclose(g.preview);
  g.preview = out;
}

void keep_file_as_preview() { g.file_kept = true; }

int preview_matches(const char* path) {
  if (g.preview == nullptr) return g.file_kept ? 1 : -1;
  platform::DosFile* file = platform::dos_fopen(path, "rb");
  if (file == nullptr) return 0;
  const bool same = platform::dos_fseek(g.preview, 0, 0) == 0 && same_rest(g.preview, file);
  platform::dos_fclose(file);
  return same ? 1 : 0;
}

void reset_preview() {
  set_preview(nullptr);
  g = PreviewModule{};
}

}  // namespace msgsrc
