// A bit array with fast rank and select, behind the record bitmaps.
#pragma once

#include <array>
#include <cstdint>

#include "engine/base/stream.h"

namespace vev {

// Bit n is bit (n mod 8) of byte (n div 8), least significant bit first.
// SetCount always equals the number of 1 bits below BitCount: bits of the last
// byte beyond BitCount are never counted, so SetAll, growing and shrinking keep
// rank and select exact.
//
// Stored form (SaveToStream / LoadFromStream):
//   offset  size             field
//   0       4                BitCount  int32
//   4       4                SetCount  int32
//   8       ceil(BitCount/8) the bit bytes
class TVEVBitsArray {
 public:
  TVEVBitsArray();
  TVEVBitsArray(const TVEVBitsArray&) = delete;
  TVEVBitsArray& operator=(const TVEVBitsArray&) = delete;
  ~TVEVBitsArray();

  // Resizes to Count bits. Bits added by growing read 0 (callers that need
  // another value clear or fill after sizing); 0 frees the buffer.
  void SetSize(int32_t Count);
  // Throws 10394 "Invalid bit no" when BitNo is outside the array.
  bool GetBit(int32_t BitNo) const;
  // Throws 10395 "Invalid bit no" when BitNo is outside the array.
  void SetBit(int32_t BitNo, bool Value);
  void SetAll();
  void ClearAll();
  // Counts the 1 bits byte by byte with the table and stores the result in SetCount.
  int32_t CountSetBits();
  // The position of the (K+1)-th 1 bit. Throws 10428 when K is not below SetCount.
  int32_t SelectSetBit(int32_t K) const;
  // The 0-based rank among the 1 bits of bit BitNo (1 bits before it, plus the
  // bit itself, minus 1). Throws 10429 when BitNo is outside the array.
  int32_t RankOf(int32_t BitNo) const;
  // The lowest position holding Value, or -1.
  int32_t FindFirst(bool Value) const;
  // With FromEnd set: the first (Forward) or last (!Forward) 1 bit. Otherwise
  // the next 1 bit after Position (Forward) or before it (!Forward). -1 when
  // there is none.
  int32_t FindNextSet(bool FromEnd, bool Forward, int32_t Position) const;

  void SaveToStream(TVEVStream& Stream) const;
  // Replaces the contents; a stored SetCount is recounted rather than trusted.
  void LoadFromStream(TVEVStream& Stream);

  int32_t BitCount() const { return Bits; }
  int32_t SetCount() const { return Ones; }
  const uint8_t* Data() const { return Buffer; }
  int32_t ByteCount() const { return static_cast<int32_t>((static_cast<int64_t>(Bits) + 7) / 8); }

 private:
  // The byte's bits that lie below BitCount.
  uint8_t UsedBits(int32_t ByteNo) const;
  int32_t OnesBefore(int32_t BitNo) const;

  uint8_t* Buffer = nullptr;
  int32_t Bits = 0;
  int32_t Ones = 0;
  std::array<uint8_t, 256> BitsInByte{};
};

}  // namespace vev
