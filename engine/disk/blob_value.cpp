// The BLOB value header and reference codings.
#include "engine/disk/blob_value.h"

#include "engine/base/byte_coding.h"

namespace vev {

// Writes the 22-byte header at fixed offsets (2-byte sub-id, 4-byte block count, then the two
// 8-byte sizes). Decode reads the same offsets back.
void TVEVBlobHeader::Encode(uint8_t* Dest) const {
  EncodeI16(Dest, BlobSubID);
  EncodeI32(Dest + 2, BlockCount);
  EncodeI64(Dest + 6, StoredSize);
  EncodeI64(Dest + 14, UncompressedSize);
}

TVEVBlobHeader TVEVBlobHeader::Decode(const uint8_t* Src) {
  return {DecodeI16(Src), DecodeI32(Src + 2), DecodeI64(Src + 6), DecodeI64(Src + 14)};
}

TVEVBlobReference ReadBlobReference(const uint8_t* Field) { return {DecodeI32(Field), DecodeI16(Field + 4)}; }

void WriteBlobReference(uint8_t* Field, const TVEVBlobReference& Reference) {
  EncodeI32(Field, Reference.PageNo);
  EncodeI16(Field + 4, Reference.SubID);
}

// The handle sits at offset 6, after the 4-byte page number and 2-byte sub-id, so it lies outside
// the 6 bytes a stored record keeps.
uint32_t ReadBlobCacheHandle(const uint8_t* Field) { return DecodeU32(Field + 6); }

void WriteBlobCacheHandle(uint8_t* Field, uint32_t Handle) { EncodeU32(Field + 6, Handle); }

// A size of zero or less leaves Bytes as an empty block.
void TVEVBlobValue::Allocate(int64_t Size) {
  StoredSize = Size;
  Bytes = Size > 0 ? TVEVMemBlock(Size) : TVEVMemBlock();
}

}  // namespace vev
