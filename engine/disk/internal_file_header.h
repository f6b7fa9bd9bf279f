// The 10-byte header and the page geometry shared by both kinds of internal file.
//
// An internal file is a byte stream kept inside the database file as a chain
// of pages of one page type, linked by the page header's NextPageNo (-1 ends
// the chain) and named by its first page (StartPageNo).
//
// Internal file header (the first 10 bytes of the first page's data area):
//   offset  size  field                 transacted file               direct file
//   0       1     HeaderLength          u8, 10                        10
//   1       4     StoredSize            i32, content bytes as stored  FileSize
//   5       4     UncompressedSize      i32, content before packing   0
//   9       1     CompressionAlgorithm  u8, 0 none, else the coder    0
//
// The content follows: it fills the first page's data area from offset 10 and
// each following page's data area from offset 0. With D = PageDataSize, s
// content bytes need PagesFor(s) = (s + 9) div D + 1 pages, and content byte p
// lies in chain page (p + 10) div D at data offset (p + 10) mod D.
#pragma once

#include <cstdint>

namespace vev {

struct TVEVInternalFileHeader {
  static constexpr int32_t Size = 10;

  uint8_t HeaderLength = Size;
  int32_t StoredSize = 0;
  int32_t UncompressedSize = 0;
  uint8_t CompressionAlgorithm = 0;

  void Encode(uint8_t* Dest) const;
  static TVEVInternalFileHeader Decode(const uint8_t* Src);
};

// The number of chain pages that Size content bytes need (a negative size counts as 0).
int64_t InternalFilePagesFor(int64_t Size, int32_t PageDataSize);

// Where a content byte lies: the index of its chain page and its offset in that page's data area.
struct TVEVInternalFilePlace {
  int64_t ChainIndex;
  int32_t DataOffset;
};
TVEVInternalFilePlace InternalFilePlace(int64_t Position, int32_t PageDataSize);

}  // namespace vev
