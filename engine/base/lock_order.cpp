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

// The locks this thread holds, in the order taken (once per hold).
thread_local std::vector<THeld> HeldLocks;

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
  if (!CheckingOn || HeldLocks.empty()) return;
  TVEVLockLevel Deepest = Level;
  for (const THeld& Held : HeldLocks) {
    if (Held.Mutex == Mutex) return;
    Deepest = std::max(Deepest, Held.Level);
  }
  if (Deepest > Level)
    throw EVEVException(30990, "Lock order violated: %s lock requested while holding a %s lock",
                        {LockLevelName(Level), LockLevelName(Deepest)});
}

void NoteLockTaken(TVEVLockLevel Level, const void* Mutex) { HeldLocks.push_back({Level, Mutex}); }

void NoteLockReleased(const void* Mutex) {
  auto Last = std::find_if(HeldLocks.rbegin(), HeldLocks.rend(), [&](const THeld& H) { return H.Mutex == Mutex; });
  if (Last != HeldLocks.rend()) HeldLocks.erase(std::next(Last).base());
}

}  // namespace vev
