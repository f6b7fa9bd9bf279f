// A BLOB value as the disk tables keep it: the stored value header, the reference in a record buffer, the value's bytes.
//
// BLOB value header (BlobHeaderSize = 22 bytes, packed, little-endian), in
// front of every small BLOB and at the start of a large BLOB's first page:
//
//   offset  size  field             meaning
//   0       2     BlobSubID         i16, the small BLOB's id in its page; 0 for a large BLOB
//   2       4     BlockCount        i32, blocks of the compressed stream
//   6       8     StoredSize        i64, stored bytes that follow
//   14      8     UncompressedSize  i64, bytes of the value itself
//
// BLOB reference (BlobReferenceSize = 10 bytes of a BLOB field in a memory
// record buffer; a stored record keeps the first 6):
//
//   offset  size  field        meaning
//   0       4     BlobPageNo   i32, first page of the value; 0 or -1: no stored value
//   4       2     BlobSubID    i16, -1: a large BLOB (pages of its own); 0 and
//                              above: a small BLOB inside the page (255: see
//                              TVEVDiskBlobManager, it may also name a large one)
//   6       4     cache entry  u32, in memory only: the handle of the BLOB cache
//                              entry of this record buffer, 0 for none
#pragma once

#include <cstdint>

#include "engine/base/memory_manager.h"

namespace vev {

constexpr int32_t BlobHeaderSize = 22;
constexpr int32_t BlobReferenceSize = 10;
constexpr int16_t LargeBlobSubID = -1;
// The sub-id that may name a small BLOB or a large one.
constexpr int16_t AmbiguousBlobSubID = 255;

// Whether a value of StoredSize bytes shares a page with other small values:
// its header and bytes plus the page's 2-byte count leave a spare byte.
constexpr bool IsSmallBlob(int64_t StoredSize, int32_t PageDataSize) { return StoredSize + 24 < PageDataSize; }

struct TVEVBlobHeader {
  int16_t BlobSubID = 0;
  int32_t BlockCount = 0;
  int64_t StoredSize = 0;
  int64_t UncompressedSize = 0;

  void Encode(uint8_t* Dest) const;
  static TVEVBlobHeader Decode(const uint8_t* Src);
};

struct TVEVBlobReference {
  int32_t PageNo = -1;
  int16_t SubID = -1;

  bool PointsToValue() const { return PageNo > 0; }
  friend bool operator==(const TVEVBlobReference&, const TVEVBlobReference&) = default;
};

// The reference in the 10 bytes of a field of a memory record buffer.
TVEVBlobReference ReadBlobReference(const uint8_t* Field);
void WriteBlobReference(uint8_t* Field, const TVEVBlobReference& Reference);
uint32_t ReadBlobCacheHandle(const uint8_t* Field);
void WriteBlobCacheHandle(uint8_t* Field, uint32_t Handle);

// One value in its stored form: the bytes of the compressed stream and the
// stream's two counts. Bytes is a block of the memory manager, none for an
// empty value.
struct TVEVBlobValue {
  int32_t BlockCount = 0;
  int64_t UncompressedSize = 0;
  int64_t StoredSize = 0;
  TVEVMemBlock Bytes;

  // A value of Size stored bytes, with its block when Size > 0.
  void Allocate(int64_t Size);
  TVEVBlobHeader Header(int16_t SubID) const { return {SubID, BlockCount, StoredSize, UncompressedSize}; }
};

}  // namespace vev
