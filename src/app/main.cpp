// modcat: keeps the help catalogue of a host's add-on modules.
//
//   modcat         build mode: list the modules of the current directory and
//                  write their names and help screens into MODINFO.MSG
//   modcat SAVE    write the help screens stored in MODINFO.MCV back out
#include <cstdio>
#include <cstring>

#include "app/driver.h"
#include "app/helpbuf.h"
#include "app/helpexport.h"
#include "failure/memory.h"
#include "platform/system.h"

namespace {

constexpr const char* kUsage =
    "Usage: modcat [SAVE]\n"
    "\n"
    "Keeps the help catalogue of the host's add-on modules, in the host directory\n"
    "(the current directory).\n"
    "\n"
    "  modcat         build mode: lists every module description file (*.MDF, then\n"
    "                 *.DMD) and writes each module's name, base name and help\n"
    "                 screens (.IBM, .ANS, .ASC) into MODINFO.MSG\n"
    "  modcat SAVE    SAVE mode (any single argument containing SAVE): writes the\n"
    "                 help screens stored in MODINFO.MCV back out as files\n"
    "\n"
    "Environment:\n"
    "  MCVPATH             directory of the compiled message files\n"
    "  MODCAT_DISPLAY      plain or terminal (default: terminal when standard\n"
    "                      output is one)\n"
    "  MODCAT_SCREEN_DUMP  file that receives the 4000 bytes of the text screen\n"
    "                      at exit\n"
    "\n"
    "Exit status: 0 completed, 90 fatal error (logged in CATASTRO.TXT), 80 fatal\n"
    "error during another one.\n";

// Answers --help and --version; true when one of them was asked for.
bool answer_gnu_option(int argc, char** argv) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::fputs("modcat " MODCAT_VERSION "\n", stdout);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (answer_gnu_option(argc, argv)) return 0;
  platform::startup();
  failure::install_new_handler();
  char* helpbuf = static_cast<char*>(failure::getmem(app::kHelpBufSize));
  if (app::wants_save_mode(argc, argv)) {
    app::export_help(helpbuf);
  } else {
    app::build_mode(helpbuf);
  }
  platform::exit_program(0);
}
