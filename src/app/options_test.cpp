/*
 * Checks how a command line turns into an Options value, and how the words left over from it
 * choose SAVE mode. The parsing tests walk tables of argument lists through parse(), which puts a
 * program name in front and calls parse_options, then compare the result with the expected columns
 * of the row. Error messages are compared as whole texts, so rewording one in the parser means
 * changing its row here. The last test skips parsing and hands word lists straight to
 * wants_save_mode.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

using Strings = std::vector<std::string>;
using Action = Options::Action;

// Takes the list by value because the insertion changes it, while the table rows are const. {"-n"}
// arrives as a count of 2 with "modcat" in slot 0. No null pointer follows the last argument,
// unlike in main's argv, so parse_options must stop by the count.
Options parse(std::vector<const char*> args) {
  args.insert(args.begin(), "modcat");
  return parse_options(static_cast<int>(args.size()), args.data());
}

// Reading goes from left to right and the first deciding argument wins: "--foo" before "--help" is
// an error, not a request for help. A short option may have its value attached, as in "-Chost",
// but flags can't be bundled, so "-nC" is unknown as a whole.
TEST(OptionsTest, CommandLines) {
  static const struct {
    std::vector<const char*> args;
    Action action;
    Strings dirs;
    // Non-option arguments in order, as far as reading got: "SAVE" before "--version" is kept, "x"
    // after "--help" is not. The first "--" is dropped and what follows it is taken literally,
    // even a second "--".
    Strings words;
    const char* error;
  } cases[] = {
      {{}, Action::kRun, {}, {}, ""},
      {{"-h"}, Action::kHelp, {}, {}, ""},
      {{"--help", "x"}, Action::kHelp, {}, {}, ""},
      {{"SAVE", "--version"}, Action::kVersion, {}, {"SAVE"}, ""},
      {{"-V"}, Action::kVersion, {}, {}, ""},
      {{"-x"}, Action::kUsageError, {}, {}, "unknown option '-x'"},
      {{"--foo", "--help"}, Action::kUsageError, {}, {}, "unknown option '--foo'"},
      {{"-"}, Action::kUsageError, {}, {}, "unknown option '-'"},
      {{"-C", "host"}, Action::kRun, {"host"}, {}, ""},
      {{"-Chost", "-C", "sub"}, Action::kRun, {"host", "sub"}, {}, ""},
      {{"--directory", "a b", "SAVE"}, Action::kRun, {"a b"}, {"SAVE"}, ""},
      {{"--directory=/srv/host", "SAVE"}, Action::kRun, {"/srv/host"}, {"SAVE"}, ""},
      {{"--directory="}, Action::kRun, {""}, {}, ""},
      {{"-C", "SAVE"}, Action::kRun, {"SAVE"}, {}, ""},  // the directory, not the mode
      {{"-C"}, Action::kUsageError, {}, {}, "option '-C' needs a directory"},
      {{"x", "--directory"},
       Action::kUsageError,
       {},
       {"x"},
       "option '--directory' needs a directory"},
      // Words that begin with '-' but hold SAVE always chose SAVE mode.
      {{"-save"}, Action::kRun, {}, {"-save"}, ""},
      {{"--", "SAVE"}, Action::kRun, {}, {"SAVE"}, ""},
      {{"--", "-x", "--help", "--"}, Action::kRun, {}, {"-x", "--help", "--"}, ""},
      {{"/Save", "two"}, Action::kRun, {}, {"/Save", "two"}, ""},
      {{"-n", "--check", "--dry-run", "SAVE"}, Action::kRun, {}, {"SAVE"}, ""},
      {{"-nC", "host"}, Action::kUsageError, {}, {}, "unknown option '-nC'"},
  };
  for (const auto& c : cases) {
    const Options o = parse(c.args);
    // Only the first argument labels a failure, so rows that start alike, such as the two with a
    // separate "-C" value, print the same label.
    const std::string line = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(o.action, c.action) << line;
    EXPECT_EQ(o.directories, c.dirs) << line;
    EXPECT_EQ(o.words, c.words) << line;
    EXPECT_EQ(o.error, c.error) << line;
  }
  // The table has no columns for these two flags. Here they stand on both sides of an option that
  // takes a value, and the single-flag calls show that neither one sets the other.
  const Options both = parse({"--check", "-C", "x", "-n"});
  EXPECT_TRUE(both.check);
  EXPECT_TRUE(both.dry_run);
  EXPECT_FALSE(parse({"--check"}).dry_run);
  EXPECT_FALSE(parse({"-n"}).check);
}

// Covers option values and also rules between options. "--format=json" is a valid value but fails
// alone, as it needs a report to apply to, and "--list" conflicts with "-n" or "--check" whichever
// comes first.
TEST(OptionsTest, ReportsAndDisplayOptions) {
  using platform::ColorChoice;
  using platform::DisplayChoice;
  using Format = Options::Format;
  static const struct {
    std::vector<const char*> args;
    // In a row that expects an error, a true list also means that the remaining columns are still
    // compared.
    bool list, quiet;
    Format format;
    DisplayChoice display;
    ColorChoice color;
    const char* error;
  } cases[] = {
      {{}, false, false, Format::kText, DisplayChoice::kEnv, ColorChoice::kAuto, ""},
      {{"-l", "SAVE"}, true, false, Format::kText, DisplayChoice::kEnv, ColorChoice::kAuto, ""},
      {{"--list", "--format=json"},
       true,
       false,
       Format::kJson,
       DisplayChoice::kEnv,
       ColorChoice::kAuto,
       ""},
      {{"-n", "--format", "json"},
       false,
       false,
       Format::kJson,
       DisplayChoice::kEnv,
       ColorChoice::kAuto,
       ""},
      {{"--check", "--format=text"},
       false,
       false,
       Format::kText,
       DisplayChoice::kEnv,
       ColorChoice::kAuto,
       ""},
      {{"-q", "--display=plain", "--color=never"},
       false,
       true,
       Format::kText,
       DisplayChoice::kPlain,
       ColorChoice::kNever,
       ""},
      {{"--quiet", "--display", "terminal", "--color", "always"},
       false,
       true,
       Format::kText,
       DisplayChoice::kTerminal,
       ColorChoice::kAlways,
       ""},
      // The last one given counts.
      {{"--display=plain", "--display=auto"},
       false,
       false,
       Format::kText,
       DisplayChoice::kAuto,
       ColorChoice::kAuto,
       ""},
      {{"--format=xml", "-n"},
       false,
       false,
       Format::kText,
       DisplayChoice::kEnv,
       ColorChoice::kAuto,
       "option '--format' takes text or json, not 'xml'"},
      {{"--color=", "-n"},
       false,
       false,
       Format::kText,
       DisplayChoice::kEnv,
       ColorChoice::kAuto,
       "option '--color' takes auto, always or never, not ''"},
      {{"--display"},
       false,
       false,
       Format::kText,
       DisplayChoice::kEnv,
       ColorChoice::kAuto,
       "option '--display' needs auto, plain or terminal"},
      {{"--formats=json"},
       false,
       false,
       Format::kText,
       DisplayChoice::kEnv,
       ColorChoice::kAuto,
       "unknown option '--formats=json'"},
      {{"--format=json"},
       false,
       false,
       Format::kJson,
       DisplayChoice::kEnv,
       ColorChoice::kAuto,
       "--format=json works with --list, --dry-run or --check"},
      {{"-l", "-n"},
       true,
       false,
       Format::kText,
       DisplayChoice::kEnv,
       ColorChoice::kAuto,
       "--list reads the catalogue only; it takes no --dry-run or --check"},
      {{"--check", "--list"},
       true,
       false,
       Format::kText,
       DisplayChoice::kEnv,
       ColorChoice::kAuto,
       "--list reads the catalogue only; it takes no --dry-run or --check"},
  };
  for (const auto& c : cases) {
    const Options o = parse(c.args);
    const std::string line = c.args.empty() ? "(none)" : c.args[0];
    // The expected action has no column of its own; it follows from whether the row expects a
    // message.
    EXPECT_EQ(o.action, *c.error != '\0' ? Action::kUsageError : Action::kRun) << line;
    EXPECT_EQ(o.error, c.error) << line;
    // A failing row with list false ends here, its other columns unused. The two "--list"
    // conflicts go on, which shows that the options were stored before the combination was
    // refused.
    if (*c.error != '\0' && !c.list) continue;
    EXPECT_EQ(o.list, c.list) << line;
    EXPECT_EQ(o.quiet, c.quiet) << line;
    EXPECT_EQ(o.format, c.format) << line;
    EXPECT_EQ(o.display, c.display) << line;
    EXPECT_EQ(o.color, c.color) << line;
  }
}

// The upper limit is 366 * 24 * 3600 = 31622400 seconds; that value passes and one more fails. A
// number too long for 64 bits must be refused rather than wrap into the range. Signs, blanks,
// fractions and an empty value fail too, and 60 applies when the option is absent.
TEST(OptionsTest, WaitSeconds) {
  static const struct {
    std::vector<const char*> args;
    unsigned seconds;  // when parsed
    bool ok;
  } cases[] = {
      {{}, 60, true},
      {{"--wait=0"}, 0, true},
      {{"--wait", "5", "SAVE"}, 5, true},
      {{"--wait=31622400"}, 31622400, true},
      {{"--wait=31622401"}, 0, false},
      {{"--wait=99999999999999999999999"}, 0, false},
      {{"--wait="}, 0, false},
      {{"--wait=-1"}, 0, false},
      {{"--wait=+1"}, 0, false},
      {{"--wait=1.5"}, 0, false},
      {{"--wait= 1"}, 0, false},
  };
  for (const auto& c : cases) {
    const Options o = parse(c.args);
    const std::string line = c.args.empty() ? "(none)" : c.args[0];
    if (c.ok) {
      EXPECT_EQ(o.action, Action::kRun) << line;
      EXPECT_EQ(o.wait_seconds, c.seconds) << line;
    } else {
      EXPECT_EQ(o.action, Action::kUsageError) << line;
      // The bound is said: a number of seconds above it is still one.
      EXPECT_EQ(o.error,
                "option '--wait' takes a whole number of seconds from 0 to 31622400 "
                "(a year)")
          << line;
    }
  }
  // A missing value gets a different message from an empty one ("--wait="). An option name must
  // match in full, so "--waits" is not read as "--wait".
  EXPECT_EQ(parse({"--wait"}).error, "option '--wait' needs a number of seconds");
  EXPECT_EQ(parse({"--waits=1"}).error, "unknown option '--waits=1'");
}

// SAVE mode needs exactly one word, with "save" anywhere in it in either case: "UNSAVED" counts,
// but "SAVE" given twice does not.
TEST(OptionsTest, ModeChoiceOnTheWordsLeft) {
  static const struct {
    Strings words;
    bool save;
  } cases[] = {
      {{"SAVE"}, true},       {{"save"}, true},   {{"/Save"}, true}, {{"UNSAVED"}, true},
      {{"SAVEALL"}, true},    {{"SAV"}, false},   {{}, false},       {{"SAVE", "SAVE"}, false},
      {{"SAVE", "x"}, false}, {{"build"}, false},
  };
  for (const auto& c : cases) {
    // The empty list has no first word to print, hence the check before words[0].
    EXPECT_EQ(wants_save_mode(c.words), c.save) << (c.words.empty() ? "" : c.words[0]);
  }
}

}  // namespace
}  // namespace app
