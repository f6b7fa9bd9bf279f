// A stream over an operating-system file, and the temporary file names it is used with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/stream.h"

namespace vev {

// Open modes: the access in the low bits; fmCreate creates (or truncates) the file.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmCreate = 0xFFFF;

// The bytes of one file, read and written at the stream's own position
// through the engine's file system seam. A temporary file is removed from its
// folder as soon as it is created, so it disappears when the handle closes,
// whatever way the process ends.
class TVEVFileStream : public TVEVStream {
 public:
  // Raises 10104 when the file cannot be created, 10105 when it cannot be opened.
  TVEVFileStream(const std::string& FileName, bool IsTemporary, uint16_t Mode);
  ~TVEVFileStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  // Raises std::system_error when the file cannot be cut or extended.
  void SetSize(int64_t NewSize) override;

  int Handle() const { return FileHandle; }
  const std::string& FileName() const { return Name; }
  uint16_t Mode() const { return OpenMode; }
  bool IsTemporary() const { return Temporary; }

 private:
  int FileHandle = -1;
  int64_t Position = 0;
  std::string Name;
  uint16_t OpenMode;
  bool Temporary;
};

// The full path of a new, unique, empty file in the user's temporary folder
// ($TMPDIR, else /tmp). Raises std::system_error when none can be made.
std::string CreateTempFileName();

// A stream on a new temporary file: made in the temporary folder and removed
// from it at once, so nothing is left behind however the process ends.
// Raises what CreateTempFileName and the stream's constructor raise.
std::unique_ptr<TVEVFileStream> CreateTemporaryFileStream();

}  // namespace vev
