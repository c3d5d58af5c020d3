#include "app/options.h"

#include <cstring>

#include "util/strhelp.h"

namespace app {
namespace {

constexpr const char* kUsage =
    "Usage: modcat [OPTION]... [SAVE]\n"
    "\n"
    "Keeps the help catalogue of the host's add-on modules, in the host directory\n"
    "(the current directory, or the one given with -C).\n"
    "\n"
    "Modes:\n"
    "  modcat         build mode: lists every module description file (*.MDF, then\n"
    "                 *.DMD) and writes each module's name, base name and help\n"
    "                 screens (.IBM, .ANS, .ASC) into MODINFO.MSG\n"
    "  modcat SAVE    SAVE mode (exactly one word containing SAVE, in any case):\n"
    "                 writes the help screens stored in MODINFO.MCV back out as\n"
    "                 files\n"
    "\n"
    "Options:\n"
    "  -C, --directory=DIR  work in DIR instead of the current directory\n"
    "  -n, --dry-run        do everything but write: list the modules, then each\n"
    "                       option that would change and a summary line (SAVE\n"
    "                       mode: each help file that would be created, replaced\n"
    "                       or left as it is)\n"
    "      --check          build mode, quiet: exit 0 when MODINFO.MSG is up to\n"
    "                       date, 1 when a run would change it (the options on\n"
    "                       standard error) or modules have no MODINFO.MSG;\n"
    "                       writes nothing\n"
    "  -h, --help           show this help and touch no file\n"
    "  -V, --version        show the version and touch no file\n"
    "  --                   end of the options: what follows are words\n"
    "\n"
    "Files in the host directory:\n"
    "  NORVEX.CFG     host configuration: the languages (build mode)\n"
    "  MODINFO.MSG    message source that build mode rewrites; it must already hold\n"
    "                 the options of every module (NAMnnn MODnnn HLPnnnI/A/C)\n"
    "  MODINFO.MCV    compiled catalogue that SAVE mode reads, in the MCVPATH\n"
    "                 directory when that is set, else in this one\n"
    "  CATASTRO.TXT   crash log, appended on every fatal error\n"
    "A directory that holds neither NORVEX.CFG nor MODINFO.MSG is refused (in\n"
    "SAVE mode unless the MODINFO.MCV it reads is there).\n"
    "\n"
    "Environment:\n"
    "  MCVPATH             directory of the compiled message files (a DOS-style\n"
    "                      prefix)\n"
    "  MODCAT_DISPLAY      plain or terminal (default: terminal when standard\n"
    "                      output is one)\n"
    "  MODCAT_SCREEN_DUMP  file that receives the 4000 bytes of the text screen\n"
    "                      at exit\n"
    "  NO_COLOR, COLORTERM, TERM, LC_ALL/LC_CTYPE/LANG  how the terminal is drawn\n"
    "\n"
    "Work left undone (modules not catalogued, files skipped or cut) is reported\n"
    "after the run as lines beginning \"modcat: warning: \" on standard error.\n"
    "\n"
    "Exit status: 0 completed (--check: up to date), 1 --check: MODINFO.MSG would\n"
    "change or is missing, 2 wrong command line or not a host directory,\n"
    "90 fatal error (logged in CATASTRO.TXT), 80 fatal error during another one.\n"
    "\n"
    "See 'man modcat' for the file formats.\n";

// The value of an option that takes one: glued (-CDIR, --directory=DIR) or
// the next argument. Null when there is none.
const char* option_value(const char* glued, int* i, int argc, const char* const* argv) {
  if (glued != nullptr && *glued != '\0') return glued;
  if (glued != nullptr && glued[-1] == '=') return glued;  // --directory= names ""
  if (*i + 1 >= argc) return nullptr;
  return argv[++*i];
}

// What the argument at i does to opts; false when parsing stops.
bool take_argument(int* i, int argc, const char* const* argv, Options* opts) {
  const char* arg = argv[*i];
  if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
    opts->action = Options::Action::kHelp;
    return false;
  }
  if (std::strcmp(arg, "-V") == 0 || std::strcmp(arg, "--version") == 0) {
    opts->action = Options::Action::kVersion;
    return false;
  }
  if (std::strcmp(arg, "-n") == 0 || std::strcmp(arg, "--dry-run") == 0) {
    opts->dry_run = true;
    return true;
  }
  if (std::strcmp(arg, "--check") == 0) {
    opts->check = true;
    return true;
  }
  const char* glued = nullptr;
  if (std::strncmp(arg, "-C", 2) == 0) {
    glued = arg + 2;
  } else if (std::strcmp(arg, "--directory") == 0) {
    glued = arg + std::strlen(arg);
  } else if (std::strncmp(arg, "--directory=", 12) == 0) {
    glued = arg + 12;
  }
  if (glued != nullptr) {
    const char* dir = option_value(glued, i, argc, argv);
    if (dir == nullptr) {
      opts->action = Options::Action::kUsageError;
      opts->error = std::string("option '") + arg + "' needs a directory";
      return false;
    }
    opts->directories.emplace_back(dir);
    return true;
  }
  opts->action = Options::Action::kUsageError;
  opts->error = std::string("unknown option '") + arg + "'";
  return false;
}

}  // namespace

Options parse_options(int argc, const char* const* argv) {
  Options opts;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options_end || arg.empty() || arg[0] != '-' || holds_save(arg)) {
      opts.words.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (!take_argument(&i, argc, argv, &opts)) {
      break;
    }
  }
  return opts;
}

bool holds_save(const std::string& word) { return util::containsci("SAVE", word.c_str()) != 0; }

bool wants_save_mode(const std::vector<std::string>& words) {
  return words.size() == 1 && holds_save(words[0]);
}

const char* usage_text() { return kUsage; }

}  // namespace app
