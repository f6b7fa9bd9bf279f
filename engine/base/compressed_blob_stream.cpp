// The compressed BLOB stream: loading block headers, block reads, appends, extend and truncate.
#include "engine/base/compressed_blob_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/base/compression.h"
#include "engine/base/crc32.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

// Block headers have a fixed stored size, so one header can be read or written through a buffer of
// exactly this many bytes.
constexpr int32_t BlockHeaderSize = TVEVCompressedStreamBlockHeader::StoredSize;

}  // namespace

// Underlying is positioned at StartPosition before anything else, and both branches below check
// the position actually reached. A compressed value loads its block chain and starts at byte 0. A
// raw value is only a length counted from StartPosition.
TVEVCompressedBLOBStream::TVEVCompressedBLOBStream(TVEVStream& Underlying, bool TolerateShortStream, bool IsNew,
                                                   const TVEVCompressedStreamHeader& Header)
    : Underlying(Underlying), TolerateShortStream(TolerateShortStream), StreamHeader(Header) {
  SetStreamPosition(Underlying, 10103, StreamHeader.StartPosition);
  BlockSize = StreamHeader.BlockSize;
  if (Compressed()) {
    // A block size of 0 means "by level" on a new value; a stored value never
    // has one, and taking the default keeps a damaged header from dividing by zero.
    if (StreamHeader.BlockSize <= 0) StreamHeader.BlockSize = DefaultCompressedBlockSize(StreamHeader.CompressionMode);
    // A new value ignores any stored count, so LoadBlockHeaders reads no headers and Size becomes
    // 0.
    if (IsNew) StreamHeader.BlockCount = 0;
    // BlockSize is taken again here, because a default may just have replaced an invalid stored
    // size.
    BlockSize = StreamHeader.BlockSize;
    LoadBlockHeaders();
    CurrentBlock = 0;
    Position = 0;
    return;
  }
  int64_t At = Underlying.GetPosition();
  if (At != StreamHeader.StartPosition)
    throw EVEVException(10079, "Cannot set stream position to %d. Position = %d, Size = %d",
                        {StreamHeader.StartPosition, At, Underlying.GetSize()});
  Size = IsNew ? 0 : StreamHeader.UncompressedSize;
  // Unless short streams are tolerated, all raw bytes must be present after StartPosition. For
  // example, start 100 with size 50 needs an underlying stream of at least 150 bytes.
  if (!IsNew && !TolerateShortStream && Underlying.GetSize() - At < Size)
    throw EVEVException(10081, "Stream size = %d too small. Should be at least = %d", {Underlying.GetSize(), At + Size});
}

// Walks the chain from StartPosition by each header's NextBlockOffset and sums UncompressedSize
// into Size. The first pass allows any size from 1 to BlockSize, because only the count shows
// which block is last. The second pass then requires every block before the last to be full.
void TVEVCompressedBLOBStream::LoadBlockHeaders() {
  Size = 0;
  int64_t At = Underlying.GetPosition();
  if (At != StreamHeader.StartPosition)
    throw EVEVException(10080, "Cannot set stream position to %d. Position = %d, Size = %d",
                        {StreamHeader.StartPosition, At, Underlying.GetSize()});
  Blocks.Clear();
  int64_t UnderlyingSize = Underlying.GetSize();
  for (int64_t i = 0; i < StreamHeader.BlockCount; ++i) {
    int64_t P = Underlying.GetPosition();
    // Only the header has to fit here; the block's data is checked when ReadBlock reads it. With
    // TolerateShortStream the chain ends at the first header that does not fit, and BlockCount is
    // cut to the blocks kept.
    if (UnderlyingSize - P < BlockHeaderSize) {
      if (TolerateShortStream) {
        StreamHeader.BlockCount = i;
        break;
      }
      throw EVEVException(10082, "Stream size = %d too small. Should be at least = %d", {UnderlyingSize, P + BlockHeaderSize});
    }
    uint8_t Bytes[BlockHeaderSize];
    ReadStreamBuffer(Bytes, BlockHeaderSize, Underlying, 10082);
    auto Block = TVEVCompressedStreamBlockHeader::Decode(Bytes);
    CheckBlockHeader(Block, i, P, false);
    Size += Block.UncompressedSize;
    Blocks.Add(Block, P);
    SetStreamPosition(Underlying, 10083, P + Block.NextBlockOffset);
  }
  // Runs only after the loop, because the chain may have been cut short above and the last block
  // is known only then.
  for (int64_t i = 0; i + 1 < Blocks.Count(); ++i) CheckBlockHeader(Blocks[i].Header, i, Blocks[i].Position, true);
}

// Reads and appends rely on every block but the last holding BlockSize bytes and
// on the chain moving forward; a damaged header is refused before it is used.
void TVEVCompressedBLOBStream::CheckBlockHeader(const TVEVCompressedStreamBlockHeader& Block, int64_t Index,
                                                int64_t Position, bool MustBeFull) const {
  bool SizeOk = MustBeFull ? Block.UncompressedSize == BlockSize
                           : Block.UncompressedSize > 0 && Block.UncompressedSize <= BlockSize;
  // NextBlockOffset must equal 20 + CompressedSize, so blocks lie back to back. A header at 1000
  // with CompressedSize 300 puts the next header at 1320, which is where appends and truncation
  // expect it.
  if (!SizeOk || Block.CompressedSize <= 0 || Block.NextBlockOffset != int64_t{Block.CompressedSize} + BlockHeaderSize)
    throw EVEVException(10084, "Invalid block header. Block = %d, Position = %d, UncompSize = %d, CompSize = %d",
                        {Index, Position, Block.UncompressedSize, Block.CompressedSize});
}

// The whole block is decompressed even when the caller wants only part of it. The result must pass
// three checks: the coder succeeds, it yields exactly the header's UncompressedSize, and the CRC32
// of the bytes matches.
TVEVMemBlock TVEVCompressedBLOBStream::ReadBlock(int64_t Index) {
  const auto& Item = Blocks[Index];
  int64_t DataPosition = Item.Position + BlockHeaderSize;
  int32_t InSize = Item.Header.CompressedSize;
  int64_t UnderlyingSize = Underlying.GetSize();
  // A block that cannot be in the stream is not read at all.
  if (InSize <= 0 || InSize > UnderlyingSize - DataPosition)
    throw EVEVException(10086, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {DataPosition, UnderlyingSize, InSize, 0});
  TVEVMemBlock Packed(InSize);
  Underlying.Seek(DataPosition, TSeekOrigin::Beginning);
  ReadStreamBuffer(Packed.Data(), InSize, Underlying, 10086);

  int32_t Expected = Item.Header.UncompressedSize;
  int32_t OutSize = Expected;
  void* Out = nullptr;
  if (!DecompressBuffer(StreamHeader.CompressionAlgorithm, Packed.Data(), InSize, OutSize, Out))
    throw EVEVException(10087, "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                        {StreamHeader.CompressionAlgorithm, InSize, Expected});
  // Data holds the decoded buffer from here on, before the size and CRC checks that can throw.
  TVEVMemBlock Data = TVEVMemBlock::Adopt(Out);
  if (OutSize != Expected)
    throw EVEVException(10088, "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d", {OutSize, Expected});
  uint32_t CheckSum = CalcCRC32(0, Data.Data(), static_cast<size_t>(OutSize));
  if (CheckSum != Item.Header.Crc32)
    throw EVEVException(10089, "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d", {CheckSum, Item.Header.Crc32});
  return Data;
}

int64_t TVEVCompressedBLOBStream::Read(void* Buffer, int64_t Count) {
  if (!Compressed()) {
    // A raw read is bounded by the bytes left before Size; a position past Size clamps the count
    // to 0. Position is then taken back from where Underlying stopped.
    int64_t Got = Underlying.Read(Buffer, std::clamp<int64_t>(Size - Position, 0, Count));
    Position = Underlying.GetPosition() - StreamHeader.StartPosition;
    return Got;
  }
  if (Count < 1 || Position < 0 || Position >= Size) return 0;
  auto* Dest = static_cast<uint8_t*>(Buffer);
  // The block follows from the position. With BlockSize 1000 and Position 2500, the read starts in
  // block 2 at Offset 500.
  CurrentBlock = Position / BlockSize;
  int64_t Done = 0;
  while (Position < Size && Done < Count) {
    TVEVMemBlock Block = ReadBlock(CurrentBlock);
    int64_t Offset = Position % BlockSize;
    // N is bounded by the rest of the block, the bytes still wanted, the bytes left in the value
    // and the bytes this block really holds. The last of these matters only for a partial last
    // block.
    int64_t N = std::min({BlockSize - Offset, Count - Done, Size - Position,
                          int64_t{Blocks[CurrentBlock].Header.UncompressedSize} - Offset});
    if (N <= 0) throw EVEVException(10090, "Cannot read from stream. ReadSize = %d", {N});
    std::memcpy(Dest + Done, Block.Data() + Offset, static_cast<size_t>(N));
    Done += N;
    // CurrentBlock advances only while more bytes are wanted, so it ends at the block holding the
    // last byte read.
    if (Done < Count) CurrentBlock++;
    Position += N;
  }
  return Done;
}

// The buffer returned owns the coder output. CompressedSize is set to 0 first, so it is 0 in the
// error message when the coder fails before reporting a size.
TVEVMemBlock TVEVCompressedBLOBStream::CompressBlock(const uint8_t* Data, int32_t Count, int32_t& CompressedSize) const {
  void* Out = nullptr;
  CompressedSize = 0;
  if (!CompressBuffer(StreamHeader.CompressionAlgorithm, StreamHeader.CompressionMode, Data, Count, Out, CompressedSize))
    throw EVEVException(10085, "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
                        {StreamHeader.CompressionAlgorithm, StreamHeader.CompressionMode, Count, CompressedSize});
  return TVEVMemBlock::Adopt(Out);
}

// Header and coded bytes go to the position already stored in Blocks[Index], so a new entry's
// Position must be set before the call. The in-memory header is replaced only after both writes
// return.
void TVEVCompressedBLOBStream::WriteBlock(int64_t Index, const uint8_t* Data, int32_t Count) {
  TVEVCompressedStreamBlockHeader Block;
  TVEVMemBlock Packed = CompressBlock(Data, Count, Block.CompressedSize);
  Block.UncompressedSize = Count;
  Block.Crc32 = CalcCRC32(0, Data, static_cast<size_t>(Count));
  Block.NextBlockOffset = int64_t{Block.CompressedSize} + BlockHeaderSize;
  SetStreamPosition(Underlying, 10099, Blocks[Index].Position);
  uint8_t Bytes[BlockHeaderSize];
  Block.Encode(Bytes);
  WriteStreamBuffer(Bytes, BlockHeaderSize, Underlying, 10100);
  WriteStreamBuffer(Packed.Data(), Block.CompressedSize, Underlying, 10101);
  Blocks[Index].Header = Block;
}

int64_t TVEVCompressedBLOBStream::Write(const void* Buffer, int64_t Count) {
  if (!Compressed()) {
    int64_t Put = Underlying.Write(Buffer, Count);
    // For a raw value, Size follows the end of Underlying, so bytes written past the old end grow
    // it directly.
    Size = Underlying.GetSize() - StreamHeader.StartPosition;
    Position = Underlying.GetPosition() - StreamHeader.StartPosition;
    StreamHeader.UncompressedSize = Size;
    return Put;
  }
  // Compressed data only grows at the end. A write starting before Size writes nothing and returns
  // 0.
  if (Count < 1 || Position < Size) return 0;
  // A position past the end (after a Seek) is first zero-filled up to that position by SetSize.
  // SetSize extends through this same method, starting at Size, so the nested call takes the path
  // below.
  if (Position > Size) {
    int64_t Target = Position;
    SetSize(Target);
    if (Seek(Target, TSeekOrigin::Beginning) != Target)
      throw EVEVException(10091, "Cannot set stream position to %d. Position = %d, Size = %d", {Target, Position, Size});
    if (Size != Target) throw EVEVException(10092, "Invalid stream size = %d. Should be = %d", {Size, Target});
  }
  const auto* Source = static_cast<const uint8_t*>(Buffer);
  CurrentBlock = Blocks.Count() > 0 ? Blocks.Count() - 1 : 0;
  // Offset is where the new bytes start inside the last block. With BlockSize 1000 and Size 2500,
  // it is 500 within block 2.
  int64_t Offset = Position % BlockSize;
  int64_t Done = 0;

  if (Offset > 0) {
    // The last block is partial: it is filled up and rewritten in place.
    TVEVMemBlock Last = ReadBlock(CurrentBlock);
    TVEVMemBlock Whole(BlockSize);
    std::memcpy(Whole.Data(), Last.Data(), static_cast<size_t>(Offset));
    int64_t N = std::min(Count, BlockSize - Offset);
    std::memcpy(Whole.Data() + Offset, Source, static_cast<size_t>(N));
    // The rewritten block keeps its place in the chain. Because it is the last block, nothing
    // follows that a larger CompressedSize could overrun.
    WriteBlock(CurrentBlock, Whole.Data(), static_cast<int32_t>(Offset + N));
    Done = N;
    CurrentBlock++;
  }

  if (Done < Count) {
    // Steps back to the block just rewritten, so the chain end is computed from its new
    // CompressedSize.
    if (Offset > 0) CurrentBlock--;
    int64_t AppendAt = Blocks.Count() > 0
                           ? Blocks[CurrentBlock].Position + Blocks[CurrentBlock].Header.NextBlockOffset
                           : StreamHeader.StartPosition;
    CurrentBlock = Blocks.Count();
    // Reserves one entry per block still to write, rounded up. For example, 250 bytes left with
    // BlockSize 100 gives 3 entries.
    Blocks.Grow((Count - Done + BlockSize - 1) / BlockSize);
    SetStreamPosition(Underlying, 10102, AppendAt);
    while (Done < Count) {
      int32_t N = static_cast<int32_t>(std::min<int64_t>(BlockSize, Count - Done));
      // Each new block starts where the previous write ended, which keeps the chain back to back
      // as CheckBlockHeader requires.
      Blocks[CurrentBlock].Position = Underlying.GetPosition();
      WriteBlock(CurrentBlock, Source + Done, N);
      Done += N;
      CurrentBlock++;
    }
  }
  Size += Done;
  Position += Done;
  // The stream header is kept in step with the in-memory chain after every append.
  StreamHeader.BlockCount = Blocks.Count();
  StreamHeader.UncompressedSize = Size;
  return Done;
}

// Appends NewSize - Size zero bytes through Write, at most BlockSize per call so the zero buffer
// is never overrun. Position is moved to the end first, because Write only appends there.
void TVEVCompressedBLOBStream::Extend(int64_t NewSize) {
  Position = Size;
  int64_t Extension = NewSize - Size;
  if (Extension <= 0)
    throw EVEVException(10098, "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d",
                        {NewSize, Size, Extension});
  TVEVMemBlock Zeros(BlockSize, true);
  while (Extension > 0) {
    int64_t Chunk = std::min<int64_t>(BlockSize, Extension);
    int64_t Put = Write(Zeros.Data(), Chunk);
    if (Put != Chunk)
      throw EVEVException(10097, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
                          {Position, Size, Chunk, Put});
    Extension -= Chunk;
  }
}

void TVEVCompressedBLOBStream::Truncate(int64_t NewSize) {
  // Keep counts the blocks that stay whole, and Rest is the byte count of a final partial block.
  // With BlockSize 1000 and NewSize 2500, blocks 0 and 1 stay and the first 500 bytes of block 2
  // are recompressed.
  int64_t Keep = NewSize / BlockSize;
  int32_t Rest = static_cast<int32_t>(NewSize % BlockSize);
  TVEVCompressedStreamBlockHeader Block;
  TVEVMemBlock Packed;
  if (Rest > 0) {
    // The partial block is read and recompressed before Cut drops its entry's successors, while
    // its position is still known.
    TVEVMemBlock Data = ReadBlock(Keep);
    Packed = CompressBlock(Data.Data(), Rest, Block.CompressedSize);
    Block.UncompressedSize = Rest;
    Block.Crc32 = CalcCRC32(0, Data.Data(), static_cast<size_t>(Rest));
    Block.NextBlockOffset = int64_t{Block.CompressedSize} + BlockHeaderSize;
  }
  Blocks.Cut(Keep + (Rest > 0 ? 1 : 0));
  StreamHeader.BlockCount = Blocks.Count();
  if (Rest == 0) return;  // the bytes after the last kept block are overwritten by the next append

  int64_t HeaderAt = Blocks[Keep].Position;
  // Underlying ends where the shortened block's header starts, so all later blocks are dropped
  // before the new header and data are written there.
  Underlying.SetSize(HeaderAt);
  if (Underlying.GetSize() != HeaderAt)
    throw EVEVException(10093, "Invalid stream size = %d. Should be = %d", {Underlying.GetSize(), HeaderAt});
  int64_t Before = Underlying.GetPosition();
  // Seeking to the end both places the write position and confirms the new underlying size.
  int64_t End = Underlying.Seek(0, TSeekOrigin::End);
  if (End != HeaderAt)
    throw EVEVException(10094, "Cannot set stream position to %d. Position = %d, Size = %d", {HeaderAt, Before, Underlying.GetSize()});
  Blocks[Keep] = {Block, End};
  uint8_t Bytes[BlockHeaderSize];
  Block.Encode(Bytes);
  if (Underlying.Write(Bytes, BlockHeaderSize) != BlockHeaderSize) throw EVEVException(10095, "Error writing to stream");
  if (Underlying.Write(Packed.Data(), Block.CompressedSize) != Block.CompressedSize)
    throw EVEVException(10096, "Error writing to stream");
}

void TVEVCompressedBLOBStream::SetSize(int64_t NewSize) {
  NewSize = std::max<int64_t>(NewSize, 0);
  if (!Compressed()) {
    // A raw value is resized directly in Underlying, counted from StartPosition.
    Underlying.SetSize(StreamHeader.StartPosition + NewSize);
  } else if (NewSize > Size) {
    Extend(NewSize);
  } else if (NewSize < Size) {
    Truncate(NewSize);
  }
  Size = NewSize;
  StreamHeader.UncompressedSize = NewSize;
  // Position never stays past the new end after a shrink.
  if (Position > Size) Position = Size;
}

// The target is computed from Position or Size by Origin. A compressed stream keeps any target
// beyond Size: Read then returns 0 and Write zero-fills up to it. A target at or below 0 resets to
// the start.
int64_t TVEVCompressedBLOBStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t Target = Position;
  switch (Origin) {
    case TSeekOrigin::Beginning: Target = Offset; break;
    case TSeekOrigin::Current: Target = Position + Offset; break;
    case TSeekOrigin::End: Target = Size + Offset; break;
  }
  if (!Compressed()) {
    Position = Underlying.Seek(StreamHeader.StartPosition + Target, TSeekOrigin::Beginning) - StreamHeader.StartPosition;
    return Position;
  }
  if (Target <= 0) {
    Position = 0;
    CurrentBlock = 0;
  } else {
    Position = Target;
  }
  return Position;
}

}  // namespace vev
