// Connection slots: connecting and disconnecting sessions, the single-user claim of every slot.
#include "engine/disk/active_sessions_file.h"

#include <algorithm>
#include <exception>

#include "engine/base/vev_exception.h"
#include "engine/disk/disk_page_manager.h"

namespace vev {

TVEVActiveSessionsFile::TVEVActiveSessionsFile(TVEVDiskPageManager& Manager)
    : Manager(Manager), Direct(Manager, ptActiveSessionList) {}

int32_t TVEVActiveSessionsFile::CreateSessionsFile(int32_t MaxConnections) {
  Direct.CreateFile(MaxConnections);
  Connections = std::max(MaxConnections, 0);
  return Direct.StartPageNo();
}

void TVEVActiveSessionsFile::OpenSessionsFile(int32_t StartPageNo) {
  Direct.OpenFile(StartPageNo);
  Connections = std::clamp(Direct.GetSize(), 0, Direct.OpenedSize());
}

template <typename TWork>
auto TVEVActiveSessionsFile::UnderFileLock(int32_t UnlockErrorCode, TWork&& Work) {
  // When the wait runs out the work runs without the file lock: a slot is
  // still claimed by its own lock byte, only the search order is unguarded.
  bool Locked = RetryCall(LockRetryAttempts, LockRetrySleepMs, [this] { return Direct.LockFile(); });
  auto Release = [&] {
    if (Locked && !Direct.UnlockFile()) throw EVEVException(UnlockErrorCode, "Cannot unlock sessions file");
  };
  try {
    auto Result = Work();
    Release();
    return Result;
  } catch (...) {
    Release();
    throw;
  }
}

int32_t TVEVActiveSessionsFile::ConnectSession() {
  if (!Manager.MultiUser) return 0;
  return UnderFileLock(20093, [this] {
    for (int32_t Slot = 0; Slot < Connections; ++Slot)
      if (Direct.LockByte(Slot)) return Slot;
    throw EVEVException(20094,
                        "Cannot connect session. Maximum connections quantity exceeded or database is open in "
                        "single-user mode");
  });
}

void TVEVActiveSessionsFile::DisconnectSession(int32_t Slot) {
  if (!Manager.MultiUser) return;
  UnderFileLock(20096, [this, Slot] {
    if (!Direct.UnlockByte(Slot)) throw EVEVException(20095, "Cannot disconnect session");
    return true;
  });
}

bool TVEVActiveSessionsFile::LockAllSlots() {
  return UnderFileLock(20240, [this] {
    // Every slot byte is locked, one region per page; a lock that fails (a
    // session came in between the test and the claim) gives the claim up whole.
    return !Direct.IsRegionLocked(0, Connections) && Direct.LockRegion(0, Connections);
  });
}

void TVEVActiveSessionsFile::UnlockAllSlots() {
  UnderFileLock(20241, [this] {
    return Direct.UnlockRegion(0, Connections);
  });
}

}  // namespace vev
