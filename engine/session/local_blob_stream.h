// The BLOB stream a cursor hands out for one field of its current record: the table's stream with an open mode.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/stream.h"

namespace vev {

class TVEVLocalBLOBStream : public TVEVStream {
 public:
  // Takes Stream (the table's compressed BLOB stream over its own storage
  // stream). Mode is bmRead, bmWrite or bmReadWrite (table_blob_stream.h).
  TVEVLocalBLOBStream(std::unique_ptr<TVEVStream> Stream, int32_t Mode, int32_t FieldNo);

  int64_t Read(void* Buffer, int64_t Count) override { return Wrapped->Read(Buffer, Count); }
  // 10115 in read mode.
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return Wrapped->Seek(Offset, Origin); }
  // 10116 in read mode.
  void SetSize(int64_t NewSize) override;
  int64_t GetSize() override { return Wrapped->GetSize(); }

  TVEVStream& Stream() const { return *Wrapped; }
  const int32_t Mode;
  // The physical field the stream belongs to.
  const int32_t FieldNo;

 private:
  std::unique_ptr<TVEVStream> Wrapped;
};

}  // namespace vev
