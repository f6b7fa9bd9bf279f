// The temporary stream: memory first, one spill to a temporary file.
#include "engine/base/temporary_stream.h"

namespace vev {

TVEVTemporaryStream::TVEVTemporaryStream(bool KeepInMemory)
    : MemoryStream(std::make_unique<TVEVMemoryStream>()), KeepsInMemory(KeepInMemory) {}

TVEVStream& TVEVTemporaryStream::Current() const {
  if (MemoryStream) return *MemoryStream;
  return *FileStream;
}

int64_t TVEVTemporaryStream::Read(void* Buffer, int64_t Count) { return Current().Read(Buffer, Count); }

int64_t TVEVTemporaryStream::Seek(int64_t Offset, TSeekOrigin Origin) { return Current().Seek(Offset, Origin); }

void TVEVTemporaryStream::SetSize(int64_t NewSize) { Current().SetSize(NewSize); }

int64_t TVEVTemporaryStream::Write(const void* Buffer, int64_t Count) {
  if (MemoryStream && !KeepsInMemory && MemoryStream->GetSize() + Count > MemoryLimit) Spill();
  return Current().Write(Buffer, Count);
}

void TVEVTemporaryStream::Spill() {
  std::unique_ptr<TVEVFileStream> File = CreateTemporaryFileStream();
  FileName = File->FileName();
  File->LoadFromStream(*MemoryStream);
  File->SetPosition(MemoryStream->GetPosition());
  // Only now, with every byte safely in the file, does the stream switch over.
  FileStream = std::move(File);
  MemoryStream.reset();
}

}  // namespace vev
