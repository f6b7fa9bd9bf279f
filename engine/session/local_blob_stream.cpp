// The BLOB stream a cursor hands out for one field of its current record: the table's stream with an open mode.
#include "engine/session/local_blob_stream.h"

#include "engine/base/vev_exception.h"
#include "engine/table/table_blob_stream.h"

namespace vev {

TVEVLocalBLOBStream::TVEVLocalBLOBStream(std::unique_ptr<TVEVStream> Stream, int32_t OpenMode, int32_t Field)
    : Mode(OpenMode), FieldNo(Field), Wrapped(std::move(Stream)) {
  BlockSize = Wrapped->BlockSize;
}

int64_t TVEVLocalBLOBStream::Write(const void* Buffer, int64_t Count) {
  if (Mode == bmRead) throw EVEVException(10115, "Cannot write to read only stream");
  return Wrapped->Write(Buffer, Count);
}

void TVEVLocalBLOBStream::SetSize(int64_t NewSize) {
  if (Mode == bmRead) throw EVEVException(10116, "Cannot write to read only stream");
  Wrapped->SetSize(NewSize);
}

}  // namespace vev
