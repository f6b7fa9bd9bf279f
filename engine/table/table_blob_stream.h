// The BLOB stream a table hands out: a compressed BLOB stream over a work copy of the stored value that it owns.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/compressed_blob_stream.h"
#include "engine/base/stream.h"

namespace vev {

// How a BLOB stream is opened: bmWrite starts the value anew.
constexpr int32_t bmRead = 0;
constexpr int32_t bmWrite = 1;
constexpr int32_t bmReadWrite = 2;

// A BLOB value opened on one field of a record buffer. Reads and writes go to
// the compressed stream over Work (a copy of the stored block chain, or an
// empty stream for a new value); the table stores Work back with WriteBlob
// when the stream was modified.
class TVEVTableBlobStream : public TVEVStream {
 public:
  TVEVTableBlobStream(std::unique_ptr<TVEVStream> Work, bool IsNew, const TVEVCompressedStreamHeader& Header)
      : WorkStream(std::move(Work)),
        Compressed(std::make_unique<TVEVCompressedBLOBStream>(*WorkStream, false, IsNew, Header)) {
    BlockSize = Compressed->BlockSize;
  }

  int64_t Read(void* Buffer, int64_t Count) override { return Compressed->Read(Buffer, Count); }
  int64_t Write(const void* Buffer, int64_t Count) override {
    Modified = true;
    return Compressed->Write(Buffer, Count);
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return Compressed->Seek(Offset, Origin); }
  void SetSize(int64_t NewSize) override {
    Modified = true;
    Compressed->SetSize(NewSize);
  }
  int64_t GetSize() override { return Compressed->GetSize(); }

  // The descriptor of the value as written so far (block count, size).
  const TVEVCompressedStreamHeader& Header() const { return Compressed->Header(); }
  // The stored form: the block chain from the header's StartPosition.
  TVEVStream& Work() const { return *WorkStream; }

  bool Modified = false;

 private:
  std::unique_ptr<TVEVStream> WorkStream;
  std::unique_ptr<TVEVCompressedBLOBStream> Compressed;
};

}  // namespace vev
