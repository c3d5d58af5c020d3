// For the tests and fuzz targets that run build or SAVE mode in one process
// many times: every unit of a run back to its state at start.
#pragma once

#include "console/console_testing.h"
#include "failure/fatal.h"
#include "failure/spr.h"
#include "msgfile/langs.h"
#include "msgfile/mcv.h"
#include "msgfile/tfscan.h"
#include "msgsrc/applyem.h"
#include "msgsrc/changes.h"
#include "msgsrc/preview.h"
#include "platform/dos/cleanup.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dossearch.h"
#include "platform/dos/fileseam.h"
#include "platform/pc/system.h"
#include "util/runmode.h"
#include "util/warnings.h"

namespace app::testing_support {

inline void reset_run_units() {
  // Files first: the scanner and the compiled-file records hold streams that
  // the DOS file layer would otherwise release under them.
  msgfile::reset_tfscan();
  msgfile::reset_mcv();
  msgsrc::reset_preview();
  msgsrc::reset_applyem();
  platform::reset_dosfile();
  msgfile::reset_langs();
  msgsrc::reset_changes();
  failure::reset_spr();
  failure::reset_fatal();
  util::reset_run_mode();
  platform::reset_dossearch();
  platform::reset_file_ops();
  platform::reset_cleanup();
  platform::reset_system();
  util::reset_warnings();
  console::testing::fresh_console();
}

}  // namespace app::testing_support
