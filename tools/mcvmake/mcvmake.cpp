// mcvmake: compiles a message source into a compiled message file, so that an
// operator can export help screens with modcat SAVE without the host's own
// compiler, and the tests and the demo have real .MCV files to read. Options
// are numbered from 0 in the order of their blocks, and every text is stored
// as the block reader gives it.
//
//   mcvmake [-o OUTPUT.MCV] SOURCE.MSG [OUTPUT.MCV]
//
// The languages come from NORVEX.CFG in the current directory. The layout of
// the file is msgfile/mcvlayout.h's, shared with the reader.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "failure/fatal.h"
#include "msgfile/langs.h"
#include "msgfile/mcvlayout.h"
#include "msgsrc/optblock.h"
#include "platform/dos/dosfile.h"

namespace {

constexpr const char* kCfgName = "NORVEX.CFG";

struct Option {
  std::string name;
  std::vector<msgfile::McvText> texts;  // one per file language
};

constexpr const char* kSynopsis = "mcvmake [-o OUTPUT.MCV] SOURCE.MSG [OUTPUT.MCV]";

constexpr const char* kHelp =
    "Usage: mcvmake [-o OUTPUT.MCV] SOURCE.MSG [OUTPUT.MCV]\n"
    "\n"
    "Compiles a message source (such as MODINFO.MSG) into the compiled message\n"
    "file that modcat SAVE reads. The languages come from NORVEX.CFG in the\n"
    "current directory; each option block becomes one message, numbered from 0\n"
    "in the order of the blocks.\n"
    "\n"
    "  -o, --output=FILE  the compiled file to write (default: SOURCE with the\n"
    "                     extension .MCV)\n"
    "      --help         show this text and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "Exit status: 0 written, 1 error (one line on standard error, no output).\n";

// Errors are one line: the message's own line breaks become blanks.
[[noreturn]] void fail(const std::string& message) {
  std::string line = message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "mcvmake: %s\n", line.c_str());
  std::exit(1);
}

// The host's own checks (NORVEX.CFG, the source's format) end here instead of
// in modcat's crash box and crash log.
void fail_ending(const char* message) { fail(message); }

[[noreturn]] void usage_error(const std::string& problem) {
  fail(problem + "; usage: " + kSynopsis);
}

[[noreturn]] void cant_read(const std::string& path) { fail("cannot read " + path); }

// Every block of the source, with the text of each language slot.
std::vector<Option> read_options(const char* path, std::size_t nlang) {
  platform::DosFile* src = platform::dos_fopen(path, "rb");
  if (src == nullptr) fail(std::string("cannot open ") + path);
  msgsrc::BlockReader in(src, path, cant_read);
  std::vector<Option> options;
  while (in.next()) {
    in.alts();
    in.rest();
    Option opt{in.name(), in.slot_texts()};
    opt.texts.resize(nlang);
    options.push_back(std::move(opt));
  }
  platform::dos_fclose(src);
  return options;
}

std::string compile(const std::vector<Option>& options, std::size_t nlang) {
  const auto max_messages = static_cast<std::size_t>(msgfile::kMaxMessages);
  const auto max_lengths = static_cast<std::size_t>(msgfile::kMaxLengths);
  if (options.size() > max_messages) {
    fail("too many options (" + std::to_string(options.size()) + "; at most " +
         std::to_string(max_messages) + ")");
  }
  if (nlang > 1 && nlang * options.size() > max_lengths) {
    fail(std::to_string(nlang) + " languages of " + std::to_string(options.size()) +
         " options are more than " + std::to_string(max_lengths) + " texts");
  }
  std::vector<std::string> langs;
  for (std::size_t i = 0; i < nlang; ++i) langs.emplace_back(msgfile::langtab[i]->name);
  std::vector<std::vector<msgfile::McvText>> msgs;
  for (const Option& opt : options) {
    for (const msgfile::McvText& t : opt.texts) {
      if (t && t->size() > msgfile::kMaxTextLen) {
        fail("the text of " + opt.name + " is too long (" + std::to_string(t->size()) +
             " characters; at most " + std::to_string(msgfile::kMaxTextLen) + ")");
      }
    }
    msgs.push_back(opt.texts);
  }
  std::string out = msgfile::mcv_layout(langs, msgs).bytes;
  if (out.size() > 0x7FFFFFFFu) fail("the compiled file would be larger than 2 GB");
  return out;
}

void write_file(const char* path, const std::string& bytes) {
  platform::DosFile* out = platform::dos_fopen(path, "wb");
  if (out == nullptr) fail(std::string("cannot create ") + path);
  const bool written = platform::dos_fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (platform::dos_fclose(out) != 0 || !written) {
    platform::dos_remove(path);  // no half-written file for modcat SAVE to trip over
    fail(std::string("cannot write ") + path);
  }
}

struct Args {
  std::string source;
  std::string output;
};

// The source with its extension (in its last path part) replaced by .MCV.
std::string default_output(const std::string& source) {
  const std::size_t part = source.find_last_of("/\\:");
  const std::size_t dot = source.rfind('.');
  const bool has_ext = dot != std::string::npos && (part == std::string::npos || dot > part);
  return (has_ext ? source.substr(0, dot) : source) + ".MCV";
}

// The value of -o FILE, -oFILE, --output FILE or --output=FILE at argv[*i];
// any other option is a usage error.
std::string output_option(const std::string& a, int argc, char** argv, int* i) {
  std::string value;
  if (a == "-o" || a == "--output") {
    if (*i + 1 >= argc) usage_error(a + " needs a file name");
    value = argv[++*i];
  } else if (a.rfind("--output=", 0) == 0) {
    value = a.substr(9);
  } else if (a.rfind("-o", 0) == 0) {
    value = a.substr(2);
  } else {
    usage_error("unknown option " + a);
  }
  if (value.empty()) usage_error("the output file name is empty");
  return value;
}

Args parse_args(int argc, char** argv) {
  Args args;
  std::vector<std::string> operands;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (options_done || a.size() < 2 || a[0] != '-') {
      operands.push_back(a);
    } else if (a == "--") {
      options_done = true;
    } else if (a == "--help") {
      std::fputs(kHelp, stdout);
      std::exit(0);
    } else if (a == "--version") {
      std::fputs("mcvmake (modcat) " MODCAT_VERSION "\n", stdout);
      std::exit(0);
    } else {
      args.output = output_option(a, argc, argv, &i);
    }
  }
  if (operands.empty()) usage_error("no message source named");
  if (operands.size() > 2 || (operands.size() == 2 && !args.output.empty())) {
    usage_error("too many file names");
  }
  args.source = operands[0];
  if (operands.size() == 2) args.output = operands[1];
  if (args.output.empty()) args.output = default_output(args.source);
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  const Args args = parse_args(argc, argv);
  failure::set_ending_handler(fail_ending);
  if (!platform::dos_exists(kCfgName)) fail("NORVEX.CFG not found in the current directory");
  // The host's rules for NORVEX.CFG, faults included, are the language table's.
  msgfile::loadlangs();
  const auto nlang = static_cast<std::size_t>(msgfile::nlingo);
  const std::vector<Option> options = read_options(args.source.c_str(), nlang);
  write_file(args.output.c_str(), compile(options, nlang));
  return 0;
}
