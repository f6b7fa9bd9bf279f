// Whole-file replacement through a hidden sibling file and rename.
#include "app/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "engine/base/vev_exception.h"

namespace vev {
namespace fs = std::filesystem;

namespace {

constexpr mode_t NewFileMode = 0644;

// Closes a descriptor at the end of its scope.
class TDescriptor {
 public:
  explicit TDescriptor(int Fd = -1) : Fd(Fd) {}
  ~TDescriptor() { Reset(); }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;

  int Get() const { return Fd; }
  bool Valid() const { return Fd >= 0; }
  // Closes now; answers errno of a failed close, else 0.
  int Close() {
    const int Result = (Fd >= 0 && ::close(Fd) != 0) ? errno : 0;
    Fd = -1;
    return Result;
  }
  void Reset(int NewFd = -1) {
    if (Fd >= 0) ::close(Fd);
    Fd = NewFd;
  }

 private:
  int Fd;
};

// A hidden file beside Dest that takes the new contents; Commit renames it
// over Dest, and without a commit it is removed again.
class TReplacementFile {
 public:
  // Answers errno when the file cannot be made, else 0.
  int Create(const fs::path& Dest, mode_t Mode) {
    Target = Dest;
    std::string Pattern = (Dest.parent_path() / ("." + Dest.filename().string() + ".XXXXXX")).string();
    const int Fd = ::mkostemp(Pattern.data(), O_CLOEXEC);
    if (Fd < 0) return errno;
    File.Reset(Fd);
    Temporary = Pattern;
    return ::fchmod(Fd, Mode) == 0 ? 0 : errno;
  }
  ~TReplacementFile() {
    File.Reset();
    if (!Temporary.empty()) ::unlink(Temporary.c_str());
  }

  int Fd() const { return File.Get(); }

  // Flushes, closes and renames over the target; answers errno, else 0.
  int Commit() {
    if (::fsync(File.Get()) != 0) return errno;
    if (const int Error = File.Close(); Error != 0) return Error;
    if (::rename(Temporary.c_str(), Target.c_str()) != 0) return errno;
    Temporary.clear();
    return 0;
  }

 private:
  fs::path Target;
  std::string Temporary;
  TDescriptor File;
};

// Answers errno of a failed write, else 0.
int WriteAll(int Fd, const uint8_t* Data, size_t Size) {
  while (Size > 0) {
    const ssize_t Written = ::write(Fd, Data, Size);
    if (Written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    Data += Written;
    Size -= static_cast<size_t>(Written);
  }
  return 0;
}

// The mode the replacement takes, or the errno that forbids replacing Dest.
struct TDestCheck {
  int Error = 0;
  mode_t Mode = NewFileMode;
};

TDestCheck CheckDest(const fs::path& Dest) {
  struct stat Status {};
  if (::stat(Dest.c_str(), &Status) != 0) return errno == ENOENT ? TDestCheck{} : TDestCheck{errno, 0};
  if (S_ISDIR(Status.st_mode)) return {EISDIR, 0};
  // A file without write permission stands for a read-only file: it is not
  // replaced. The mode bits decide, so that this holds for root as well.
  if ((Status.st_mode & 0222) == 0) return {EACCES, 0};
  if (::access(Dest.c_str(), W_OK) != 0) return {errno, 0};
  return {0, static_cast<mode_t>(Status.st_mode & 07777)};
}

}  // namespace

bool CopyFileReplacing(const fs::path& Source, const fs::path& Dest) {
  TDescriptor In(::open(Source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat Status {};
  if (!In.Valid() || ::fstat(In.Get(), &Status) != 0 || !S_ISREG(Status.st_mode)) return false;
  const TDestCheck Check = CheckDest(Dest);
  if (Check.Error != 0) return false;
  TReplacementFile Out;
  if (Out.Create(Dest, Check.Mode) != 0) return false;
  uint8_t Buffer[64 * 1024];
  for (;;) {
    const ssize_t Read = ::read(In.Get(), Buffer, sizeof Buffer);
    if (Read < 0 && errno == EINTR) continue;
    if (Read < 0) return false;
    if (Read == 0) break;
    if (WriteAll(Out.Fd(), Buffer, static_cast<size_t>(Read)) != 0) return false;
  }
  return Out.Commit() == 0;
}

void WriteFileReplacing(const fs::path& Dest, std::span<const uint8_t> Bytes, int32_t ErrorCode,
                        const std::string& ShownName) {
  const TDestCheck Check = CheckDest(Dest);
  int Error = Check.Error;
  TReplacementFile Out;
  if (Error == 0) Error = Out.Create(Dest, Check.Mode);
  if (Error == 0) Error = WriteAll(Out.Fd(), Bytes.data(), Bytes.size());
  if (Error == 0) Error = Out.Commit();
  if (Error != 0)
    throw EVEVException(ErrorCode, "Cannot write file '%s': %s", {ShownName, std::string(std::strerror(Error))});
}

}  // namespace vev
