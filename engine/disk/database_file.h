// One operating-system file of a database: 64-bit positioned I/O, reconnect-and-retry, byte-range locks.
//
// Locks. Processes coordinate only through byte-range locks on the file. They
// are open-file-description locks (F_OFD_SETLK), never classic POSIX record
// locks: classic locks belong to the whole process, so two connections of one
// process would not exclude each other, and closing any descriptor of the file
// would silently drop all of them. An OFD lock belongs to this object's open
// file, like the locks of a Windows handle, which the engine's lock protocol
// was designed for.
//
// Two differences from Windows handle locks are hidden here:
//  1. An OFD lock taken again by the same open file merges silently, and one
//     unlock drops it. Windows refuses the second lock. This object therefore
//     remembers the regions it holds: locking an overlapping region again
//     fails, and a lock test answers "locked" for a region it holds itself.
//  2. The kernel refuses a write lock on a descriptor opened read-only. A
//     read-only file takes a read lock instead, which excludes every writer's
//     lock but not another reader's. So after taking it, it looks for any
//     other holder of the region and, when there is one, gives its lock back
//     and fails: a lock is exclusive also between two read-only processes.
//     Two readers that meet may both fail (their callers retry); they never
//     both keep the region.
// Lock tests use F_OFD_GETLK, which never takes the lock, so a test cannot make
// another process's lock attempt fail for a moment.
//
// Share modes. Windows opens with a share mode; here one lock byte at
// ShareLockOffset, far beyond any page, stands for it: every open holds a
// lock on it, an exclusive read-write open a write lock, any other open a
// read lock. An exclusive read-only open also holds a read lock on the next
// byte (ExclusiveReaderOffset) and fails when another open holds the share
// byte; every shared open fails when another open holds that next byte. A
// conflict makes the open fail.
//
// Locking unavailable. When the file system cannot lock at all (ENOLCK,
// EOPNOTSUPP, EINVAL, EBADF), LockingUnavailable is set and stays set: from then
// on every lock and unlock reports success, so a database on such a medium is
// still usable by one process.
//
// Not thread-safe: the page manager's owner serialises callers.
#pragma once

#include <fcntl.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/file_system.h"

namespace vev {

// Calls Operation up to Attempts times, sleeping SleepMs between failed
// attempts; true when one attempt succeeded. Waiting for another process is
// always done this way, never by blocking in the operating system.
template <typename TOperation>
bool RetryCall(int32_t Attempts, int32_t SleepMs, TOperation&& Operation) {
  for (int32_t Attempt = 0; Attempt < Attempts; ++Attempt) {
    if (Attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(SleepMs));
    if (Operation()) return true;
  }
  return false;
}

// The waits of the database's own lock bytes: about 90 seconds.
constexpr int32_t LockRetryAttempts = 4500;
constexpr int32_t LockRetrySleepMs = 20;

class TVEVDatabaseFile {
 public:
  static constexpr uint8_t AccessRead = 0;
  static constexpr uint8_t AccessReadWrite = 1;
  static constexpr uint8_t ShareExclusive = 0;
  static constexpr uint8_t ShareReadWrite = 1;
  static constexpr uint8_t ShareRead = 2;
  // The byte that stands for the share mode: beyond every page position
  // (page numbers are 32-bit and pages at most 64 KiB).
  static constexpr int64_t ShareLockOffset = int64_t{1} << 62;
  static constexpr int64_t ExclusiveReaderOffset = ShareLockOffset + 1;

  TVEVDatabaseFile() = default;
  TVEVDatabaseFile(const TVEVDatabaseFile&) = delete;
  TVEVDatabaseFile& operator=(const TVEVDatabaseFile&) = delete;
  // Closes an open file; never throws.
  ~TVEVDatabaseFile();

  // Creates or replaces FileName, read/write and exclusive. Throws 30374 for a
  // blank name, 30361 when the file cannot be created or is in use, 30377 when open.
  void CreateFile(const std::string& FileName);
  // Opens an existing file. Throws 30364 (also when the share mode conflicts
  // with another open), 30366, 30367, 30377.
  void OpenFile(const std::string& FileName, uint8_t AccessMode, uint8_t ShareMode);
  // Throws 30365 when the operating system refuses; the object is closed anyway.
  void CloseFile();

  bool Seek(int64_t Position);
  // Throws ErrorCode (30372 by default) when Position is negative.
  void SetPosition(int64_t Position, int32_t ErrorCode = 30372);
  int64_t GetPosition();
  // Throws 30370.
  void SetSize(int64_t Size);
  // Throws 30371.
  int64_t GetSize();

  // Reads Count bytes at Position. A read that ends at the end of the file
  // succeeds with fewer bytes; the rest of Buffer is zeroed. Throws ErrorCode.
  void ReadBuffer(void* Buffer, int32_t ErrorCode, int64_t Position, int64_t Count);
  // As ReadBuffer, returning false instead of throwing. BytesRead, when given,
  // receives the bytes actually read.
  bool TryReadBuffer(void* Buffer, int64_t Position, int64_t Count, int64_t* BytesRead = nullptr);
  // Writes Count bytes at Position. Throws ErrorCode.
  void WriteBuffer(const void* Buffer, int32_t ErrorCode, int64_t Position, int64_t Count);
  // Throws 30379.
  void FlushFileBuffers();

  // Locks [Position, Position + Length) without waiting; false when another
  // open file (or this one) holds an overlapping lock.
  bool LockByte(int64_t Length, int64_t Position);
  // Releases a region locked by LockByte with the same bounds.
  bool UnlockByte(int64_t Length, int64_t Position);
  bool IsByteLocked(int64_t Position) { return IsRegionLocked(1, Position); }
  // True when the region cannot be locked now.
  bool IsRegionLocked(int64_t Length, int64_t Position);

  // Checks the handle and reopens the file when it is broken; true when a
  // valid handle exists afterwards.
  bool Reconnect();

  const std::string& FileName() const { return Name; }
  uint8_t AccessMode() const { return Access; }
  uint8_t ShareMode() const { return Share; }
  int Handle() const { return Fd; }
  bool IsOpen() const { return Open; }
  bool IsWritable() const { return Open && Access == AccessReadWrite; }
  bool LockingUnavailable() const { return NoLocking; }

 private:
  struct TRegion {
    int64_t Position;
    int64_t Length;
  };

  void CheckOpen(const char* Operation) const;
  void CheckClosed(const char* Operation) const;
  // Opens Name with the current modes and takes the share lock; errno on failure.
  bool OpenHandle(bool Create);
  // The locks that stand for the share mode on a new handle; false with errno
  // set, EBUSY when the share mode conflicts with another open.
  bool TakeShareLock(int NewFd) const;
  void CloseHandle();
  // One lock or unlock call with the sticky LockingUnavailable rule.
  bool LockCall(short Type, int64_t Length, int64_t Position);
  // Takes the region for this file alone: a write lock, or on a read-only
  // descriptor a read lock that no other open file shares.
  bool ClaimRegion(int64_t Length, int64_t Position);
  bool OwnRegionOverlaps(int64_t Length, int64_t Position) const;
  bool ReadOnce(void* Buffer, int64_t Position, int64_t Count, int64_t& BytesRead);
  bool WriteOnce(const void* Buffer, int64_t Position, int64_t Count);
  int64_t SizeOrMinusOne();

  std::string Name;
  uint8_t Access = AccessReadWrite;
  uint8_t Share = ShareExclusive;
  // The sequential-scan hint given to the kernel at every open.
  uint32_t FlagsAndAttributes = 0;
  int Fd = -1;
  bool Open = false;
  int32_t OpenCount = 0;
  bool NoLocking = false;
  int64_t FilePointer = 0;
  std::vector<TRegion> HeldRegions;
};

// The operating system's text for an error number.
std::string SystemErrorText(int ErrorCode);

}  // namespace vev
