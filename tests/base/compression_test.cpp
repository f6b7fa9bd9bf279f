// The buffer coders: round trips of every algorithm and level, the PPM header word, bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/sample_bytes.h"
#include "engine/base/compression.h"
#include "engine/base/memory_manager.h"
#include "engine/base/ppm_coder.h"

namespace vev {
namespace {

using test::DutchText;
using test::RandomBytes;

// Runs CompressBuffer and copies the OutSize bytes it returns into a vector. The coder's buffer is
// then freed through MemoryManager, so the allocation count checked in the round-trip test
// balances. A refusal must leave Out null, and then the result is empty.
std::vector<uint8_t> Compress(uint8_t Algorithm, uint8_t Level, const std::vector<uint8_t>& In) {
  void* Out = nullptr;
  // Only the value written by a successful call is used, because the copy below is built only when
  // Ok is true.
  int32_t OutSize = -1;
  bool Ok = CompressBuffer(Algorithm, Level, In.data(), static_cast<int32_t>(In.size()), Out, OutSize);
  EXPECT_EQ(Ok, Out != nullptr);
  if (!Ok) return {};
  std::vector<uint8_t> Result(static_cast<uint8_t*>(Out), static_cast<uint8_t*>(Out) + OutSize);
  MemoryManager().FreeAndNillMem(Out);
  return Result;
}

// Decompresses with the expected size; empty when the coder refused.
std::vector<uint8_t> Decompress(uint8_t Algorithm, const std::vector<uint8_t>& In, int32_t Expected) {
  void* Out = nullptr;
  // OutSize is in-out: it carries the expected size in and the decoded size out. Unlike
  // CompressBuffer, DecompressBuffer takes the size before the pointer.
  int32_t OutSize = Expected;
  if (!DecompressBuffer(Algorithm, In.data(), static_cast<int32_t>(In.size()), OutSize, Out)) {
    // A refusal must not hand back a buffer, so there is nothing to free on this path.
    EXPECT_EQ(Out, nullptr);
    return {};
  }
  std::vector<uint8_t> Result(static_cast<uint8_t*>(Out), static_cast<uint8_t*>(Out) + OutSize);
  MemoryManager().FreeAndNillMem(Out);
  return Result;
}

// Name only labels the case in SCOPED_TRACE output; Bytes is what gets coded.
struct TInput {
  const char* Name;
  std::vector<uint8_t> Bytes;
};

// The inputs cover the edges: the smallest non-empty input, a long run that compresses extremely
// well, random bytes that cannot shrink, and ordinary text.
std::vector<TInput> Inputs() {
  return {{"one byte", {'x'}},
          {"all zero", std::vector<uint8_t>(300000, 0)},
          {"random", RandomBytes(70000, 1)},
          {"text", DutchText(200000, 2)}};
}

TEST(CompressBuffer, EveryAlgorithmAndLevelRoundTrips) {
  // Compared at the end to catch any coder buffer left unfreed across the 3 x 9 x 4 = 108 round
  // trips.
  int64_t Before = MemoryManager().Allocated();
  for (uint8_t Algorithm : {caZLIB, caBZIP, caPPM})
    for (uint8_t Level = 1; Level <= 9; ++Level)
      for (const auto& Input : Inputs()) {
        SCOPED_TRACE(::testing::Message() << int(Algorithm) << " level " << int(Level) << " " << Input.Name);
        auto Packed = Compress(Algorithm, Level, Input.Bytes);
        // An empty result means the coder refused, and decompressing it would only produce a
        // second, misleading failure.
        ASSERT_FALSE(Packed.empty());
        EXPECT_EQ(Decompress(Algorithm, Packed, static_cast<int32_t>(Input.Bytes.size())), Input.Bytes);
      }
  EXPECT_EQ(MemoryManager().Allocated(), Before);
}

TEST(CompressBuffer, TextShrinksAndStreamsAreStandard) {
  auto Text = DutchText(100000, 3);
  // At level 5, each algorithm must bring the 100000 bytes of text below a third, that is under
  // 33333 bytes.
  for (uint8_t Algorithm : {caZLIB, caBZIP, caPPM}) EXPECT_LT(Compress(Algorithm, 5, Text).size(), Text.size() / 3);
  auto Zlib = Compress(caZLIB, 9, Text);
  EXPECT_EQ(Zlib[0] & 0x0F, 8);  // RFC 1950: deflate
  // The first two header bytes, read as a big-endian 16-bit value, must be a multiple of 31; this
  // is the zlib header check.
  EXPECT_EQ((Zlib[0] << 8 | Zlib[1]) % 31, 0);
  auto Bzip = Compress(caBZIP, 7, Text);
  // A bzip2 stream starts with "BZh" and a block-size digit, and that digit must equal the level
  // passed in.
  EXPECT_EQ(std::string(Bzip.begin(), Bzip.begin() + 4), "BZh7");
}

TEST(CompressBuffer, RefusesWhatCannotBeCoded) {
  std::vector<uint8_t> Text = DutchText(100, 4);
  // Out starts at a non-null dummy, so the test can see the refusal clear it.
  void* Out = reinterpret_cast<void*>(1);
  int32_t OutSize = 7;
  EXPECT_FALSE(CompressBuffer(caNone, 5, Text.data(), 100, Out, OutSize));
  EXPECT_EQ(Out, nullptr);
  // Zero-length input is refused even for a valid algorithm.
  EXPECT_FALSE(CompressBuffer(caZLIB, 5, Text.data(), 0, Out, OutSize));
  // PPM accepts only levels 1 to 9.
  for (uint8_t Level : {0, 10}) EXPECT_FALSE(CompressBuffer(caPPM, Level, Text.data(), 100, Out, OutSize));
  // OutSize is reset before each call because a call may overwrite it.
  OutSize = 100;
  EXPECT_FALSE(DecompressBuffer(caNone, Text.data(), 100, OutSize, Out));
  OutSize = 100;
  EXPECT_FALSE(DecompressBuffer(caZLIB, Text.data(), 0, OutSize, Out));
}

// Each level maps to a model order and a model size in MiB. The first four output bytes hold them
// as a little-endian word together with a variant number.
TEST(PpmCoder, HeaderWordCarriesOrderMemoryAndVariant) {
  struct {
    int Level, Order, MemoryMiB;
  } Cases[] = {{1, 2, 2}, {2, 3, 3}, {3, 4, 7}, {4, 5, 16}, {5, 7, 22}, {6, 8, 25}, {7, 10, 40}, {8, 13, 100}, {9, 16, 100}};
  auto Text = DutchText(1000, 5);
  for (auto Case : Cases) {
    auto Packed = Compress(caPPM, static_cast<uint8_t>(Case.Level), Text);
    // There must be at least the header word plus some coded data before the first four bytes are
    // read.
    ASSERT_GE(Packed.size(), 8u);
    uint32_t Word = Packed[0] | Packed[1] << 8 | Packed[2] << 16 | static_cast<uint32_t>(Packed[3]) << 24;
    // Bits 0-3 hold order - 1, bits 4-11 hold memory - 1 and bits 12 and up hold variant 6. Level
    // 4, for example, gives 4 | 15 << 4 | 6 << 12 = 0x60F4.
    EXPECT_EQ(Word, static_cast<uint32_t>((Case.Order - 1) | (Case.MemoryMiB - 1) << 4 | 6 << 12)) << Case.Level;
  }
  // Order 16 and 100 MiB give 15 | 99 << 4 | 6 << 12 = 0xF + 0x630 + 0x6000 = 0x663F.
  EXPECT_EQ(EncodePpmHeaderWord({16, 100}), 0x663Fu);
}

TEST(PpmCoder, RoundTripsWhenTheModelMemoryRunsFull) {
  // Level 1 has 2 MiB of model: these fill it, glue its free units and restart it.
  for (const auto& Input : {RandomBytes(1500000, 9), DutchText(1572864, 10)}) {
    auto Packed = Compress(caPPM, 1, Input);
    ASSERT_FALSE(Packed.empty());
    EXPECT_EQ(Decompress(caPPM, Packed, static_cast<int32_t>(Input.size())), Input);
  }
}

TEST(PpmCoder, OutputThatWouldNotFitFailsWithoutOverrun) {
  auto Noise = RandomBytes(5000, 6);
  // 16 guard bytes of 0xAB follow the 3000-byte limit, so any write past the limit would show.
  std::vector<uint8_t> Out(3000 + 16, 0xAB);
  // 5000 random bytes cannot fit into 3000, so PpmCompress must return -1.
  EXPECT_EQ(PpmCompress(9, Noise.data(), 5000, Out.data(), 3000), -1);
  for (size_t i = 3000; i < Out.size(); ++i) ASSERT_EQ(Out[i], 0xAB);
  // The coder's own buffer (n + n/20 + 50) takes random bytes at every level.
  for (uint8_t Level = 1; Level <= 9; ++Level) EXPECT_FALSE(Compress(caPPM, Level, Noise).empty());
}

TEST(DecompressBuffer, BadInputFailsCleanly) {
  auto Text = DutchText(20000, 7);
  for (uint8_t Algorithm : {caZLIB, caBZIP, caPPM}) {
    SCOPED_TRACE(int(Algorithm));
    auto Packed = Compress(Algorithm, 6, Text);
    int32_t N = static_cast<int32_t>(Text.size());
    EXPECT_EQ(Decompress(Algorithm, Packed, N + 1), Text);  // room to spare is fine
    // More data than expected is not the block the caller asked for.
    EXPECT_TRUE(Decompress(Algorithm, Packed, N - 1).empty());
    if (Algorithm != caPPM) {
      // PPM has no trailer of its own: the block CRC catches a cut stream.
      auto Cut = Packed;
      // Half the stream loses its trailer, so decoding must fail rather than return the text.
      Cut.resize(Packed.size() / 2);
      EXPECT_TRUE(Decompress(Algorithm, Cut, N).empty());
    }
    auto Noise = RandomBytes(5000, 8);
    // Random input may be refused or may decode to other bytes. Either way it must not reproduce
    // the text.
    auto Garbage = Decompress(Algorithm, Noise, N);
    EXPECT_NE(Garbage, Text);
  }
  auto Ppm = Compress(caPPM, 3, Text);
  // The variant sits in the top four bits of byte 1, so this swaps the 6 written by the coder for
  // 5 and keeps the memory bits.
  Ppm[1] = static_cast<uint8_t>((Ppm[1] & 0x0F) | 0x50);  // variant 5
  EXPECT_TRUE(Decompress(caPPM, Ppm, static_cast<int32_t>(Text.size())).empty());
}

// Lookup ignores letter case. Unknown names and the empty string give caNone.
TEST(CompressionAlgorithmFromName, MatchesNamesInAnyCase) {
  EXPECT_EQ(CompressionAlgorithmFromName("zlib"), caZLIB);
  EXPECT_EQ(CompressionAlgorithmFromName("ZLib"), caZLIB);
  EXPECT_EQ(CompressionAlgorithmFromName("bzip"), caBZIP);
  EXPECT_EQ(CompressionAlgorithmFromName("Ppm"), caPPM);
  EXPECT_EQ(CompressionAlgorithmFromName("NONE"), caNone);
  EXPECT_EQ(CompressionAlgorithmFromName("LZMA"), caNone);
  EXPECT_EQ(CompressionAlgorithmFromName(""), caNone);
}

}  // namespace
}  // namespace vev
