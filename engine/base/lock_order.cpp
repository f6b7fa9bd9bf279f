// The order in which the engine's in-process locks are taken, and the per-thread check that catches a wrong one.
#include "engine/base/lock_order.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/base/vev_exception.h"

namespace vev {

namespace {

#ifdef NDEBUG
std::atomic<bool> CheckingOn{false};
#else
std::atomic<bool> CheckingOn{true};
#endif

struct THeld {
  TVEVLockLevel Level;
  const void* Mutex;
};

// Set when the thread's list below is destroyed. At process exit the main
// thread's thread_local objects go before the static ones, whose destructors
// (the engine-wide session list's, say) still take ordered locks: from then
// on the thread keeps no bookkeeping. A bool has no destructor, so it stays
// readable.
thread_local bool HeldLocksGone = false;

// The locks this thread holds, in the order taken (once per hold).
struct THeldLocks {
  std::vector<THeld> Items;
  ~THeldLocks() { HeldLocksGone = true; }
};
thread_local THeldLocks HeldLocks;

}  // namespace

const char* LockLevelName(TVEVLockLevel Level) {
  switch (Level) {
    case TVEVLockLevel::Session:
      return "session";
    case TVEVLockLevel::DatabaseDataList:
      return "database data list";
    case TVEVLockLevel::DatabaseData:
      return "database data";
    case TVEVLockLevel::TableData:
      return "table data";
  }
  return "unknown";
}

void SetLockOrderChecking(bool On) { CheckingOn = On; }
bool LockOrderChecking() { return CheckingOn; }

void CheckLockOrder(TVEVLockLevel Level, const void* Mutex) {
  if (!CheckingOn || HeldLocksGone || HeldLocks.Items.empty()) return;
  TVEVLockLevel Deepest = Level;
  for (const THeld& Held : HeldLocks.Items) {
    if (Held.Mutex == Mutex) return;
    Deepest = std::max(Deepest, Held.Level);
  }
  if (Deepest > Level)
    throw EVEVException(30990, "Lock order violated: %s lock requested while holding a %s lock",
                        {LockLevelName(Level), LockLevelName(Deepest)});
}

void NoteLockTaken(TVEVLockLevel Level, const void* Mutex) {
  if (!HeldLocksGone) HeldLocks.Items.push_back({Level, Mutex});
}

void NoteLockReleased(const void* Mutex) {
  if (HeldLocksGone) return;
  std::vector<THeld>& Held = HeldLocks.Items;
  auto Last = std::find_if(Held.rbegin(), Held.rend(), [&](const THeld& H) { return H.Mutex == Mutex; });
  if (Last != Held.rend()) Held.erase(std::next(Last).base());
}

}  // namespace vev
