// For tests and fuzz targets only: a recovery point that turns the first
// ending into an exception, so that the caller gets control back with every
// frame between it and the ending unwound (destructors run, files of those
// frames closed by their owners). The program itself never sets one: its
// endings always exit.
#pragma once

namespace failure {

// What a resumed ending throws: 70 after fatal, 49 after outofmem.
struct FatalResume {
  int value;
};

// While set, the first ending throws FatalResume instead of exiting; any later
// ending (the fatal level only grows until reset_fatal) still exits with 80.
// reset_fatal clears it along with the level.
void set_recovery_point(bool on);

// Sets the recovery point for the guard's lifetime.
class RecoveryPoint {
 public:
  RecoveryPoint() { set_recovery_point(true); }
  ~RecoveryPoint() { set_recovery_point(false); }
  RecoveryPoint(const RecoveryPoint&) = delete;
  RecoveryPoint& operator=(const RecoveryPoint&) = delete;
};

}  // namespace failure
