// mcvmake: compiles a message source into a compiled message file, so that
// tests and the demo have real .MCV files to read. It is not the host's own
// compiler: options are numbered from 0 in the order of their blocks, and
// every text is stored as the block reader gives it.
//
//   mcvmake SOURCE.MSG OUTPUT.MCV
//
// The languages come from NORVEX.CFG in the current directory. The file holds
// the texts (message after message, each language's text with its NUL, back to
// back), the language names, the pointer array, the length table (with more
// than one language) and the 16-byte trailer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "msgfile/langs.h"
#include "msgsrc/optblock.h"
#include "platform/dosfile.h"

namespace {

constexpr const char* kCfgName = "NORVEX.CFG";
// What the reader of compiled files accepts: the pointer array within one
// 16-bit allocation, fewer than 32768 lengths, and lengths of 16 bits.
constexpr std::size_t kMaxMessages = 16382;
constexpr std::size_t kMaxLengths = 32767;
constexpr std::size_t kMaxTextLen = 0xFFFE;  // its NUL makes 0xFFFF
constexpr std::uint16_t kTextRoom = 0x4000;

using Text = std::optional<std::string>;  // none: the language has no text

struct Option {
  std::string name;
  std::vector<Text> texts;  // one per file language
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "mcvmake: %s\n", message.c_str());
  std::exit(1);
}

void add32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void add16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Every block of the source, with the text of each language slot.
std::vector<Option> read_options(const char* path, std::size_t nlang) {
  platform::DosFile* src = platform::dos_fopen(path, "rb");
  if (src == nullptr) fail(std::string("cannot open ") + path);
  msgsrc::optbuf(kTextRoom);
  msgsrc::optsource(src, path);
  std::vector<Option> options;
  while (msgsrc::optnext()) {
    Option opt;
    opt.name = msgsrc::optname();
    opt.texts.assign(nlang, std::nullopt);
    opt.texts[0] = msgsrc::opttext();
    msgsrc::optalts();
    msgsrc::optrest();
    const long long resume = platform::dos_ftell(src);
    for (int j = 1; j < msgsrc::optslots(); ++j) {
      if (msgsrc::optaltpos(j) == 0) continue;
      if (!msgsrc::optalt(src, j)) fail(std::string("cannot read ") + path);
      opt.texts[static_cast<std::size_t>(j)] = msgsrc::opttext();
    }
    if (platform::dos_fseek(src, resume, 0) != 0) fail(std::string("cannot read ") + path);
    options.push_back(std::move(opt));
  }
  msgsrc::optsource(nullptr, nullptr);
  platform::dos_fclose(src);
  return options;
}

std::string compile(const std::vector<Option>& options, std::size_t nlang) {
  if (options.size() > kMaxMessages) {
    fail("too many options (" + std::to_string(options.size()) + "; at most " +
         std::to_string(kMaxMessages) + ")");
  }
  if (nlang > 1 && nlang * options.size() > kMaxLengths) {
    fail(std::to_string(nlang) + " languages of " + std::to_string(options.size()) +
         " options are more than " + std::to_string(kMaxLengths) + " texts");
  }
  std::string out;
  std::vector<std::uint32_t> ptrs;
  std::vector<std::uint32_t> lens;
  for (const Option& opt : options) {
    ptrs.push_back(static_cast<std::uint32_t>(out.size()));
    for (const Text& t : opt.texts) {
      if (t && t->size() > kMaxTextLen) {
        fail("the text of " + opt.name + " is too long (" + std::to_string(t->size()) +
             " characters; at most " + std::to_string(kMaxTextLen) + ")");
      }
      lens.push_back(t ? static_cast<std::uint32_t>(t->size() + 1) : 0);
      if (t) out.append(t->c_str(), t->size() + 1);
    }
  }
  ptrs.push_back(static_cast<std::uint32_t>(out.size()));

  const auto langoff = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < nlang; ++i) {
    const char* name = msgfile::langtab[i]->name;
    out.append(name, std::char_traits<char>::length(name) + 1);
  }
  const auto ptroff = static_cast<std::uint32_t>(out.size());
  for (std::uint32_t p : ptrs) add32(out, p);
  const auto lenoff = static_cast<std::uint32_t>(out.size());
  if (nlang > 1) {
    for (std::uint32_t l : lens) add16(out, l);
  }
  add32(out, langoff);
  add32(out, lenoff);
  add32(out, ptroff);
  add16(out, static_cast<std::uint32_t>(nlang));
  add16(out, static_cast<std::uint32_t>(options.size()));
  if (out.size() > 0x7FFFFFFFu) fail("the compiled file would be larger than 2 GB");
  return out;
}

void write_file(const char* path, const std::string& bytes) {
  platform::DosFile* out = platform::dos_fopen(path, "wb");
  if (out == nullptr) fail(std::string("cannot create ") + path);
  const bool written = platform::dos_fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (platform::dos_fclose(out) != 0 || !written) fail(std::string("cannot write ") + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: mcvmake SOURCE.MSG OUTPUT.MCV (languages from NORVEX.CFG here)\n", stderr);
    return 1;
  }
  if (!platform::dos_exists(kCfgName)) fail("NORVEX.CFG not found in the current directory");
  // The host's rules for NORVEX.CFG, faults included, are the language table's.
  msgfile::loadlangs();
  const auto nlang = static_cast<std::size_t>(msgfile::nlingo);
  const std::vector<Option> options = read_options(argv[1], nlang);
  write_file(argv[2], compile(options, nlang));
  return 0;
}
