// The compressed BLOB stream: block format, appends, reads, extend, truncate, seek and damaged blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "base/sample_bytes.h"
#include "engine/base/byte_coding.h"
#include "engine/base/compressed_blob_stream.h"
#include "engine/base/compression.h"
#include "engine/base/crc32.h"
#include "engine/base/temporary_stream.h"
#include "engine/base/vev_exception.h"
#include "support/error_code.h"

namespace vev {
namespace {

using test::DutchText;

// Sets only block size, algorithm and level. A BlockSize of 0 lets the stream pick one from the
// level, as the next test shows.
TVEVCompressedStreamHeader NewHeader(uint8_t Algorithm, uint8_t Level, int32_t BlockSize) {
  TVEVCompressedStreamHeader Header;
  Header.BlockSize = BlockSize;
  Header.CompressionAlgorithm = Algorithm;
  Header.CompressionMode = Level;
  return Header;
}

// Reads GetSize bytes from position 0 and leaves the stream positioned at its end.
std::vector<uint8_t> AllBytes(TVEVStream& S) {
  std::vector<uint8_t> Bytes(static_cast<size_t>(S.GetSize()));
  S.SetPosition(0);
  S.Read(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  return Bytes;
}

// Shrinks the result to the count Read returned, so a read past the end comes back short or empty
// instead of padded.
std::vector<uint8_t> ReadAt(TVEVStream& S, int64_t Position, int64_t Count) {
  std::vector<uint8_t> Bytes(static_cast<size_t>(Count));
  S.SetPosition(Position);
  Bytes.resize(static_cast<size_t>(S.Read(Bytes.data(), Count)));
  return Bytes;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& Bytes, size_t From, size_t Count) {
  return {Bytes.begin() + From, Bytes.begin() + From + Count};
}

// The 20-byte block header holds four fields at offsets 0, 4, 8 and 12, the last one 64-bit. Each
// is stored low byte first; for example, 102400 = 0x19000 is stored as 00 90 01 00.
TEST(CompressedStreamBlockHeader, StoredFieldByFieldLittleEndian) {
  TVEVCompressedStreamBlockHeader Header{0x01020304, 102400, 0xCA6598D0u, 0x0000000501020318};
  uint8_t Bytes[20];
  Header.Encode(Bytes);
  const uint8_t Expected[20] = {0x04, 0x03, 0x02, 0x01, 0x00, 0x90, 0x01, 0x00, 0xD0, 0x98,
                                0x65, 0xCA, 0x18, 0x03, 0x02, 0x01, 0x05, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(Bytes, Expected, 20), 0);
  // Decoding the 20 bytes must give back an equal header.
  EXPECT_EQ(TVEVCompressedStreamBlockHeader::Decode(Bytes), Header);
}

TEST(CompressedBLOBStream, NewStreamTakesTheBlockSizeOfItsLevel) {
  struct {
    uint8_t Level;
    int32_t BlockSize;
  } Cases[] = {{5, 1048576}, {9, 1572864}, {2, 524288}, {1, 524288}, {4, 1048576}, {7, 1572864}};
  for (auto Case : Cases) {
    TVEVMemoryStream Under;
    TVEVCompressedBLOBStream S(Under, false, true, NewHeader(caZLIB, Case.Level, 0));
    EXPECT_EQ(S.Header().BlockSize, Case.BlockSize);
    // Both the stored header and the stream's own BlockSize member take the chosen size.
    EXPECT_EQ(S.BlockSize, Case.BlockSize);
  }
  EXPECT_EQ(DefaultCompressedBlockSize(0), 102400);
}

// The three-block value: 250000 bytes in blocks of 102400.
class ThreeBlocks : public ::testing::Test {
 protected:
  // One 250000-byte write into 102400-byte blocks gives two full blocks and a last of 250000 -
  // 204800 = 45200.
  void SetUp() override {
    Stream = std::make_unique<TVEVCompressedBLOBStream>(Under, false, true, NewHeader(caZLIB, 6, 102400));
    ASSERT_EQ(Stream->Write(Data.data(), 250000), 250000);
  }
  // The value reopened from the underlying bytes, as the BLOB layer does.
  std::unique_ptr<TVEVCompressedBLOBStream> Reopen() {
    // A false third argument opens the blocks already in Under, described by the writer's current
    // header, instead of starting a new value.
    return std::make_unique<TVEVCompressedBLOBStream>(Under, false, false, Stream->Header());
  }

  std::vector<uint8_t> Data = DutchText(250000, 11);
  TVEVTemporaryStream Under;
  std::unique_ptr<TVEVCompressedBLOBStream> Stream;
};

TEST_F(ThreeBlocks, WritesChainedBlocksWithTheirHeaders) {
  const auto& Blocks = Stream->BlockHeaders();
  ASSERT_EQ(Blocks.Count(), 3);
  EXPECT_EQ(Stream->Header().BlockCount, 3);
  EXPECT_EQ(Stream->Header().UncompressedSize, 250000);
  EXPECT_EQ(Stream->GetPosition(), 250000);
  int64_t Expected[] = {102400, 102400, 45200};
  int64_t At = 0;
  for (int i = 0; i < 3; ++i) {
    const auto& Item = Blocks[i];
    EXPECT_EQ(Item.Position, At);
    EXPECT_EQ(Item.Header.UncompressedSize, Expected[i]);
    // Each header takes 20 bytes, so the next block starts CompressedSize + 20 bytes on, and the
    // blocks lie back to back from position 0.
    EXPECT_EQ(Item.Header.NextBlockOffset, Item.Header.CompressedSize + 20);
    // The CRC covers the block's uncompressed bytes, seeded with 0.
    EXPECT_EQ(Item.Header.Crc32, CalcCRC32(0, Data.data() + i * 102400, static_cast<size_t>(Expected[i])));
    At += Item.Header.NextBlockOffset;
  }
  // The underlying stream ends exactly after the third block.
  EXPECT_EQ(Under.GetSize(), At);
}

TEST_F(ThreeBlocks, ReopenedValueReadsBackInPiecesAndAcrossBlocks) {
  auto Read = Reopen();
  EXPECT_EQ(Read->GetSize(), 250000);
  EXPECT_EQ(AllBytes(*Read), Data);
  // These 20 bytes straddle the boundary at 102400: 10 come from block 0 and 10 from block 1.
  EXPECT_EQ(ReadAt(*Read, 102390, 20), Slice(Data, 102390, 20));
  EXPECT_EQ(Read->GetPosition(), 102410);
  // Only 10 of the 100 bytes asked for remain before 250000.
  EXPECT_EQ(ReadAt(*Read, 249990, 100), Slice(Data, 249990, 10));
  EXPECT_TRUE(ReadAt(*Read, 250000, 10).empty());
  EXPECT_TRUE(ReadAt(*Read, 300000, 10).empty());
}

TEST_F(ThreeBlocks, AppendRewritesOnlyTheLastBlock) {
  // Copies every underlying byte before the last block, to show the append leaves them untouched.
  std::vector<uint8_t> Before(static_cast<size_t>(Stream->BlockHeaders()[2].Position));
  Under.SetPosition(0);
  Under.Read(Before.data(), static_cast<int64_t>(Before.size()));
  auto First = Stream->BlockHeaders()[0].Header;
  auto Second = Stream->BlockHeaders()[1].Header;

  EXPECT_EQ(Stream->Write("0123456789", 10), 10);
  EXPECT_EQ(Stream->BlockHeaders().Count(), 3);
  EXPECT_EQ(Stream->BlockHeaders()[0].Header, First);
  EXPECT_EQ(Stream->BlockHeaders()[1].Header, Second);
  // 45200 + 10. Only this block is recompressed and rewritten.
  EXPECT_EQ(Stream->BlockHeaders()[2].Header.UncompressedSize, 45210);
  std::vector<uint8_t> After(Before.size());
  Under.SetPosition(0);
  Under.Read(After.data(), static_cast<int64_t>(After.size()));
  EXPECT_EQ(After, Before);

  // An append that fills the last block and starts new ones.
  std::vector<uint8_t> More = DutchText(200000, 12);
  EXPECT_EQ(Stream->Write(More.data(), 200000), 200000);
  EXPECT_EQ(Stream->Header().BlockCount, 5);
  auto Expected = Data;
  Expected.insert(Expected.end(), {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  Expected.insert(Expected.end(), More.begin(), More.end());
  EXPECT_EQ(AllBytes(*Reopen()), Expected);
}

TEST_F(ThreeBlocks, WritesOnlyAppendAndFillGapsWithZeros) {
  Stream->SetPosition(1000);
  // A write that starts before the end stores nothing and returns 0. The size stays 250000.
  EXPECT_EQ(Stream->Write("x", 1), 0);
  EXPECT_EQ(Stream->GetSize(), 250000);
  // Writing at 260000 first fills 250000..259999 with zeros, then appends the four bytes.
  Stream->SetPosition(260000);
  EXPECT_EQ(Stream->Write("tail", 4), 4);
  EXPECT_EQ(Stream->GetSize(), 260004);
  EXPECT_EQ(Stream->GetPosition(), 260004);
  auto Read = Reopen();
  EXPECT_EQ(ReadAt(*Read, 249999, 1), Slice(Data, 249999, 1));
  EXPECT_EQ(ReadAt(*Read, 250000, 10000), std::vector<uint8_t>(10000, 0));
  auto Tail = ReadAt(*Read, 260000, 4);
  EXPECT_EQ(std::string(Tail.begin(), Tail.end()), "tail");
}

TEST_F(ThreeBlocks, TruncateInsideABlockRewritesItAndCutsTheUnderlyingStream) {
  int64_t BlockOneAt = Stream->BlockHeaders()[1].Position;
  // 150000 lies in the second block, which keeps 150000 - 102400 = 47600 bytes and is rewritten in
  // place. The third block is dropped.
  Stream->SetSize(150000);
  EXPECT_EQ(Stream->GetSize(), 150000);
  EXPECT_EQ(Stream->GetPosition(), 150000);
  ASSERT_EQ(Stream->BlockHeaders().Count(), 2);
  EXPECT_EQ(Stream->Header().BlockCount, 2);
  EXPECT_EQ(Stream->Header().UncompressedSize, 150000);
  const auto& Last = Stream->BlockHeaders()[1];
  EXPECT_EQ(Last.Position, BlockOneAt);
  EXPECT_EQ(Last.Header.UncompressedSize, 47600);
  // The underlying stream is cut right after the rewritten block.
  EXPECT_EQ(Under.GetSize(), BlockOneAt + Last.Header.NextBlockOffset);
  EXPECT_EQ(AllBytes(*Reopen()), Slice(Data, 0, 150000));
}

TEST_F(ThreeBlocks, TruncateToABlockBoundaryKeepsTheUnderlyingLength) {
  int64_t Length = Under.GetSize();
  // At a boundary no block is rewritten. Only the header shrinks, and the old bytes stay in Under
  // until the next append overwrites them.
  Stream->SetSize(102400);
  EXPECT_EQ(Under.GetSize(), Length);
  EXPECT_EQ(Stream->Header().BlockCount, 1);
  EXPECT_EQ(AllBytes(*Reopen()), Slice(Data, 0, 102400));
  // The next append overwrites from the end of the kept block.
  Stream->SetPosition(102400);
  EXPECT_EQ(Stream->Write(Data.data(), 5), 5);
  // The first block sits at 0, so its NextBlockOffset is where the new second block must start,
  // over the old data.
  EXPECT_EQ(Stream->BlockHeaders()[1].Position, Stream->BlockHeaders()[0].Header.NextBlockOffset);
  auto Expected = Slice(Data, 0, 102400);
  Expected.insert(Expected.end(), Data.begin(), Data.begin() + 5);
  EXPECT_EQ(AllBytes(*Reopen()), Expected);
}

TEST_F(ThreeBlocks, ExtendAppendsZerosAndSeekFollowsItsOrigins) {
  Stream->SetSize(250100);
  EXPECT_EQ(Stream->GetSize(), 250100);
  // The 100 bytes past 250000 read back as zeros.
  EXPECT_EQ(ReadAt(*Reopen(), 249990, 110).back(), 0);
  // A position before the start is clamped to 0.
  EXPECT_EQ(Stream->Seek(-5, TSeekOrigin::Beginning), 0);
  // End is the size after SetSize, 250100, so -100 lands at 250000.
  EXPECT_EQ(Stream->Seek(-100, TSeekOrigin::End), 250000);
  EXPECT_EQ(Stream->Seek(7, TSeekOrigin::Current), 250007);
  EXPECT_EQ(Stream->Seek(10, TSeekOrigin::End), 250110);  // beyond the end is allowed
}

TEST_F(ThreeBlocks, DamagedBlocksRaiseTheirCodes) {
  // Flips bits of one underlying byte in place. Calling it again with the same mask restores the
  // byte, so each case below starts from intact blocks.
  auto Corrupt = [&](int64_t At, uint8_t Xor) {
    uint8_t B;
    Under.SetPosition(At);
    Under.Read(&B, 1);
    B ^= Xor;
    Under.SetPosition(At);
    Under.Write(&B, 1);
  };
  int64_t Second = Stream->BlockHeaders()[1].Position;

  // Offset 8 in the block header is the CRC field.
  Corrupt(Second + 8, 0x01);  // the CRC of block 1
  auto Read = Reopen();
  std::vector<uint8_t> Buf(600);
  Read->SetPosition(102000);
  // The read copies the 400 bytes left in block 0, then fails on block 1's CRC with 10089, leaving
  // the position at the boundary.
  EXPECT_EQ(test::ErrorCodeOf([&] { Read->Read(Buf.data(), 600); }), 10089);
  EXPECT_EQ(Read->GetPosition(), 102400);  // the bytes of block 0 were copied
  EXPECT_EQ(Slice(Buf, 0, 400), Slice(Data, 102000, 400));
  Read->SetPosition(102400);
  EXPECT_EQ(test::ErrorCodeOf([&] { Read->Read(Buf.data(), 10); }), 10089);
  Corrupt(Second + 8, 0x01);

  // Offset 40 is past the 20-byte header, inside block 1's compressed data, so decompression fails
  // with 10087.
  Corrupt(Second + 40, 0xFF);  // compressed data of block 1
  EXPECT_EQ(test::ErrorCodeOf([&] { ReadAt(*Reopen(), 102400, 10); }), 10087);
  Corrupt(Second + 40, 0xFF);

  auto Header = Stream->Header();
  Header.BlockCount = 4;  // more blocks than the stream holds
  // Claiming four blocks fails at open with 10082. With the second argument true, the same header
  // opens and keeps the three blocks actually found.
  EXPECT_EQ(test::ErrorCodeOf([&] { TVEVCompressedBLOBStream S(Under, false, false, Header); }), 10082);
  TVEVCompressedBLOBStream Tolerant(Under, true, false, Header);
  EXPECT_EQ(Tolerant.Header().BlockCount, 3);
  EXPECT_EQ(Tolerant.GetSize(), 250000);

  Corrupt(Second + 4, 0x01);  // block 1 claims another size
  // Offset 4 is the uncompressed-size field. A wrong value is caught while opening, with 10084.
  EXPECT_EQ(test::ErrorCodeOf([&] { Reopen(); }), 10084);
  Corrupt(Second + 4, 0x01);

  // Dropping the last underlying byte leaves the last block's data short, giving 10086. It comes
  // last because it is not undone.
  Under.SetSize(Under.GetSize() - 1);  // the last block's data is cut short
  EXPECT_EQ(test::ErrorCodeOf([&] { ReadAt(*Reopen(), 249000, 10); }), 10086);
}

TEST(CompressedBLOBStream, LastBlockLongerThanItsHeaderSaysFailsTheSizeCheck) {
  TVEVMemoryStream Under;
  // 1500 bytes in 1000-byte blocks: one full block and a last block of 500.
  TVEVCompressedBLOBStream S(Under, false, true, NewHeader(caBZIP, 1, 1000));
  auto Data = DutchText(1500, 13);
  S.Write(Data.data(), 1500);
  // Claim 501 bytes for the 500-byte last block.
  int64_t At = S.BlockHeaders()[1].Position + 4;
  uint8_t Bytes[4];
  EncodeI32(Bytes, 501);
  Under.SetPosition(At);
  Under.Write(Bytes, 4);
  auto Header = S.Header();
  TVEVCompressedBLOBStream Read(Under, false, false, Header);
  // The value opens, but reading the block fails its size check with 10088.
  EXPECT_EQ(test::ErrorCodeOf([&] { ReadAt(Read, 1000, 10); }), 10088);
}

TEST(CompressedBLOBStream, PpmBlockWithoutItsVariantFailsToDecompress) {
  TVEVMemoryStream Under;
  TVEVCompressedBLOBStream S(Under, false, true, NewHeader(caPPM, 4, 1000));
  auto Data = DutchText(800, 14);
  S.Write(Data.data(), 800);
  uint8_t High = 0x50;  // the header word's top byte pair now says variant 5
  // 20 + 1 is the second byte of the first block's data, just past its 20-byte header.
  Under.SetPosition(20 + 1);
  Under.Write(&High, 1);
  TVEVCompressedBLOBStream Read(Under, false, false, S.Header());
  // The block is rejected when read, with 10087.
  EXPECT_EQ(test::ErrorCodeOf([&] { ReadAt(Read, 0, 10); }), 10087);
}

TEST(CompressedBLOBStream, EveryAlgorithmAndLevelAcrossBlockBoundaries) {
  auto Data = DutchText(5500, 15);
  // Taken before any stream exists, so the final check shows that all 27 streams gave back what
  // they allocated.
  int64_t Allocated = MemoryManager().Allocated();
  for (uint8_t Algorithm : {caZLIB, caBZIP, caPPM})
    for (uint8_t Level = 1; Level <= 9; ++Level) {
      SCOPED_TRACE(::testing::Message() << int(Algorithm) << " level " << int(Level));
      TVEVMemoryStream Under;
      TVEVCompressedBLOBStream S(Under, false, true, NewHeader(Algorithm, Level, 1000));
      // Odd pieces make every append rewrite a partial last block.
      for (size_t At = 0; At < Data.size(); At += 777)
        ASSERT_EQ(S.Write(Data.data() + At, static_cast<int64_t>(std::min<size_t>(777, Data.size() - At))),
                  static_cast<int64_t>(std::min<size_t>(777, Data.size() - At)));
      // 5500 bytes in 1000-byte blocks make six blocks, the last of 500.
      EXPECT_EQ(S.Header().BlockCount, 6);
      TVEVCompressedBLOBStream Read(Under, false, false, S.Header());
      EXPECT_EQ(AllBytes(Read), Data);
      // 995..2004 crosses the boundaries at 1000 and 2000.
      EXPECT_EQ(ReadAt(Read, 995, 1010), Slice(Data, 995, 1010));
    }
  EXPECT_EQ(MemoryManager().Allocated(), Allocated);  // every coder block was released
}

TEST(CompressedBLOBStream, EmptyValueHasNoBlocks) {
  TVEVMemoryStream Under;
  TVEVCompressedBLOBStream S(Under, false, true, NewHeader(caZLIB, 1, 0));
  // A zero-length write creates no block and writes nothing to Under.
  EXPECT_EQ(S.Write("", 0), 0);
  EXPECT_EQ(S.GetSize(), 0);
  EXPECT_EQ(Under.GetSize(), 0);
  TVEVCompressedBLOBStream Read(Under, false, false, S.Header());
  EXPECT_TRUE(ReadAt(Read, 0, 10).empty());
}

TEST(CompressedBLOBStream, UncompressedValueIsTheRawBytesAfterTheStart) {
  TVEVMemoryStream Under;
  // HEAD fills bytes 0..3. With StartPosition 4 the value begins right after it.
  Under.Write("HEAD", 4);
  auto Header = NewHeader(caNone, 0, 0);
  Header.StartPosition = 4;
  {
    TVEVCompressedBLOBStream S(Under, false, true, Header);
    EXPECT_EQ(S.Write("abcdef", 6), 6);
    EXPECT_EQ(S.GetSize(), 6);
    EXPECT_EQ(S.Header().UncompressedSize, 6);
    // With caNone, SetSize cuts Under to StartPosition + 4 = 8 and moves the position to the new
    // end.
    S.SetSize(4);
    EXPECT_EQ(Under.GetSize(), 8);
    EXPECT_EQ(S.GetPosition(), 4);
    // Copied while S is alive, so it carries the size of 4.
    Header = S.Header();
  }
  TVEVCompressedBLOBStream Read(Under, false, false, Header);
  // From value offset 1, only 3 of the 4 bytes remain: bcd.
  auto Bytes = ReadAt(Read, 1, 10);
  EXPECT_EQ(std::string(Bytes.begin(), Bytes.end()), "bcd");
  // A size of 10 is more than the 4 bytes after StartPosition, so opening fails with 10081.
  Header.UncompressedSize = 10;
  EXPECT_EQ(test::ErrorCodeOf([&] { TVEVCompressedBLOBStream S(Under, false, false, Header); }), 10081);
  // A negative start position fails with 10103.
  Header.StartPosition = -1;
  EXPECT_EQ(test::ErrorCodeOf([&] { TVEVCompressedBLOBStream S(Under, false, false, Header); }), 10103);
}

// A memory stream whose writes fail from the FailAtWrite-th call on (counting from 1) while Failing is set.
class TFailingWriteStream : public TVEVMemoryStream {
 public:
  // Counts calls only while Failing is set. From the FailAtWrite-th counted call on, it returns 0
  // without writing. Writes is never reset.
  int64_t Write(const void* Buffer, int64_t Count) override {
    if (Failing && ++Writes >= FailAtWrite) return 0;
    return TVEVMemoryStream::Write(Buffer, Count);
  }
  bool Failing = false;
  int32_t FailAtWrite = 0;
  int32_t Writes = 0;
};

TEST(CompressedBLOBStream, FailedAppendKeepsTheBlocksWrittenAndTheNextAppendFollowsThem) {
  TFailingWriteStream Under;
  // Written before Failing is set, so this call is not counted.
  Under.Write("HEADHEAD", 8);
  auto Header = NewHeader(caZLIB, 6, 1024);
  Header.StartPosition = 8;
  TVEVCompressedBLOBStream S(Under, false, true, Header);
  std::vector<uint8_t> First = DutchText(3000, 21);
  // Each block is a header write and a data write: the third write is the second block's header.
  Under.Failing = true;
  Under.FailAtWrite = 3;
  // The first block is fully stored before its neighbour's header write fails, so the append
  // raises 10100.
  EXPECT_EQ(test::ErrorCodeOf([&] { S.Write(First.data(), 3000); }), 10100);
  Under.Failing = false;
  EXPECT_EQ(S.BlockHeaders().Count(), 1);
  // The size counts only the stored first block.
  EXPECT_EQ(S.GetSize(), 1024);

  std::vector<uint8_t> Second = DutchText(1500, 22);
  // The next append starts after the kept block, and the 8 head bytes before StartPosition must
  // survive it.
  EXPECT_EQ(S.Write(Second.data(), 1500), 1500);
  std::vector<uint8_t> Head(8);
  Under.SetPosition(0);
  Under.Read(Head.data(), 8);
  EXPECT_EQ(std::string(Head.begin(), Head.end()), "HEADHEAD");
  auto Expected = Slice(First, 0, 1024);
  Expected.insert(Expected.end(), Second.begin(), Second.end());
  TVEVCompressedBLOBStream Read(Under, false, false, S.Header());
  EXPECT_EQ(AllBytes(Read), Expected);
}

TEST(CompressedBLOBStream, FailedTruncateClaimsNoMoreBytesThanItsBlocksHold) {
  TFailingWriteStream Under;
  TVEVCompressedBLOBStream S(Under, false, true, NewHeader(caZLIB, 6, 1024));
  std::vector<uint8_t> Data = DutchText(3000, 23);
  ASSERT_EQ(S.Write(Data.data(), 3000), 3000);
  // Cutting inside the second block rewrites it; its header write fails.
  Under.Failing = true;
  // The first write after Failing is set, the rewritten second block's header, fails.
  Under.FailAtWrite = 1;
  EXPECT_EQ(test::ErrorCodeOf([&] { S.SetSize(1500); }), 10095);
  // After the failure the size claimed is no larger than the blocks still listed, at 1024 bytes
  // each, and the header agrees with it.
  EXPECT_LE(S.GetSize(), S.BlockHeaders().Count() * 1024);
  EXPECT_EQ(S.Header().UncompressedSize, S.GetSize());
}

}  // namespace
}  // namespace vev
