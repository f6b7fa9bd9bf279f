// The memory stream and the bulk copies of the stream base; CRC-32.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/base/crc32.h"
#include "engine/base/memory_manager.h"
#include "engine/base/stream.h"
#include "support/error_code.h"

namespace vev {
namespace {

using ::testing::DoubleEq;
using ::testing::ElementsAre;

// Start value and result are not complemented, so a running value can be fed back in: "a"
// continued with "bc" gives the same value as "abc", and empty input returns the start value 0.
TEST(CalcCRC32, NoComplementAtEitherEnd) {
  EXPECT_EQ(CalcCRC32(0, "abc", 3), 0xCA6598D0u);
  EXPECT_EQ(CalcCRC32(CalcCRC32(0, "a", 1), "bc", 2), 0xCA6598D0u);
  EXPECT_EQ(CalcCRC32(0, "", 0), 0u);
}

TEST(MemoryStream, SizeCapacityAndPosition) {
  TVEVMemoryStream S;
  EXPECT_EQ(S.Write("hello", 5), 5);
  EXPECT_EQ(S.GetSize(), 5);
  EXPECT_EQ(S.Capacity(), 5);  // the first block is exactly the size asked for
  EXPECT_EQ(S.Write("!", 1), 1);
  EXPECT_EQ(S.Capacity(), 12);  // then twice the requested size
  S.SetSize(3);
  EXPECT_EQ(S.Capacity(), 12);
  // Shrinking below the position pulls the position to the new end, while the capacity stays 12.
  EXPECT_EQ(S.GetPosition(), 3);
  char Buf[8] = {};
  // At the end a read returns 0 bytes.
  EXPECT_EQ(S.Read(Buf, 8), 0);
  S.SetPosition(0);
  EXPECT_EQ(S.Read(Buf, 8), 3);
  EXPECT_EQ(std::string(Buf, 3), "hel");
  // Seeking -1 from the end of 3 bytes gives position 2.
  EXPECT_EQ(S.Seek(-1, TSeekOrigin::End), 2);
  S.SetSize(0);
  // Size 0 releases the block entirely.
  EXPECT_EQ(S.Memory(), nullptr);
}

TEST(MemoryStream, WriteBeyondTheEndZeroesTheGap) {
  TVEVMemoryStream S;
  S.Write("ab", 2);
  S.SetSize(0);
  S.Write("abcdefgh", 8);
  S.SetSize(2);  // capacity stays, old bytes remain behind the size
  S.SetPosition(6);
  // Writing at 6 on size 2 zeroes bytes 2 to 5, although "cdef" from the earlier write still lay
  // there.
  S.Write("z", 1);
  EXPECT_EQ(std::memcmp(S.Memory(), "ab\0\0\0\0z", 7), 0);
}

TEST(MemoryStream, AdoptsAnEngineBlock) {
  void* P = MemoryManager().GetMem(7);
  std::memcpy(P, "adopted", 7);
  int64_t Before = MemoryManager().Allocated();
  {
    // The stream takes over an engine block: size and capacity come from the block's recorded
    // size, and its destructor frees it, lowering the total by 7.
    TVEVMemoryStream S(P);
    EXPECT_EQ(S.GetSize(), 7);
    EXPECT_EQ(S.Capacity(), 7);
  }
  EXPECT_EQ(MemoryManager().Allocated(), Before - 7);
}

TEST(StreamCopies, SaveAndLoadInChunksRestorePositions) {
  std::vector<uint8_t> Data(250000);
  for (size_t i = 0; i < Data.size(); ++i) Data[i] = static_cast<uint8_t>(i * 7);
  TVEVMemoryStream Source;
  Source.Write(Data.data(), static_cast<int64_t>(Data.size()));
  Source.SetPosition(11);
  std::vector<double> Progress;
  // 40.96 and 81.92 are 102,400 and 204,800 of 250,000 bytes, so the copy goes in 102,400-byte
  // chunks.
  Source.OnProgress = [&](TVEVStream&, double P) { Progress.push_back(P); };

  TVEVMemoryStream Dest;
  Dest.Write("xy", 2);
  // The whole source is copied from its start, not from position 11, to Dest's position 2, and
  // both positions are restored afterwards.
  Source.SaveToStream(Dest);
  EXPECT_EQ(Source.GetPosition(), 11);
  EXPECT_EQ(Dest.GetPosition(), 2);
  EXPECT_EQ(Dest.GetSize(), 250002);
  EXPECT_EQ(std::memcmp(Dest.Memory() + 2, Data.data(), Data.size()), 0);
  // 0, after each of the three chunks, and 100 at the end.
  EXPECT_THAT(Progress, ElementsAre(0, DoubleEq(40.96), DoubleEq(81.92), 100, 100));

  TVEVMemoryStream Part;
  // 1000 bytes are read starting at offset 2, which skips the "xy" in front.
  Part.LoadFromStream(Dest, 1000, 2);
  EXPECT_EQ(Part.GetSize(), 1000);
  EXPECT_EQ(std::memcmp(Part.Memory(), Data.data(), 1000), 0);

  // A zero block size is refused with an error.
  Part.BlockSize = 0;
  EXPECT_EQ(test::ErrorMessageOf([&] { Part.SaveToStream(Dest); }),
            "Stream block size = 0 is not allowed - Native error: 10418");
}

}  // namespace
}  // namespace vev
