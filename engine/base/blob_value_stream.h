// A compressed BLOB stream that owns the temporary stream holding its stored bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/compressed_blob_stream.h"
#include "engine/base/temporary_stream.h"

namespace vev {

namespace detail {
// Holds the storage so that it is made before, and freed after, the
// compressed stream that works on it.
struct TVEVBlobStorageHolder {
  explicit TVEVBlobStorageHolder(std::unique_ptr<TVEVTemporaryStream> Storage) : Storage(std::move(Storage)) {}
  std::unique_ptr<TVEVTemporaryStream> Storage;
};
}  // namespace detail

// One BLOB value opened for reading or writing: the compressed stream over
// its own temporary stream, freed together. The storage layer fills the
// temporary stream with the stored bytes (StartPosition 0) before opening an
// existing value, and takes the stored form back with StoredSize and Header.
class TVEVBlobValueStream : private detail::TVEVBlobStorageHolder, public TVEVCompressedBLOBStream {
 public:
  // Storage must not be null; for an existing value it holds the stored bytes
  // and is positioned at 0.
  TVEVBlobValueStream(std::unique_ptr<TVEVTemporaryStream> Storage, bool IsNew,
                      const TVEVCompressedStreamHeader& Header);

  TVEVTemporaryStream& Storage() const { return *detail::TVEVBlobStorageHolder::Storage; }
  // The bytes of the value's stored form: up to the end of the last block
  // (a truncation leaves old bytes behind it), or the raw bytes without
  // compression.
  int64_t StoredSize() const;
};

}  // namespace vev
