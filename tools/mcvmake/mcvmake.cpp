// mcvmake: compiles a message source into a compiled message file, so that an
// operator can export help screens with modcat SAVE without the host's own
// compiler, and the tests and the demo have real .MCV files to read. Options
// are numbered from 0 in the order of their blocks, and every text is stored
// as the block reader gives it.
//
//   mcvmake [OPTION]... SOURCE.MSG [OUTPUT.MCV]
//
// The languages come from NORVEX.CFG in the current directory (or the one
// -C names). The layout of the file is msgfile/mcvlayout.h's, shared with the
// reader. The output never overwrites an input, and replaces an existing file
// whole or not at all.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/options.h"
#include "failure/fatal.h"
#include "msgfile/langs.h"
#include "msgfile/mcvlayout.h"
#include "msgsrc/optblock.h"
#include "platform/dos/ascii.h"
#include "platform/dos/cleanup.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosreplace.h"
#include "platform/pc/system.h"
#include "util/hostfiles.h"

namespace {

constexpr const char* kCfgName = util::kConfigFile;
// A compile that failed: a format or configuration error, or a file that
// could not be read or written.
constexpr int kFailed = 1;

struct Option {
  std::string name;
  std::vector<msgfile::McvText> texts;  // one per file language
};

constexpr const char* kHelp =
    "Usage: mcvmake [OPTION]... SOURCE.MSG [OUTPUT.MCV]\n"
    "\n"
    "Compiles a message source (such as MODINFO.MSG) into the compiled message\n"
    "file that modcat SAVE reads. The languages come from NORVEX.CFG in the\n"
    "current directory; each option block becomes one message, numbered from 0\n"
    "in the order of the blocks. The output replaces an existing file whole or\n"
    "not at all, and is never the source or NORVEX.CFG.\n"
    "\n"
    "Options:\n"
    "  -o, --output=FILE     the compiled file to write (default: the second file\n"
    "                        name, else SOURCE with the extension .MCV)\n"
    "  -C, --directory=DIR   work in DIR: its NORVEX.CFG, file names from there\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the version and exit\n"
    "  --                    end of the options: what follows are file names\n"
    "\n"
    "Exit status: 0 written; 1 a format or configuration error, a file that\n"
    "cannot be read or written, or this text or the version lost on its way to\n"
    "standard output; 2 a wrong command line, a directory that cannot\n"
    "be entered, or an output that is an input. Every error is one line on\n"
    "standard error, and leaves the output as it was.\n";

// One line on standard error: the message's own line breaks become blanks.
void say(const std::string& message) {
  std::string line = message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "mcvmake: %s\n", line.c_str());
}

[[noreturn]] void fail(const std::string& message) {
  say(message);
  std::exit(kFailed);
}

// "cannot DO 'NAME': the system's reason".
[[noreturn]] void fail_on(const char* what, const std::string& name) {
  fail(std::string("cannot ") + what + " '" + name + "': " + std::strerror(platform::dos_errno()));
}

// The host's own checks (NORVEX.CFG, the source's format) end here instead of
// in modcat's crash box and crash log.
void fail_ending(const char* message) { fail(message); }

[[noreturn]] void cant_read(const std::string& path) { fail_on("read", path); }

// Every block of the source, with the text of each language slot.
std::vector<Option> read_options(platform::DosFile* src, const std::string& path,
                                 std::size_t nlang) {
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

// Writes the compiled file in one piece: a reader, or a compile that is
// killed, finds the old output or the new one whole.
void write_output(const std::string& path, const std::string& bytes) {
  switch (platform::dos_write_replacing(path.c_str(), bytes.data(), bytes.size())) {
    case platform::ReplaceFault::kNone:
      return;
    case platform::ReplaceFault::kCreate:
      // The output itself may well be free: say what is not.
      if (platform::dos_errno() == EEXIST) {
        fail("cannot create '" + path +
             "': the scratch names REPL0000.$$$ to REPL0099.$$$ beside it are all taken");
      }
      fail_on("create", path);
    case platform::ReplaceFault::kWrite:
      fail_on("write", path);
  }
}

struct Args {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::vector<std::string> directories;  // -C, entered in this order
  std::string source;
  std::string output;
  bool derived = false;  // the output's name made from the source's
  std::string error;     // for kUsageError
};

// The source with its extension (in its last path part) replaced by .MCV.
std::string default_output(const std::string& source) {
  const std::size_t part = source.find_last_of("/\\:");
  const std::size_t dot = source.rfind('.');
  const bool has_ext = dot != std::string::npos && (part == std::string::npos || dot > part);
  return (has_ext ? source.substr(0, dot) : source) + ".MCV";
}

// What the option at argv[*i] does to args; false when parsing stops.
bool take_option(int* i, int argc, const char* const* argv, Args* args) {
  const std::string arg = argv[*i];
  const char* value = nullptr;
  if (arg == "-h" || arg == "--help") {
    args->action = Args::Action::kHelp;
  } else if (arg == "-V" || arg == "--version") {
    args->action = Args::Action::kVersion;
  } else if (app::valued_option("-C", "--directory", i, argc, argv, &value)) {
    if (value != nullptr) {
      args->directories.emplace_back(value);
      return true;
    }
    args->error = "option '" + arg + "' needs a directory";
  } else if (app::valued_option("-o", "--output", i, argc, argv, &value)) {
    if (value != nullptr && *value != '\0') {
      args->output = value;
      return true;
    }
    args->error = value == nullptr ? "option '" + arg + "' needs a file name"
                                   : std::string("the output file name is empty");
  } else {
    args->error = "unknown option '" + arg + "'";
  }
  if (!args->error.empty()) args->action = Args::Action::kUsageError;
  return false;
}

Args parse_args(int argc, const char* const* argv) {
  Args args;
  std::vector<std::string> operands;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (options_done || a.size() < 2 || a[0] != '-') {
      operands.push_back(a);
    } else if (a == "--") {
      options_done = true;
    } else if (!take_option(&i, argc, argv, &args)) {
      return args;
    }
  }
  if (operands.empty() || operands.size() > 2 || (operands.size() == 2 && !args.output.empty())) {
    args.action = Args::Action::kUsageError;
    args.error = operands.empty() ? "no message source named" : "too many file names";
    return args;
  }
  args.source = operands[0];
  if (operands.size() == 2) args.output = operands[1];
  args.derived = args.output.empty();
  if (args.derived) args.output = default_output(args.source);
  return args;
}

bool ends_with_mcv(const std::string& name) {
  static constexpr char kExt[] = ".MCV";
  if (name.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (platform::ascii_upper(platform::ascii_byte(name[name.size() - 4 + i])) != kExt[i]) {
      return false;
    }
  }
  return true;
}

// An output that is one of the inputs would destroy it: refused before
// anything is written, with both names. False when the output may be written.
bool output_is_an_input(const Args& args) {
  std::string problem;
  if (args.derived && ends_with_mcv(args.source)) {
    problem = "the source '" + args.source +
              "' already ends in .MCV, so the output would be the source; name the output "
              "(-o FILE)";
  } else if (platform::dos_samefile(args.source.c_str(), args.output.c_str())) {
    problem = "the output '" + args.output + "' is the same file as the source '" + args.source +
              "'; nothing written";
  } else if (platform::dos_samefile(kCfgName, args.output.c_str())) {
    problem = "the output '" + args.output + "' is the same file as the configuration '" +
              kCfgName + "'; nothing written";
  }
  if (problem.empty()) return false;
  say(problem);
  return true;
}

bool enter_directories(const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) {
    std::string reason;
    if (!platform::enter_directory(dir.c_str(), &reason)) {
      say("cannot enter '" + dir + "': " + reason);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const Args args = parse_args(argc, argv);
  switch (args.action) {
    case Args::Action::kHelp:
      platform::make_stdout_product();
      platform::write_stdout(kHelp);
      return platform::finish_stdout("mcvmake", 0);
    case Args::Action::kVersion:
      platform::make_stdout_product();
      platform::write_stdout("mcvmake (modcat) " MODCAT_VERSION "\n");
      return platform::finish_stdout("mcvmake", 0);
    case Args::Action::kUsageError:
      return app::usage_error("mcvmake", args.error);
    case Args::Action::kRun:
      break;
  }
  if (!enter_directories(args.directories)) return app::kUsageStatus;
  // A kill or Ctrl-C while the output is written takes its scratch file too.
  platform::install_end_signals();
  failure::set_ending_handler(fail_ending);
  // The source first: when it is missing, that is the problem to report.
  platform::DosFile* src = platform::dos_fopen(args.source.c_str(), "rb");
  if (src == nullptr) fail_on("open", args.source);
  if (output_is_an_input(args)) return app::kUsageStatus;
  // A folder (even one named with its slash, or ".") would get the scratch
  // file inside it and then a reason about something else.
  if (platform::is_directory(args.output.c_str())) {
    fail("cannot write '" + args.output + "': " + std::strerror(EISDIR));
  }
  platform::DosFile* cfg = platform::dos_fopen(kCfgName, "rb");
  if (cfg == nullptr) fail_on("open", kCfgName);
  platform::dos_fclose(cfg);
  // The host's rules for NORVEX.CFG, faults included, are the language table's.
  msgfile::loadlangs();
  const auto nlang = static_cast<std::size_t>(msgfile::nlingo);
  const std::vector<Option> options = read_options(src, args.source, nlang);
  write_output(args.output, compile(options, nlang));
  return 0;
}
