// The order in which the engine's in-process locks are taken, and the per-thread check that catches a wrong one.
//
// Every path takes them top-down: session -> database data list -> database
// data -> table data. A thread that holds a lower lock (a table data) and then
// asks for a higher one (its database data) can deadlock against a thread
// that goes the stated way. Locks of one level may be taken together (two
// tables of a copy) or again (the mutexes are recursive).
//
// The check keeps, per thread, the levels held through TVEVOrderedLock and
// raises 30990 before an out-of-order acquisition. It is on by default in
// builds without NDEBUG; SetLockOrderChecking turns it on or off for the
// whole process (tests turn it on in every build).
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>

namespace vev {

enum class TVEVLockLevel : int32_t { Session = 1, DatabaseDataList = 2, DatabaseData = 3, TableData = 4 };

const char* LockLevelName(TVEVLockLevel Level);

void SetLockOrderChecking(bool On);
bool LockOrderChecking();

// Before taking Mutex at Level: raises 30990 when the thread holds a lock of
// a lower level (one that must come after it), unless it holds Mutex itself
// already (taking a recursive mutex again cannot wait). Nothing when the
// check is off.
void CheckLockOrder(TVEVLockLevel Level, const void* Mutex);
// Bookkeeping of the locks the thread holds (only while the check is on).
void NoteLockTaken(TVEVLockLevel Level, const void* Mutex);
void NoteLockReleased(const void* Mutex);

// Holds Mutex at Level until it is released or goes out of scope.
template <typename TMutex>
class TVEVOrderedLock {
 public:
  TVEVOrderedLock(TMutex& Mutex, TVEVLockLevel Level) : M(&Mutex), L(Level) {
    CheckLockOrder(L, M);
    M->lock();
    Noted = LockOrderChecking();
    if (Noted) NoteLockTaken(L, M);
  }
  TVEVOrderedLock(TVEVOrderedLock&& Other) noexcept
      : M(std::exchange(Other.M, nullptr)), L(Other.L), Noted(Other.Noted) {}
  TVEVOrderedLock(const TVEVOrderedLock&) = delete;
  TVEVOrderedLock& operator=(const TVEVOrderedLock&) = delete;
  TVEVOrderedLock& operator=(TVEVOrderedLock&&) = delete;
  ~TVEVOrderedLock() { Release(); }

  bool Owns() const { return M != nullptr; }
  void Release() {
    if (!M) return;
    if (Noted) NoteLockReleased(M);
    std::exchange(M, nullptr)->unlock();
  }

 private:
  TMutex* M;
  TVEVLockLevel L;
  bool Noted = false;
};

}  // namespace vev
