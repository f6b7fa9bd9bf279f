// The database file handle: positioned I/O with one reconnect-and-retry, OFD byte-range locks.
#include "engine/disk/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/vev_exception.h"

namespace vev {
namespace {

TVEVFileSystem& Fs() { return FileSystem(); }

// Error numbers that mean this file system cannot lock at all, as opposed to
// "someone else holds the region" (EAGAIN, EACCES).
bool MeansLockingUnavailable(int Error) {
  return Error == ENOLCK || Error == EOPNOTSUPP || Error == EINVAL || Error == EBADF;
}

// One F_OFD_SETLK call on [Position, Position + Length); false with errno set.
bool SetOfdLock(int Fd, short Type, int64_t Length, int64_t Position) {
  struct flock Lock {};
  Lock.l_type = Type;
  Lock.l_whence = SEEK_SET;
  Lock.l_start = Position;
  Lock.l_len = Length;
  return Fs().LockControl(Fd, F_OFD_SETLK, &Lock) == 0;
}

// 1 when another open file holds any lock on the region, 0 when none does,
// -1 when the test failed (errno set). A write lock conflicts with every lock
// of another owner and with none of Fd's own open file, so F_OFD_GETLK of a
// write lock finds exactly the other holders, also from a read-only descriptor.
int OtherHolder(int Fd, int64_t Length, int64_t Position) {
  struct flock Lock {};
  Lock.l_type = F_WRLCK;
  Lock.l_whence = SEEK_SET;
  Lock.l_start = Position;
  Lock.l_len = Length;
  if (Fs().LockControl(Fd, F_OFD_GETLK, &Lock) != 0) return -1;
  return Lock.l_type != F_UNLCK ? 1 : 0;
}

constexpr int ReconnectAttempts = 3;
constexpr int ReconnectSleepMs = 1000;

}  // namespace

std::string SystemErrorText(int ErrorCode) {
  char Text[256];
  // The GNU strerror_r returns the text, which may not be the buffer.
  return strerror_r(ErrorCode, Text, sizeof Text);
}

TVEVDatabaseFile::~TVEVDatabaseFile() {
  if (Open) CloseHandle();
}

void TVEVDatabaseFile::CheckOpen(const char* Operation) const {
  if (!Open) throw EVEVException(30376, "Cannot perform this operation (%s) on a closed file", {Operation});
}

void TVEVDatabaseFile::CheckClosed(const char* Operation) const {
  if (Open) throw EVEVException(30377, "Cannot perform this operation (%s) on a opened file", {Operation});
}

bool TVEVDatabaseFile::OpenHandle(bool Create) {
  int Flags = (Access == AccessReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  if (Create) Flags |= O_CREAT | O_EXCL;
  int NewFd = Fs().Open(Name.c_str(), Flags, 0666);
  if (NewFd < 0) return false;
  // A refusal here is either a share conflict (EBUSY from TakeShareLock, or EAGAIN/EACCES from the
  // kernel), which closes NewFd, dropping any lock it took, and reports EBUSY; or a file system
  // that cannot lock, which keeps the handle and switches to lock-free mode for good.
  if (!TakeShareLock(NewFd)) {
    int Error = errno;
    if (!MeansLockingUnavailable(Error)) {
      Fs().Close(NewFd);
      errno = EBUSY;
      return false;
    }
    NoLocking = true;
  }
  // The hint's result is ignored; a file system that rejects it still opens.
  posix_fadvise(NewFd, 0, 0, POSIX_FADV_SEQUENTIAL);
  FlagsAndAttributes = POSIX_FADV_SEQUENTIAL;
  Fd = NewFd;
  Open = true;
  ++OpenCount;
  return true;
}

bool TVEVDatabaseFile::TakeShareLock(int NewFd) const {
  bool Exclusive = Share == ShareExclusive;
  // A write lock on the share byte conflicts with every other open's read or write lock there, so
  // this one call settles an exclusive read-write open in both directions.
  if (Exclusive && Access == AccessReadWrite) return SetOfdLock(NewFd, F_WRLCK, 1, ShareLockOffset);
  // Length 2 covers the share byte and ExclusiveReaderOffset together. Example: shared open A
  // holds a read lock on the share byte; exclusive reader B's read lock on both bytes succeeds,
  // then the test finds A on the share byte and B fails. In the other order, A finds B on
  // ExclusiveReaderOffset and A fails.
  if (!SetOfdLock(NewFd, F_RDLCK, Exclusive ? 2 : 1, ShareLockOffset)) return false;
  // An exclusive reader may meet no other open; any other open no exclusive reader.
  int Found = Exclusive ? OtherHolder(NewFd, 1, ShareLockOffset) : OtherHolder(NewFd, 1, ExclusiveReaderOffset);
  if (Found == 0) return true;
  // For -1 errno stays as the failed test left it, so OpenHandle can tell a file system that
  // cannot lock from a conflict.
  if (Found == 1) errno = EBUSY;
  return false;
}

void TVEVDatabaseFile::CloseHandle() {
  Fs().Close(Fd);
  Fd = -1;
  Open = false;
  // Closing the descriptor drops every OFD lock of its open file, so the remembered regions must
  // go with it.
  HeldRegions.clear();
}

void TVEVDatabaseFile::CreateFile(const std::string& FileName) {
  CheckClosed("CreateFile");
  if (FileName.empty()) throw EVEVException(30374, "Cannot create file with blank FileName");
  // An existing file is replaced even when it is read-only, but not while
  // another process has it open (Windows refuses to delete an open file).
  int Existing = Fs().Open(FileName.c_str(), O_RDONLY | O_CLOEXEC, 0);
  // Any open of this database holds a lock on the share byte, so a temporary read-only descriptor
  // is enough to test for other users. The results of chmod and unlink are not checked; a file
  // that stays behind makes the O_EXCL open below fail.
  if (Existing >= 0) {
    bool InUse = OtherHolder(Existing, 1, ShareLockOffset) == 1;
    Fs().Close(Existing);
    if (InUse)
      throw EVEVException(30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                          {FileName, EBUSY, SystemErrorText(EBUSY)});
    ::chmod(FileName.c_str(), 0666);
    ::unlink(FileName.c_str());
  }
  Name = FileName;
  // A new file is always opened read-write and exclusive, so its share byte gets a write lock and
  // no other open can join until it is closed.
  Access = AccessReadWrite;
  Share = ShareExclusive;
  if (!OpenHandle(true)) {
    int Error = errno;
    throw EVEVException(30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                        {FileName, Error, SystemErrorText(Error)});
  }
  FilePointer = 0;
}

void TVEVDatabaseFile::OpenFile(const std::string& FileName, uint8_t AccessMode, uint8_t ShareMode) {
  CheckClosed("OpenFile");
  if (AccessMode > AccessReadWrite) throw EVEVException(30366, "Unknown Access mode: '%d'", {AccessMode});
  if (ShareMode > ShareRead) throw EVEVException(30367, "Unknown Share mode: '%d'", {ShareMode});
  Name = FileName;
  Access = AccessMode;
  Share = ShareMode;
  if (!OpenHandle(false)) {
    int Error = errno;
    throw EVEVException(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s",
                        {FileName, Error, SystemErrorText(Error)});
  }
  FilePointer = 0;
}

void TVEVDatabaseFile::CloseFile() {
  CheckOpen("CloseFile");
  int Result = Fs().Close(Fd);
  int Error = errno;
  Fd = -1;
  Open = false;
  HeldRegions.clear();
  if (Result != 0)
    throw EVEVException(30365, "Cannot close file:'%s' Error code: %d. ErrorMessage: %s",
                        {Name, Error, SystemErrorText(Error)});
}

bool TVEVDatabaseFile::Reconnect() {
  // A handle counts as healthy when its size can be read; only then is nothing reopened. Reopening
  // reuses Name, Access and Share, so it takes the share lock again, but regions locked before are
  // gone.
  if (Open && Fs().FileSize(Fd) >= 0) return true;
  if (Open) CloseHandle();
  for (int Attempt = 0; Attempt < ReconnectAttempts; ++Attempt) {
    if (Attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ReconnectSleepMs));
    if (OpenHandle(false)) return true;
  }
  return false;
}

bool TVEVDatabaseFile::Seek(int64_t Position) {
  CheckOpen("Seek");
  // Seek only records the position: every read and write passes its position to PRead or PWrite,
  // so FilePointer serves GetPosition and error texts. A position past the end is accepted.
  if (Position < 0) return false;
  FilePointer = Position;
  return true;
}

void TVEVDatabaseFile::SetPosition(int64_t Position, int32_t ErrorCode) {
  if (Seek(Position)) return;
  int64_t Size = SizeOrMinusOne();
  throw EVEVException(ErrorCode, "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d",
                      {Position, Name, FilePointer, Size});
}

int64_t TVEVDatabaseFile::GetPosition() {
  CheckOpen("GetPosition");
  return FilePointer;
}

int64_t TVEVDatabaseFile::SizeOrMinusOne() { return Open ? Fs().FileSize(Fd) : -1; }

void TVEVDatabaseFile::SetSize(int64_t Size) {
  CheckOpen("SetSize");
  // The lambda runs again after Reconnect and then uses the new Fd. A negative Size fails without
  // a truncate call, still tries Reconnect, and is reported as EINVAL.
  auto Attempt = [&] { return Size >= 0 && Fs().Truncate(Fd, Size) == 0; };
  if (Attempt() || (Reconnect() && Attempt())) {
    FilePointer = Size;
    return;
  }
  int Error = Size < 0 ? EINVAL : errno;
  throw EVEVException(30370, "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s",
                      {Name, Size, Error, SystemErrorText(Error)});
}

int64_t TVEVDatabaseFile::GetSize() {
  CheckOpen("GetSize");
  int64_t Size = Fs().FileSize(Fd);
  if (Size < 0 && Reconnect()) Size = Fs().FileSize(Fd);
  if (Size >= 0) return Size;
  int Error = errno;
  throw EVEVException(30371, "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                      {Name, Error, SystemErrorText(Error)});
}

bool TVEVDatabaseFile::ReadOnce(void* Buffer, int64_t Position, int64_t Count, int64_t& BytesRead) {
  BytesRead = 0;
  auto* Dest = static_cast<uint8_t*>(Buffer);
  while (BytesRead < Count) {
    // Short reads are continued and EINTR retried. Example: Count 4096 at 1000 bytes before the
    // end gives Got 1000, then 0; 3096 bytes are zeroed, BytesRead is 1000, and the call succeeds.
    int64_t Got = Fs().PRead(Fd, Dest + BytesRead, Count - BytesRead, Position + BytesRead);
    if (Got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (Got == 0) break;  // end of file
    BytesRead += Got;
  }
  // Never hand back what an earlier user left in the buffer.
  std::memset(Dest + BytesRead, 0, static_cast<size_t>(Count - BytesRead));
  FilePointer = Position + BytesRead;
  return true;
}

bool TVEVDatabaseFile::TryReadBuffer(void* Buffer, int64_t Position, int64_t Count, int64_t* BytesRead) {
  CheckOpen("ReadBuffer");
  int64_t Got = 0;
  // A negative Position or Count fails before any read. The retry after Reconnect starts over at
  // Position, and errno from the failed read stays set for ReadBuffer.
  bool Ok = Seek(Position) && Count >= 0 &&
            (ReadOnce(Buffer, Position, Count, Got) || (Reconnect() && ReadOnce(Buffer, Position, Count, Got)));
  if (BytesRead) *BytesRead = Ok ? Got : 0;
  return Ok;
}

void TVEVDatabaseFile::ReadBuffer(void* Buffer, int32_t ErrorCode, int64_t Position, int64_t Count) {
  if (TryReadBuffer(Buffer, Position, Count)) return;
  // errno is saved before SizeOrMinusOne, whose size query could overwrite it.
  int Error = errno;
  int64_t Size = SizeOrMinusOne();
  throw EVEVException(ErrorCode,
                      "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
                      "ErrorCode:%d. ErrorMessage: %s",
                      {Name, Position, Count, FilePointer, Size, Error, SystemErrorText(Error)});
}

bool TVEVDatabaseFile::WriteOnce(const void* Buffer, int64_t Position, int64_t Count) {
  const auto* Src = static_cast<const uint8_t*>(Buffer);
  int64_t Done = 0;
  while (Done < Count) {
    // A write that puts zero bytes counts as a failure with ENOSPC, so the loop cannot spin and
    // the message reads as a full disk.
    int64_t Put = Fs().PWrite(Fd, Src + Done, Count - Done, Position + Done);
    if (Put < 0 && errno == EINTR) continue;
    if (Put <= 0) {
      if (Put == 0) errno = ENOSPC;
      return false;
    }
    Done += Put;
  }
  FilePointer = Position + Done;
  return true;
}

void TVEVDatabaseFile::WriteBuffer(const void* Buffer, int32_t ErrorCode, int64_t Position, int64_t Count) {
  CheckOpen("WriteBuffer");
  // A negative Position throws ErrorCode here, before any write.
  SetPosition(Position, ErrorCode);
  if (Count >= 0 && (WriteOnce(Buffer, Position, Count) || (Reconnect() && WriteOnce(Buffer, Position, Count))))
    return;
  int Error = Count < 0 ? EINVAL : errno;
  int64_t Size = SizeOrMinusOne();
  throw EVEVException(ErrorCode,
                      "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
                      "ErrorCode:%d. ErrorMessage: %s",
                      {Name, Position, Count, FilePointer, Size, Error, SystemErrorText(Error)});
}

void TVEVDatabaseFile::FlushFileBuffers() {
  CheckOpen("FlushFileBuffers");
  if (Fs().Sync(Fd) == 0 || (Reconnect() && Fs().Sync(Fd) == 0)) return;
  int Error = errno;
  throw EVEVException(30379, "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                      {Name, Error, SystemErrorText(Error)});
}

bool TVEVDatabaseFile::OwnRegionOverlaps(int64_t Length, int64_t Position) const {
  for (const TRegion& Region : HeldRegions)
    if (Position < Region.Position + Region.Length && Region.Position < Position + Length) return true;
  return false;
}

bool TVEVDatabaseFile::LockCall(short Type, int64_t Length, int64_t Position) {
  if (SetOfdLock(Fd, Type, Length, Position)) return true;
  // Once NoLocking is set, every call reports success even when the kernel call fails. Before
  // that, a real conflict such as EAGAIN returns false.
  if (!NoLocking && MeansLockingUnavailable(errno)) NoLocking = true;
  return NoLocking;
}

bool TVEVDatabaseFile::ClaimRegion(int64_t Length, int64_t Position) {
  if (Access == AccessReadWrite) return LockCall(F_WRLCK, Length, Position);
  if (!LockCall(F_RDLCK, Length, Position)) return false;
  if (NoLocking) return true;
  // The read lock is taken first and the test comes second; a test first would leave a gap in
  // which another reader could also take the region.
  int Found = OtherHolder(Fd, Length, Position);
  if (Found == 0) return true;
  // A test that fails for any other reason is treated like a conflict: the read lock is given
  // back.
  if (Found < 0 && MeansLockingUnavailable(errno)) {
    NoLocking = true;
    return true;
  }
  // Another reader holds the region too: give it back, so that at most one
  // of the two keeps it.
  LockCall(F_UNLCK, Length, Position);
  return false;
}

bool TVEVDatabaseFile::LockByte(int64_t Length, int64_t Position) {
  CheckOpen("LockByte");
  // Example: holding [100,110), LockByte(5, 105) returns false without any system call.
  if (Length <= 0 || Position < 0 || OwnRegionOverlaps(Length, Position)) return false;
  bool Locked = ClaimRegion(Length, Position);
  // Reconnect returns true at once for a healthy handle, so a plain conflict also gets a second
  // ClaimRegion. NoLocking is cleared first, so a file system that could not lock before is asked
  // again.
  if (!Locked && Reconnect()) {
    NoLocking = false;
    Locked = ClaimRegion(Length, Position);
  }
  // Only regions this object holds are recorded, including those granted in lock-free mode, so
  // UnlockByte can match them later.
  if (Locked) HeldRegions.push_back({Position, Length});
  return Locked;
}

bool TVEVDatabaseFile::UnlockByte(int64_t Length, int64_t Position) {
  CheckOpen("UnlockByte");
  for (size_t i = 0; i < HeldRegions.size(); ++i) {
    // Bounds must match exactly. Example: with {100, 10} held, UnlockByte(5, 100) matches nothing
    // and returns NoLocking, which is false on a file system that locks.
    if (HeldRegions[i].Position != Position || HeldRegions[i].Length != Length) continue;
    HeldRegions.erase(HeldRegions.begin() + static_cast<std::ptrdiff_t>(i));
    // The entry is removed before the system call, so a failed unlock still forgets the region.
    return LockCall(F_UNLCK, Length, Position) || (Reconnect() && LockCall(F_UNLCK, Length, Position));
  }
  return NoLocking;
}

bool TVEVDatabaseFile::IsRegionLocked(int64_t Length, int64_t Position) {
  CheckOpen("IsRegionLocked");
  if (OwnRegionOverlaps(Length, Position)) return true;
  // F_OFD_GETLK never reports this open file's own locks, which is why own regions are checked
  // first. A failed test answers locked, unless it shows that locking is unavailable.
  int Found = OtherHolder(Fd, Length, Position);
  if (Found >= 0) return Found == 1;
  if (MeansLockingUnavailable(errno)) NoLocking = true;
  return !NoLocking;
}

}  // namespace vev
