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

// The levels this thread holds, in the order taken (a level once per hold).
thread_local std::vector<TVEVLockLevel> HeldLevels;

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

void CheckLockOrder(TVEVLockLevel Level) {
  if (!CheckingOn || HeldLevels.empty()) return;
  const TVEVLockLevel Deepest = *std::max_element(HeldLevels.begin(), HeldLevels.end());
  if (Deepest > Level)
    throw EVEVException(30990, "Lock order violated: %s lock requested while holding a %s lock",
                        {LockLevelName(Level), LockLevelName(Deepest)});
}

void NoteLockTaken(TVEVLockLevel Level) { HeldLevels.push_back(Level); }

void NoteLockReleased(TVEVLockLevel Level) {
  auto Last = std::find(HeldLevels.rbegin(), HeldLevels.rend(), Level);
  if (Last != HeldLevels.rend()) HeldLevels.erase(std::next(Last).base());
}

}  // namespace vev
