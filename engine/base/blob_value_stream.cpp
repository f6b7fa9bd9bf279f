// A compressed BLOB stream over its own temporary stream.
#include "engine/base/blob_value_stream.h"

namespace vev {

TVEVBlobValueStream::TVEVBlobValueStream(std::unique_ptr<TVEVTemporaryStream> Storage, bool IsNew,
                                         const TVEVCompressedStreamHeader& Header)
    : detail::TVEVBlobStorageHolder(std::move(Storage)),
      TVEVCompressedBLOBStream(*detail::TVEVBlobStorageHolder::Storage, false, IsNew, Header) {}

int64_t TVEVBlobValueStream::StoredSize() const {
  const TVEVCompressedStreamHeader& Current = Header();
  // Algorithm 0 means the bytes are stored raw, so the stored size equals the uncompressed size.
  if (Current.CompressionAlgorithm == 0) return Current.UncompressedSize;
  const TVEVCompressedStreamBlockHeadersArray& Blocks = BlockHeaders();
  // A compressed value with no blocks yet has stored nothing.
  if (Blocks.Count() == 0) return 0;
  const auto& Last = Blocks[Blocks.Count() - 1];
  // The end of the last block, less the start; for example, Position 1000, NextBlockOffset 200 and
  // StartPosition 0 give 1200.
  return Last.Position + Last.Header.NextBlockOffset - Current.StartPosition;
}

}  // namespace vev
