// The seam between the engine and the operating system's file calls, which tests replace to inject faults.
#pragma once

#include <fcntl.h>

#include <cstdint>

namespace vev {

// The operating-system calls that database files and file streams make.
// Tests install a subclass to inject failures (a full disk, a medium without
// locking); every call returns what POSIX returns and leaves errno set on
// failure.
class TVEVFileSystem {
 public:
  virtual ~TVEVFileSystem() = default;
  virtual int Open(const char* Path, int Flags, int Mode);
  virtual int Close(int Fd);
  virtual int64_t PRead(int Fd, void* Buffer, int64_t Count, int64_t Position);
  virtual int64_t PWrite(int Fd, const void* Buffer, int64_t Count, int64_t Position);
  virtual int Truncate(int Fd, int64_t Size);
  // The file size, or -1.
  virtual int64_t FileSize(int Fd);
  virtual int Sync(int Fd);
  // fcntl with F_OFD_SETLK or F_OFD_GETLK.
  virtual int LockControl(int Fd, int Command, ::flock* Lock);
};

// The file system every file of the engine uses; Replacement nullptr restores
// the real one. Returns the previous one. For tests.
TVEVFileSystem* SetFileSystem(TVEVFileSystem* Replacement);
// The file system in use.
TVEVFileSystem& FileSystem();

}  // namespace vev
