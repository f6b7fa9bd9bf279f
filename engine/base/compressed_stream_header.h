// The descriptor of a compressed BLOB stream and the stored 20-byte block header.
//
// Stored block header (little-endian, packed), followed by CompressedSize bytes of coder output:
//
//   offset  width  field             meaning
//   0       4      CompressedSize    int32, coded bytes after the header
//   4       4      UncompressedSize  int32, bytes the block yields (BlockSize except in the last block)
//   8       4      Crc32             uint32, CalcCRC32(0, ...) of the uncompressed bytes
//   12      8      NextBlockOffset   int64, from this header to the next: 20 + CompressedSize
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

namespace vev {

// What the BLOB storage knows of one stored value. Kept in memory only.
struct TVEVCompressedStreamHeader {
  int32_t BlockSize = 0;  // uncompressed bytes per block; 0 on a new stream: by level
  int64_t BlockCount = 0;
  int64_t UncompressedSize = 0;
  int64_t StartPosition = 0;  // where the first block (or the raw bytes) begins
  uint8_t CompressionAlgorithm = 0;
  uint8_t CompressionMode = 0;  // the level
};

// The block size of a new stream whose header gives none.
int32_t DefaultCompressedBlockSize(uint8_t Level);

struct TVEVCompressedStreamBlockHeader {
  static constexpr int32_t StoredSize = 20;

  int32_t CompressedSize = 0;
  int32_t UncompressedSize = 0;
  uint32_t Crc32 = 0;
  int64_t NextBlockOffset = 0;

  void Encode(uint8_t* Dest) const;
  static TVEVCompressedStreamBlockHeader Decode(const uint8_t* Src);
  bool operator==(const TVEVCompressedStreamBlockHeader&) const = default;
};

// The headers of a stream's blocks with the position of each in the underlying stream.
class TVEVCompressedStreamBlockHeadersArray {
 public:
  struct TItem {
    TVEVCompressedStreamBlockHeader Header;
    int64_t Position = 0;
  };

  int64_t Count() const { return static_cast<int64_t>(Items.size()); }
  TItem& operator[](int64_t Index) { return Items[static_cast<std::size_t>(Index)]; }
  const TItem& operator[](int64_t Index) const { return Items[static_cast<std::size_t>(Index)]; }
  void Clear() { Items.clear(); }
  void Add(const TVEVCompressedStreamBlockHeader& Header, int64_t Position) { Items.push_back({Header, Position}); }
  // Adds By empty entries, to be filled as their blocks are written.
  void Grow(int64_t By) { Items.resize(Items.size() + static_cast<std::size_t>(By)); }
  // Keeps the first NewCount entries.
  void Cut(int64_t NewCount) {
    if (NewCount < Count()) Items.resize(static_cast<std::size_t>(NewCount));
  }

 private:
  std::vector<TItem> Items;
};

}  // namespace vev
