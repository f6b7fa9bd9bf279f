// Block size defaults and the coding of the stored block header.
#include "engine/base/compressed_stream_header.h"

#include "engine/base/byte_coding.h"

namespace vev {

// The block size grows with the level: 100 KiB at level 0, 512 KiB for 1 to 3, 1 MiB for 4 to 6
// and 1.5 MiB above. ReadBlock always decompresses a whole block.
int32_t DefaultCompressedBlockSize(uint8_t Level) {
  if (Level == 0) return 102400;
  if (Level <= 3) return 524288;
  if (Level <= 6) return 1048576;
  return 1572864;
}

// Encode and Decode use the same offsets, so a header survives a round trip. Dest and Src must
// hold StoredSize bytes.
void TVEVCompressedStreamBlockHeader::Encode(uint8_t* Dest) const {
  EncodeI32(Dest + 0, CompressedSize);
  EncodeI32(Dest + 4, UncompressedSize);
  EncodeU32(Dest + 8, Crc32);
  EncodeI64(Dest + 12, NextBlockOffset);
}

TVEVCompressedStreamBlockHeader TVEVCompressedStreamBlockHeader::Decode(const uint8_t* Src) {
  TVEVCompressedStreamBlockHeader Header;
  Header.CompressedSize = DecodeI32(Src + 0);
  Header.UncompressedSize = DecodeI32(Src + 4);
  Header.Crc32 = DecodeU32(Src + 8);
  Header.NextBlockOffset = DecodeI64(Src + 12);
  return Header;
}

}  // namespace vev
