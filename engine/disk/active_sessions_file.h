// The active sessions file: one lock byte per connection slot, through which processes register their sessions.
//
// A direct internal file of page type 5 whose size is MaxConnections; content
// byte i is the lock byte of connection slot i. The bytes' values are never
// read or written, only their locks count. A multi-user session holds the
// byte of its slot while it is connected; a single-user database holds every
// slot byte, so that no other process can connect. Every slot change happens
// under the file lock, so two processes never claim one slot. A process that
// dies loses its locks with its file handle: its slots are free again at once.
#pragma once

#include <cstdint>

#include "engine/disk/direct_internal_file.h"

namespace vev {

class TVEVActiveSessionsFile {
 public:
  explicit TVEVActiveSessionsFile(TVEVDiskPageManager& Manager);

  // Creates the file in the system session; returns its StartPageNo.
  int32_t CreateSessionsFile(int32_t MaxConnections);
  // Opens the file; MaxConnections becomes its stored size, at most the size it offers.
  void OpenSessionsFile(int32_t StartPageNo);
  // The slot of a new multi-user session; 0 at once in single-user mode.
  // Throws 20094 without a free slot, 20093 when the file lock cannot be released.
  int32_t ConnectSession();
  // Releases a multi-user session's slot. Throws 20095, 20096.
  void DisconnectSession(int32_t Slot);
  // Claims every slot when no slot is held by anyone; false otherwise. Throws 20240.
  bool LockAllSlots();
  // Releases the claim. Throws 20241.
  void UnlockAllSlots();

  int32_t MaxConnections() const { return Connections; }
  TVEVInternalDBDirectAccessFile& File() { return Direct; }

 private:
  // Runs Work under the file lock (waited for, but Work runs also when the
  // wait runs out); a failure to release it raises UnlockErrorCode.
  template <typename TWork>
  auto UnderFileLock(int32_t UnlockErrorCode, TWork&& Work);

  TVEVDiskPageManager& Manager;
  TVEVInternalDBDirectAccessFile Direct;
  int32_t Connections = 0;
};

}  // namespace vev
