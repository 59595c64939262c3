/*
 * Keeps one process-wide fault plan and one set of counters, and answers from them before an open,
 * read, write or lock reaches the system. Arming copies the plan and zeroes the counters; each
 * hook then looks up the plan for its path, counts the call and returns 0 or a DOS error. The fail
 * counts are used up in the stored copy, so the caller's plan stays as it was.
 */
#include "platform/fault_plan.h"

#include <optional>

namespace zelmor::platform {
namespace {

std::optional<FaultPlan>& Plan() {
  static std::optional<FaultPlan> plan;
  return plan;
}

FaultCounters& Counters() {
  static FaultCounters counters;
  return counters;
}

// The plan when armed and meant for this file, else null.
FaultPlan* PlanFor(const std::string& native) {
  std::optional<FaultPlan>& plan = Plan();
  if (!plan) return nullptr;
  if (!plan->path_contains.empty() && native.find(plan->path_contains) == std::string::npos) {
    return nullptr;
  }
  return &*plan;
}

}  // namespace

void ArmFaultPlan(const FaultPlan& plan) {
  Plan() = plan;
  Counters() = FaultCounters{};
}

// The counters survive, so a test can still read them after disarming.
void DisarmFaultPlan() { Plan().reset(); }

bool FaultPlanArmed() { return Plan().has_value(); }

const FaultCounters& FaultPlanCounters() { return Counters(); }

namespace fault {

int BeforeOpen(const std::string& native) {
  FaultPlan* plan = PlanFor(native);
  if (plan == nullptr) return 0;
  ++Counters().opens;
  if (plan->open_fail_count > 0) {
    --plan->open_fail_count;
    return plan->open_error;
  }
  return 0;
}

int BeforeWrite(const std::string& native) {
  FaultPlan* plan = PlanFor(native);
  if (plan == nullptr) return 0;
  // Failed writes count too: with fail_write_at = 2 the first write passes, the second fails and
  // the third passes again.
  int n = ++Counters().writes;
  if (plan->disk_full) return 39;
  if (plan->fail_write_at > 0 && n == plan->fail_write_at) {
    return plan->write_error;
  }
  return 0;
}

int BeforeRead(const std::string& native, size_t* count) {
  FaultPlan* plan = PlanFor(native);
  if (plan == nullptr) return 0;
  int n = ++Counters().reads;
  if (plan->read_fail_count > 0) {
    --plan->read_fail_count;
    return plan->read_error;
  }
  // Shrinks the caller's request instead of failing it; a request already within the limit is left
  // alone.
  if (plan->short_read_at > 0 && n == plan->short_read_at && *count > plan->short_read_bytes) {
    *count = plan->short_read_bytes;
  }
  return 0;
}

int BeforeLock(const std::string& native) {
  FaultPlan* plan = PlanFor(native);
  if (plan == nullptr) return 0;
  ++Counters().locks;
  if (plan->lock_held) return 33;
  if (plan->lock_fail_count > 0) {
    --plan->lock_fail_count;
    return 33;
  }
  return 0;
}

bool DiskFull() {
  std::optional<FaultPlan>& plan = Plan();
  return plan && plan->disk_full;
}

}  // namespace fault
}  // namespace zelmor::platform
