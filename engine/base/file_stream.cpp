// The file stream over POSIX file descriptors, and temporary file names.
#include "engine/base/file_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

int AccessFlags(uint16_t Mode) {
  switch (Mode & 0x3) {
    case fmOpenWrite: return O_WRONLY;
    case fmOpenReadWrite: return O_RDWR;
    default: return O_RDONLY;
  }
}

}  // namespace

TVEVFileStream::TVEVFileStream(const std::string& FileName, bool IsTemporary, uint16_t Mode)
    : Name(FileName), OpenMode(Mode), Temporary(IsTemporary) {
  if (Mode == fmCreate) {
    FileHandle = FileSystem().Open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, IsTemporary ? 0600 : 0666);
    if (FileHandle < 0) throw EVEVException(10104, "Cannot create file. FileName = %s", {FileName});
    // The name goes now; the open handle keeps the bytes until it closes.
    if (IsTemporary) ::unlink(FileName.c_str());
  } else {
    FileHandle = FileSystem().Open(FileName.c_str(), AccessFlags(Mode) | O_CLOEXEC, 0);
    if (FileHandle < 0) throw EVEVException(10105, "Cannot open file. FileName = %s, Mode = %d", {FileName, Mode});
  }
}

TVEVFileStream::~TVEVFileStream() {
  if (FileHandle >= 0) FileSystem().Close(FileHandle);
}

int64_t TVEVFileStream::Read(void* Buffer, int64_t Count) {
  int64_t Done = 0;
  auto* Bytes = static_cast<uint8_t*>(Buffer);
  while (Done < Count) {
    int64_t Got = FileSystem().PRead(FileHandle, Bytes + Done, Count - Done, Position + Done);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) break;
    Done += Got;
  }
  Position += Done;
  return Done;
}

int64_t TVEVFileStream::Write(const void* Buffer, int64_t Count) {
  int64_t Done = 0;
  const auto* Bytes = static_cast<const uint8_t*>(Buffer);
  while (Done < Count) {
    int64_t Put = FileSystem().PWrite(FileHandle, Bytes + Done, Count - Done, Position + Done);
    if (Put < 0 && errno == EINTR) continue;
    if (Put <= 0) break;
    Done += Put;
  }
  Position += Done;
  return Done;
}

int64_t TVEVFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  // The kernel decides which positions the file takes (a device may take
  // none); reads and writes then go to the position it answered.
  const int Whence = Origin == TSeekOrigin::End ? SEEK_END : SEEK_SET;
  const int64_t Target = Origin == TSeekOrigin::Current ? Position + Offset : Offset;
  const off_t Result = ::lseek(FileHandle, static_cast<off_t>(Target), Whence);
  // A refused seek leaves the position where it was.
  if (Result >= 0) Position = Result;
  return Position;
}

void TVEVFileStream::SetSize(int64_t NewSize) {
  if (FileSystem().Truncate(FileHandle, NewSize) != 0)
    throw std::system_error(errno, std::generic_category(), "Cannot set the size of " + Name);
  if (Position > NewSize) Position = NewSize;
}

std::string CreateTempFileName() {
  const char* Dir = std::getenv("TMPDIR");
  std::string Pattern = std::string(Dir && *Dir ? Dir : "/tmp") + "/vev" + "XXXXXX";
  std::vector<char> Path(Pattern.begin(), Pattern.end());
  Path.push_back('\0');
  int Fd = ::mkstemp(Path.data());
  if (Fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot create a temporary file in " + Pattern);
  ::close(Fd);
  return std::string(Path.data());
}

std::unique_ptr<TVEVFileStream> CreateTemporaryFileStream() {
  const std::string Name = CreateTempFileName();
  try {
    return std::make_unique<TVEVFileStream>(Name, true, fmCreate);
  } catch (...) {
    // The name was made as an empty file; do not leave it behind.
    ::unlink(Name.c_str());
    throw;
  }
}

}  // namespace vev
