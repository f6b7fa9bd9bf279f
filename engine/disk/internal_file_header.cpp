// The internal file header's byte form and the chain geometry.
#include "engine/disk/internal_file_header.h"

#include <algorithm>

#include "engine/base/byte_coding.h"

namespace vev {

// Writes the fields at data offsets 0, 1, 5 and 9, so Dest needs Size (10) bytes; Decode reads
// them back from the same offsets.
void TVEVInternalFileHeader::Encode(uint8_t* Dest) const {
  EncodeU8(Dest, HeaderLength);
  EncodeI32(Dest + 1, StoredSize);
  EncodeI32(Dest + 5, UncompressedSize);
  EncodeU8(Dest + 9, CompressionAlgorithm);
}

TVEVInternalFileHeader TVEVInternalFileHeader::Decode(const uint8_t* Src) {
  TVEVInternalFileHeader Header;
  Header.HeaderLength = DecodeU8(Src);
  Header.StoredSize = DecodeI32(Src + 1);
  Header.UncompressedSize = DecodeI32(Src + 5);
  Header.CompressionAlgorithm = DecodeU8(Src + 9);
  return Header;
}

// Header and content together take Size + s bytes: with D = 100, s = 90 gives 99 / 100 + 1 = 1
// page and s = 91 gives 2.
int64_t InternalFilePagesFor(int64_t Size, int32_t PageDataSize) {
  return (std::max<int64_t>(Size, 0) + TVEVInternalFileHeader::Size - 1) / PageDataSize + 1;
}

// With D = 100, content byte 95 lies at absolute byte 105: chain page 1, offset 5.
TVEVInternalFilePlace InternalFilePlace(int64_t Position, int32_t PageDataSize) {
  int64_t Absolute = Position + TVEVInternalFileHeader::Size;
  return {Absolute / PageDataSize, static_cast<int32_t>(Absolute % PageDataSize)};
}

}  // namespace vev
