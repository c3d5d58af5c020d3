// Directory search on the caller's record. The record is made the search area
// only for the one step, and whatever area was current before comes back, so
// a search on another record may run between two steps of this one.
#include "failure/filesearch.h"

#include "failure/fatal.h"

namespace failure {

int searchfirst(FindRec* r, const char* pattern, int attr) {
  platform::Dta* saved = platform::get_dta();
  platform::set_dta(r);
  const bool found = platform::find_first(pattern, attr);
  platform::set_dta(saved);
  // A directory that cannot be read must not pass for one without the file.
  if (!found && r->error != 0) fatal("SEARCHFIRST: CAN'T READ \"%s\"", pattern);
  return found ? 1 : 0;
}

int searchnext(FindRec* r) {
  platform::Dta* saved = platform::get_dta();
  platform::set_dta(r);
  const bool found = platform::find_next();
  platform::set_dta(saved);
  if (!found && r->error != 0) fatal("SEARCHNEXT: CAN'T READ \"%s\"", r->pattern.c_str());
  return found ? 1 : 0;
}

}  // namespace failure
