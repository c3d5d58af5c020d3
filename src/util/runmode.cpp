/*
 * Keeps one process-wide record that starts out with a plain run's defaults.
 */
#include "util/runmode.h"

namespace util {

namespace {

RunMode g;

}  // namespace

const RunMode& run_mode() { return g; }

void set_run_mode(const RunMode& mode) { g = mode; }

void reset_run_mode() { g = RunMode{}; }

}  // namespace util
