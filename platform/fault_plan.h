#pragma once

#include <cstddef>
#include <string>

// Fault injection for tests. File consults the active plan on every call;
// with no plan armed (the default, and always in the programs) nothing
// changes. A plan may be narrowed to files whose native path contains a
// text. Not thread-safe; the suite has no threads.

namespace zelmor::platform {

struct FaultPlan {
  std::string path_contains;  // empty: every file

  int fail_write_at = 0;   // the Nth write from arming fails (1-based)
  int write_error = 39;    // with this DOS error (default disk full)
  bool disk_full = false;  // every write fails with 39; free space 0

  int short_read_at = 0;  // the Nth read returns at most short_read_bytes
  size_t short_read_bytes = 0;

  bool lock_held = false;   // every Lock reports 33 (lock violation)
  int lock_fail_count = 0;  // the next N Lock calls report 33

  int open_fail_count = 0;  // the next N opens fail with open_error
  int open_error = 5;       // default access denied

  int read_fail_count = 0;  // the next N reads fail with read_error
  int read_error = 5;
};

// Counters of what File did under the plan, for assertions.
struct FaultCounters {
  int writes = 0;
  int reads = 0;
  int locks = 0;
  int opens = 0;
};

void ArmFaultPlan(const FaultPlan& plan);  // resets the counters
void DisarmFaultPlan();
bool FaultPlanArmed();
const FaultCounters& FaultPlanCounters();

// Arms a plan for one scope.
class ScopedFaultPlan {
 public:
  explicit ScopedFaultPlan(const FaultPlan& plan) { ArmFaultPlan(plan); }
  ~ScopedFaultPlan() { DisarmFaultPlan(); }
  ScopedFaultPlan(const ScopedFaultPlan&) = delete;
  ScopedFaultPlan& operator=(const ScopedFaultPlan&) = delete;
};

// Hooks File calls; each returns 0 to go on, or the DOS error to report.
namespace fault {
int BeforeOpen(const std::string& native);
int BeforeWrite(const std::string& native);
int BeforeRead(const std::string& native, size_t* count);
int BeforeLock(const std::string& native);
bool DiskFull();
}  // namespace fault

}  // namespace zelmor::platform
