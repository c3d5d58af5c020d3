#include "msgsrc/preview.h"

#include <cstring>

#include "util/runmode.h"

namespace msgsrc {
namespace {

struct PreviewModule {
  platform::DosFile* preview = nullptr;
  std::vector<TextChange> changes;
};

PreviewModule g;

constexpr std::size_t kCompareBlock = 64 * 1024;

// Whether both streams, from where they stand, hold the same bytes to the end.
bool same_rest(platform::DosFile* a, platform::DosFile* b) {
  std::vector<char> ba(kCompareBlock), bb(kCompareBlock);
  for (;;) {
    const std::size_t na = platform::dos_fread(ba.data(), 1, ba.size(), a);
    const std::size_t nb = platform::dos_fread(bb.data(), 1, bb.size(), b);
    if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) return false;
    if (na < ba.size()) return !platform::dos_ferror(a) && !platform::dos_ferror(b);
  }
}

}  // namespace

void note_text_change(const char* option, const std::string& old_text,
                      const std::string& new_text) {
  // Only the dry run's report reads them: a real run keeps nothing per change,
  // so its memory does not grow with the modules.
  if (!util::run_mode().dry_run) return;
  g.changes.push_back({option, old_text, new_text, old_text.size(), new_text.size()});
}

const std::vector<TextChange>& text_changes() { return g.changes; }

platform::DosFile* preview() { return g.preview; }

void set_preview(platform::DosFile* out) {
  if (g.preview != nullptr && g.preview != out) platform::dos_fclose(g.preview);
  g.preview = out;
}

int preview_matches(const char* path) {
  if (g.preview == nullptr) return -1;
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
