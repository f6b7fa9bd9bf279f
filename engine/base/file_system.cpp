// The real file system: each call goes straight to POSIX.
#include "engine/base/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vev {
namespace {

// RealFileSystem lives for the whole program, so CurrentFileSystem always has a valid target to
// fall back on.
TVEVFileSystem RealFileSystem;
TVEVFileSystem* CurrentFileSystem = &RealFileSystem;

}  // namespace

int TVEVFileSystem::Open(const char* Path, int Flags, int Mode) { return ::open(Path, Flags, Mode); }
int TVEVFileSystem::Close(int Fd) { return ::close(Fd); }
// Reads at the given Position without moving the descriptor's own offset, which is why the stream
// can keep its own position. Count is cast to size_t for the POSIX call.
int64_t TVEVFileSystem::PRead(int Fd, void* Buffer, int64_t Count, int64_t Position) {
  return ::pread(Fd, Buffer, static_cast<size_t>(Count), Position);
}
int64_t TVEVFileSystem::PWrite(int Fd, const void* Buffer, int64_t Count, int64_t Position) {
  return ::pwrite(Fd, Buffer, static_cast<size_t>(Count), Position);
}
int TVEVFileSystem::Truncate(int Fd, int64_t Size) { return ::ftruncate(Fd, Size); }
// Gives -1 when fstat fails, and otherwise st_size.
int64_t TVEVFileSystem::FileSize(int Fd) {
  struct stat Info {};
  if (::fstat(Fd, &Info) != 0) return -1;
  return Info.st_size;
}
int TVEVFileSystem::Sync(int Fd) { return ::fsync(Fd); }
int TVEVFileSystem::LockControl(int Fd, int Command, ::flock* Lock) { return ::fcntl(Fd, Command, Lock); }

// Passing the returned pointer back restores the earlier file system. A nullptr maps to
// RealFileSystem, so FileSystem() never dereferences null.
TVEVFileSystem* SetFileSystem(TVEVFileSystem* Replacement) {
  TVEVFileSystem* Previous = CurrentFileSystem;
  CurrentFileSystem = Replacement ? Replacement : &RealFileSystem;
  return Previous;
}

TVEVFileSystem& FileSystem() { return *CurrentFileSystem; }

}  // namespace vev
