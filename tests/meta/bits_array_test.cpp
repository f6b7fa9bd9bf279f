// The bits array: rank, select, sizing and its stored form.
#include "engine/meta/bits_array.h"

#include <gtest/gtest.h>

#include "meta/def_test_support.h"

namespace vev {
namespace {

using test::BytesOf;
using test::ErrorCodeOf;
using test::ErrorMessageOf;
using test::Fill;

// Resizes, clears every bit so nothing from an earlier use survives, then sets the listed bits.
TVEVBitsArray& WithBits(TVEVBitsArray& Bits, int32_t Count, std::initializer_list<int32_t> Set) {
  Bits.SetSize(Count);
  Bits.ClearAll();
  for (int32_t BitNo : Set) Bits.SetBit(BitNo, true);
  return Bits;
}

TEST(BitsArray, RankAndSelectOnSparseBits) {
  TVEVBitsArray Bits;
  WithBits(Bits, 10, {1, 4, 9});
  // SelectSetBit(k) is the position of the k-th set bit counting from 0; RankOf(p) counts set bits
  // below p, so RankOf(4) is 1 (only bit 1) and RankOf(9) is 2.
  EXPECT_EQ(Bits.SelectSetBit(0), 1);
  EXPECT_EQ(Bits.SelectSetBit(2), 9);
  EXPECT_EQ(Bits.RankOf(4), 1);
  EXPECT_EQ(Bits.RankOf(9), 2);
  EXPECT_EQ(Bits.CountSetBits(), 3);
  EXPECT_EQ(Bits.SetCount(), 3);
  // Asking for set bit 3 of 3, or any bit position at or past BitCount, throws; each call has its
  // own code.
  EXPECT_EQ(ErrorCodeOf([&] { Bits.SelectSetBit(3); }), 10428);
  EXPECT_EQ(ErrorCodeOf([&] { Bits.RankOf(10); }), 10429);
  EXPECT_EQ(ErrorCodeOf([&] { Bits.SetBit(10, true); }), 10395);
  EXPECT_EQ(test::ErrorMessageOf([&] { Bits.GetBit(10); }),
            "Invalid bit no = 10, number of bits = 10 - Native error: 10394");
}

TEST(BitsArray, SetCountChangesOnlyWhenABitChanges) {
  TVEVBitsArray Bits;
  WithBits(Bits, 20, {3});
  // Setting an already set bit or clearing a clear one leaves SetCount as it is.
  Bits.SetBit(3, true);
  EXPECT_EQ(Bits.SetCount(), 1);
  Bits.SetBit(5, false);
  EXPECT_EQ(Bits.SetCount(), 1);
  Bits.SetBit(3, false);
  EXPECT_EQ(Bits.SetCount(), 0);
}

TEST(BitsArray, AllSetAnswersWithoutScanningAndKeepsTheTailUncounted) {
  TVEVBitsArray Bits;
  Bits.SetSize(10);
  Bits.SetAll();
  // With all bits set, the k-th set bit is at k and k bits lie below it.
  for (int32_t K = 0; K < 10; ++K) {
    EXPECT_EQ(Bits.SelectSetBit(K), K);
    EXPECT_EQ(Bits.RankOf(K), K);
  }
  // The six unused bits of the second byte are not part of the array.
  EXPECT_EQ(Bits.CountSetBits(), 10);
  // Growing adds clear bits: the count stays 10 and the first clear bit is the first new one, 10.
  Bits.SetSize(20);
  EXPECT_EQ(Bits.SetCount(), 10);
  EXPECT_FALSE(Bits.GetBit(10));
  EXPECT_EQ(Bits.FindFirst(false), 10);
  // Shrinking recounts: only bits 0 to 3 remain, all set.
  Bits.SetSize(4);
  EXPECT_EQ(Bits.SetCount(), 4);
}

TEST(BitsArray, ShrinkingRecountsAndZeroFrees) {
  TVEVBitsArray Bits;
  WithBits(Bits, 10, {1, 4, 9});
  // Bits 1 and 4 remain below 5; bit 9 is dropped, so the count is 2.
  Bits.SetSize(5);
  EXPECT_EQ(Bits.SetCount(), 2);
  Bits.SetSize(0);
  EXPECT_EQ(Bits.SetCount(), 0);
  // Size 0 releases the bit storage.
  EXPECT_EQ(Bits.Data(), nullptr);
}

TEST(BitsArray, FindsSetBitsInBothDirections) {
  TVEVBitsArray Bits;
  WithBits(Bits, 40, {2, 17, 35});
  EXPECT_EQ(Bits.FindFirst(true), 2);
  // With the first argument true the search starts at an end: forward gives the lowest set bit, 2,
  // backward the highest, 35.
  EXPECT_EQ(Bits.FindNextSet(true, true, 0), 2);
  EXPECT_EQ(Bits.FindNextSet(true, false, 0), 35);
  // With it false the search moves on from the given position, not counting it: forward from 2
  // finds 17, backward from 17 finds 2; -1 means no set bit remains.
  EXPECT_EQ(Bits.FindNextSet(false, true, 2), 17);
  EXPECT_EQ(Bits.FindNextSet(false, true, 35), -1);
  EXPECT_EQ(Bits.FindNextSet(false, false, 17), 2);
  EXPECT_EQ(Bits.FindNextSet(false, false, 2), -1);
  // Backward from 40, past the last bit, still finds 35.
  EXPECT_EQ(Bits.FindNextSet(false, false, 40), 35);
  TVEVBitsArray Empty;
  EXPECT_EQ(Empty.FindNextSet(true, true, 0), -1);
  EXPECT_EQ(Empty.FindFirst(true), -1);
}

TEST(BitsArray, StoredFormExactBytesAndRoundTrip) {
  TVEVBitsArray Bits;
  WithBits(Bits, 10, {1, 4, 9});
  TVEVMemoryStream Stream;
  Bits.SaveToStream(Stream);
  // BitCount 10, SetCount 3, then bits 1 and 4 in byte 0 and bit 9 as bit 1 of byte 1.
  EXPECT_EQ(BytesOf(Stream), (std::vector<uint8_t>{10, 0, 0, 0, 3, 0, 0, 0, 0x12, 0x02}));
  Stream.SetPosition(0);
  TVEVBitsArray Loaded;
  // Loading replaces both the size and the bits of an array that already held 30 bits.
  WithBits(Loaded, 30, {20, 21});
  Loaded.LoadFromStream(Stream);
  EXPECT_EQ(Loaded.BitCount(), 10);
  EXPECT_EQ(Loaded.SetCount(), 3);
  EXPECT_EQ(Loaded.SelectSetBit(2), 9);
}

TEST(BitsArray, EmptyArrayStoresEightBytes) {
  TVEVBitsArray Bits;
  TVEVMemoryStream Stream;
  Bits.SaveToStream(Stream);
  // Only the two 32-bit counts, both 0, and no bit bytes.
  EXPECT_EQ(BytesOf(Stream), std::vector<uint8_t>(8, 0));
  Stream.SetPosition(0);
  TVEVBitsArray Loaded;
  WithBits(Loaded, 12, {5});
  Loaded.LoadFromStream(Stream);
  EXPECT_EQ(Loaded.BitCount(), 0);
  EXPECT_EQ(Loaded.SetCount(), 0);
}

TEST(BitsArray, TruncatedOrInconsistentStoredFormsFail) {
  TVEVMemoryStream Stream;
  TVEVBitsArray Bits;
  // The first two cases fail with the same code, 10405.
  Fill(Stream, {10, 0, 0, 0, 3, 0, 0, 0, 0x12});  // one bit byte missing
  EXPECT_EQ(ErrorCodeOf([&] { Bits.LoadFromStream(Stream); }), 10405);
  EXPECT_EQ(Bits.BitCount(), 0);
  Fill(Stream, {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0});  // a huge count with no bytes behind it
  EXPECT_EQ(ErrorCodeOf([&] { Bits.LoadFromStream(Stream); }), 10405);
  // Two bits cannot hold three set bits.
  Fill(Stream, {2, 0, 0, 0, 3, 0, 0, 0, 0x03});  // more set bits than bits
  EXPECT_EQ(ErrorMessageOf([&] { Bits.LoadFromStream(Stream); }),
            "Invalid bit no = 3, number of bits = 2 - Native error: 10406");
  // Only the bit count is present, so reading the set count fails.
  Fill(Stream, {10, 0, 0, 0});  // the set count missing
  EXPECT_EQ(ErrorCodeOf([&] { Bits.LoadFromStream(Stream); }), 10404);
}

}  // namespace
}  // namespace vev
