/*
 * Turns the command line into an Options value and reports a wrong one in words. parse_options
 * walks the arguments once, keeps the words aside and hands each option to take_argument, which
 * tries help and version, then the table of flags, then the table of options with a value. Each
 * step writes into the same Options, and the first argument that is refused or answers at once
 * ends the walk. Combinations are judged only afterwards, when the order of the options no longer
 * matters. The matching of a valued option is also offered on its own, for a program that keeps
 * its own Options.
 */
#include "app/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/strhelp.h"

namespace app {
namespace {

// Plain text, tied to nothing in the code: a new row in kFlags or kValueOptions, another default
// for wait_seconds (60) or another exit status has to be repeated here by hand.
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
    "  -l, --list           show what the catalogue holds, changing nothing: the\n"
    "                       modules of MODINFO.MSG (with SAVE: the slots of\n"
    "                       MODINFO.MCV)\n"
    "      --format=FORMAT  text (the default) or json, for --list, --dry-run and\n"
    "                       --check\n"
    "  -q, --quiet          no module listing and no SAVING lines (warnings and\n"
    "                       errors still go to standard error)\n"
    "      --display=WHEN   auto, plain or terminal; beats MODCAT_DISPLAY\n"
    "      --color=WHEN     auto, always or never; beats NO_COLOR\n"
    "      --wait=SECONDS   wait at most this long for another modcat run in the\n"
    "                       directory to end (default 60; 0: do not wait)\n"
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
    "One run at a time writes in a directory: a run that writes (build mode, SAVE)\n"
    "waits for every other, and -n, --check and --list wait for one that writes\n"
    "(after a second, saying \"modcat: waiting for another modcat run in 'DIR'\").\n"
    "\n"
    "Work left undone (modules not catalogued, files skipped or cut) is reported\n"
    "after the run as lines beginning \"modcat: warning: \" on standard error, and\n"
    "so are the files an interrupted run left, which the next run removes.\n"
    "\n"
    "Exit status: 0 completed (--check: up to date), 1 --check: MODINFO.MSG would\n"
    "change or is missing, SAVE: a help file it announced was not written, or the\n"
    "listing, a report, this text or the version could not be written to standard\n"
    "output, 2 wrong command line or not a host directory, 75 another run held\n"
    "the directory for the whole wait (nothing done), 90 fatal error (logged in\n"
    "CATASTRO.TXT), 80 fatal error during another one.\n"
    "\n"
    "See 'man modcat' for the file formats.\n";

// The value of an option that takes one: glued (-CDIR, --directory=DIR) or
// the next argument. Null when there is none.
const char* option_value(const char* glued, int* i, int argc, const char* const* argv) {
  // A short option standing alone arrives here as a pointer to its closing NUL, not as null, so
  // the empty text must fall through to the next argument.
  if (glued != nullptr && *glued != '\0') return glued;
  // Looking one character back is valid because glued points behind an option name inside the same
  // argument.
  if (glued != nullptr && glued[-1] == '=') return glued;  // --directory= names ""
  if (*i + 1 >= argc) return nullptr;
  // Moves the caller's index, so the parsing loop does not see the value again. The value is taken
  // whatever it looks like: in "-C --help" the directory is "--help".
  return argv[++*i];
}

// The longest --wait: a leap year.
constexpr unsigned long kMostWaitSeconds = 366UL * 24 * 60 * 60;

// A whole number of seconds, decimal digits only, up to kMostWaitSeconds.
bool parse_seconds(const char* text, unsigned* seconds) {
  // strtoul would skip leading blanks and accept a sign, so the first character must be a digit.
  // This also refuses the empty text of "--wait=".
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  // "60s" fails because end stops at the s. A number too large for strtoul comes back as
  // ULONG_MAX, which is above the limit of 31622400, so overflow needs no check of errno. *seconds
  // is untouched on failure.
  if (*end != '\0' || value > kMostWaitSeconds) return false;
  *seconds = static_cast<unsigned>(value);
  return true;
}

// One accepted word of an option and the enum value it stands for; choose compares the word
// exactly, case included.
template <class E>
struct Choice {
  const char* word;
  E value;
};

constexpr Choice<Options::Format> kFormats[] = {{"text", Options::Format::kText},
                                                {"json", Options::Format::kJson}};
using platform::ColorChoice;
using platform::DisplayChoice;
// "auto" stores kAuto, which differs from the kEnv that Options starts with, so asking for auto is
// not the same as leaving the option out.
constexpr Choice<DisplayChoice> kDisplays[] = {{"auto", DisplayChoice::kAuto},
                                               {"plain", DisplayChoice::kPlain},
                                               {"terminal", DisplayChoice::kTerminal}};
constexpr Choice<ColorChoice> kColors[] = {
    {"auto", ColorChoice::kAuto}, {"always", ColorChoice::kAlways}, {"never", ColorChoice::kNever}};

// Sets *out to the choice named value; otherwise says which ones there are.
template <class E, std::size_t N>
bool choose(const Choice<E> (&choices)[N], const char* option, const char* value, E* out,
            Options* opts) {
  // Collects the words passed over, so that after a full pass without a match the list for the
  // error is ready; a match drops it.
  std::string names;
  for (const Choice<E>& c : choices) {
    if (std::strcmp(c.word, value) == 0) {
      *out = c.value;
      return true;
    }
    // The address tells the last entry, which gets " or " before it: three entries give "auto,
    // plain or terminal", two give "text or json".
    names += names.empty() ? "" : (&c == &choices[N - 1] ? " or " : ", ");
    names += c.word;
  }
  opts->error = std::string("option '") + option + "' takes " + names + ", not '" + value + "'";
  return false;
}

// The options that take a value: what each does with it; false (with the
// error set) for a value it refuses.
struct ValueOption {
  const char* name;  // "-C" is the one short one; it takes its value glued too
  // Ends the message "option '...' needs ..." when no value follows.
  const char* needs;
  // A plain function pointer: the lambdas in the table must stay without captures to convert to
  // it.
  bool (*apply)(const char* option, const char* value, Options* opts);
};

// Refuses nothing, not even an empty name: directories add up in the order given, and a bad one
// shows only when main enters it.
bool add_directory(const char*, const char* dir, Options* opts) {
  opts->directories.emplace_back(dir);
  return true;
}

constexpr ValueOption kValueOptions[] = {
    {"-C", "a directory", add_directory},
    {"--directory", "a directory", add_directory},
    {"--format", "text or json",
     [](const char* n, const char* v, Options* o) {
       return choose(kFormats, n, v, &o->format, o);
     }},
    {"--display", "auto, plain or terminal",
     [](const char* n, const char* v, Options* o) {
       return choose(kDisplays, n, v, &o->display, o);
     }},
    {"--color", "auto, always or never",
     [](const char* n, const char* v, Options* o) { return choose(kColors, n, v, &o->color, o); }},
    {"--wait", "a number of seconds",
     [](const char*, const char* v, Options* o) {
       if (parse_seconds(v, &o->wait_seconds)) return true;
       o->error = "option '--wait' takes a whole number of seconds from 0 to " +
                  std::to_string(kMostWaitSeconds) + " (a year)";
       return false;
     }},
};

// Where the value of arg starts when arg is the option (glued, after '=', or
// the end of arg when it comes next); null when arg is another option.
const char* glued_value(const char* arg, const char* name) {
  const std::size_t len = std::strlen(name);
  if (std::strncmp(arg, name, len) != 0) return nullptr;
  // A short name takes whatever follows it, even nothing. A long name must end here or be followed
  // by '=', so "--waiting" is not taken for "--wait".
  if (name[1] != '-' || arg[len] == '\0') return arg + len;
  return arg[len] == '=' ? arg + len + 1 : nullptr;
}

// The flags without a value.
struct Flag {
  const char* short_name;
  const char* long_name;
  // A pointer to member, so one loop can set the right bool for each row.
  bool Options::*field;
};

constexpr Flag kFlags[] = {
    {"-n", "--dry-run", &Options::dry_run},
    {nullptr, "--check", &Options::check},
    {"-l", "--list", &Options::list},
    {"-q", "--quiet", &Options::quiet},
};

// Compares whole arguments only: "-nq" is not read as -n and -q, and "--check=1" is no flag
// either. The null test guards strcmp for a flag without a short form.
bool is_flag(const char* arg, const Flag& flag) {
  return (flag.short_name != nullptr && std::strcmp(arg, flag.short_name) == 0) ||
         std::strcmp(arg, flag.long_name) == 0;
}

// What the argument at i does to opts; false when parsing stops.
bool take_argument(int* i, int argc, const char* const* argv, Options* opts) {
  const char* arg = argv[*i];
  // Stops the parsing at once, so a mistake after --help goes unseen, while one before it has
  // already ended the parsing as a usage error.
  if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
    opts->action = Options::Action::kHelp;
    return false;
  }
  if (std::strcmp(arg, "-V") == 0 || std::strcmp(arg, "--version") == 0) {
    opts->action = Options::Action::kVersion;
    return false;
  }
  for (const Flag& flag : kFlags) {
    if (is_flag(arg, flag)) {
      opts->*flag.field = true;
      return true;
    }
  }
  for (const ValueOption& option : kValueOptions) {
    const char* glued = glued_value(arg, option.name);
    if (glued == nullptr) continue;
    const char* value = option_value(glued, i, argc, argv);
    if (value == nullptr) {
      opts->error = std::string("option '") + arg + "' needs " + option.needs;
    } else if (option.apply(option.name, value, opts)) {
      return true;
    }
    // Reached both when the value is missing and when apply refused it; the error text is set by
    // then in either case.
    opts->action = Options::Action::kUsageError;
    return false;
  }
  opts->action = Options::Action::kUsageError;
  opts->error = std::string("unknown option '") + arg + "'";
  return false;
}

// The combinations that cannot be run as asked.
void check_combination(Options* opts) {
  // Leaves help, version and an earlier error as they are: "--list -n --help" still prints the
  // help.
  if (opts->action != Options::Action::kRun) return;
  const char* fault = nullptr;
  if (opts->list && (opts->dry_run || opts->check)) {
    fault = "--list reads the catalogue only; it takes no --dry-run or --check";
  } else if (opts->format == Options::Format::kJson && !opts->list && !opts->dry_run &&
             !opts->check) {
    fault = "--format=json works with --list, --dry-run or --check";
  }
  if (fault == nullptr) return;
  opts->action = Options::Action::kUsageError;
  opts->error = fault;
}

}  // namespace

bool valued_option(const char* short_form, const char* long_form, int* i, int argc,
                   const char* const* argv, const char** value) {
  // The index moves only in option_value, just before returning, so both forms are tried on the
  // same argument. True with a null *value means the option was recognised but lacks its value,
  // which the caller has to report.
  for (const char* name : {short_form, long_form}) {
    const char* glued = glued_value(argv[*i], name);
    if (glued != nullptr) {
      *value = option_value(glued, i, argc, argv);
      return true;
    }
  }
  return false;
}

// The text goes in as an argument, not as the format, so a percent sign typed by the user prints
// as it is. Returning the status lets a caller report and return in one statement.
int usage_error(const char* program, const std::string& what) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, what.c_str(), program);
  return kUsageStatus;
}

Options parse_options(int argc, const char* const* argv) {
  Options opts;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The SAVE test comes before any option is looked at, so "-Csaves" is a word, while in "-C
    // saves" the directory is consumed by take_argument and never gets here. The empty test must
    // precede arg[0]; a lone "-" goes on and ends as an unknown option.
    if (options_end || arg.empty() || arg[0] != '-' || holds_save(arg)) {
      opts.words.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (!take_argument(&i, argc, argv, &opts)) {
      // The arguments left are not read, so words may be incomplete; the action is then no longer
      // kRun.
      break;
    }
  }
  check_combination(&opts);
  return opts;
}

bool holds_save(const std::string& word) { return util::containsci("SAVE", word.c_str()) != 0; }

// Counts every word, empty ones too: "SAVE extra" is two words and means build mode.
bool wants_save_mode(const std::vector<std::string>& words) {
  return words.size() == 1 && holds_save(words[0]);
}

const char* usage_text() { return kUsage; }

}  // namespace app
