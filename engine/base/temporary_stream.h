// A stream kept in memory up to a limit and then in a self-deleting temporary file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/file_stream.h"
#include "engine/base/stream.h"

namespace vev {

// Temporary data: small values stay in memory; the first write that would take
// the stream beyond MemoryLimit moves it, once and for good, to a temporary
// file that vanishes when the stream is destroyed.
class TVEVTemporaryStream : public TVEVStream {
 public:
  static constexpr int32_t MemoryLimit = 1048576;

  // KeepInMemory: never spill, whatever the size.
  explicit TVEVTemporaryStream(bool KeepInMemory = false);

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t GetSize() override { return Current().GetSize(); }

  bool InMemory() const { return MemoryStream != nullptr; }
  bool KeepInMemory() const { return KeepsInMemory; }
  const std::string& TempFileName() const { return FileName; }

 private:
  TVEVStream& Current() const;
  void Spill();

  std::unique_ptr<TVEVMemoryStream> MemoryStream;
  std::unique_ptr<TVEVFileStream> FileStream;
  std::string FileName;
  bool KeepsInMemory;
};

}  // namespace vev
