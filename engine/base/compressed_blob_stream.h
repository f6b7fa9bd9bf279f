// A BLOB value seen as a seekable stream of its bytes, stored as a chain of compressed blocks.
#pragma once

#include <cstdint>

#include "engine/base/compressed_stream_header.h"
#include "engine/base/memory_manager.h"
#include "engine/base/stream.h"

namespace vev {

// Presents the uncompressed bytes of one BLOB value kept in Underlying as
// independently compressed blocks (or, with algorithm 0, as the raw bytes).
// Reads decompress only the blocks they touch; writes only append, rewriting
// at most the last partial block. Opening reads the block headers only.
class TVEVCompressedBLOBStream : public TVEVStream {
 public:
  // Underlying is not owned. TolerateShortStream accepts an underlying stream
  // that ends early, keeping the blocks that are complete.
  TVEVCompressedBLOBStream(TVEVStream& Underlying, bool TolerateShortStream, bool IsNew,
                           const TVEVCompressedStreamHeader& Header);

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t GetSize() override { return Size; }

  const TVEVCompressedStreamHeader& Header() const { return StreamHeader; }
  const TVEVCompressedStreamBlockHeadersArray& BlockHeaders() const { return Blocks; }

 private:
  bool Compressed() const { return StreamHeader.CompressionAlgorithm != 0; }
  void LoadBlockHeaders();
  // Raises 10084 for a header that cannot be part of a valid chain.
  void CheckBlockHeader(const TVEVCompressedStreamBlockHeader& Block, int64_t Index, int64_t Position,
                        bool MustBeFull) const;
  // The uncompressed bytes of block Index (its header's UncompressedSize of them).
  TVEVMemBlock ReadBlock(int64_t Index);
  TVEVMemBlock CompressBlock(const uint8_t* Data, int32_t Count, int32_t& CompressedSize) const;
  void WriteBlock(int64_t Index, const uint8_t* Data, int32_t Count);
  void Extend(int64_t NewSize);
  void Truncate(int64_t NewSize);

  TVEVStream& Underlying;
  bool TolerateShortStream;
  TVEVCompressedStreamHeader StreamHeader;
  TVEVCompressedStreamBlockHeadersArray Blocks;
  int64_t Size = 0;
  int64_t Position = 0;
  int64_t CurrentBlock = 0;
};

}  // namespace vev
