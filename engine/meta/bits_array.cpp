// A bit array with fast rank and select, behind the record bitmaps.
#include "engine/meta/bits_array.h"

#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"
#include "engine/meta/stream_fields.h"

namespace vev {

namespace {

// Message shared by the range errors 10394, 10395, 10428 and 10429, and by the bad stored counts
// check.
constexpr const char* InvalidBitNo = "Invalid bit no = %d, number of bits = %d";

// Codes of the stored form's members: write, then read.
constexpr int32_t WriteBitCountCode = 10400;
constexpr int32_t WriteSetCountCode = 10401;
constexpr int32_t WriteBitsCode = 10402;
constexpr int32_t ReadBitCountCode = 10403;
constexpr int32_t ReadSetCountCode = 10404;
constexpr int32_t ReadBitsCode = 10405;
// Raised by LoadFromStream when a stored count is negative or there are more set bits than bits.
constexpr int32_t BadStoredCountCode = 10406;

}  // namespace

// BitsInByte[v] is the number of set bits in v; for example, 0x0B gives 3. Counting, select and
// rank sum bytes through this table.
TVEVBitsArray::TVEVBitsArray() {
  for (int Value = 0; Value < 256; ++Value) {
    uint8_t Count = 0;
    for (int Bit = 0; Bit < 8; ++Bit) Count += (Value >> Bit) & 1;
    BitsInByte[Value] = Count;
  }
}

// A failure to free is swallowed so the destructor never throws.
TVEVBitsArray::~TVEVBitsArray() {
  try {
    MemoryManager().FreeAndNillMem(Buffer);
  } catch (...) {
  }
}

// Masks the bits of the last byte that lie beyond Bits. For example, with Bits 10, byte 1 has Tail
// 2, and a byte of 0xFF (as left by SetAll) reads as 0x03. ByteNo must be below ByteCount().
uint8_t TVEVBitsArray::UsedBits(int32_t ByteNo) const {
  uint8_t Value = Buffer[ByteNo];
  int32_t Tail = Bits - ByteNo * 8;
  return Tail >= 8 ? Value : static_cast<uint8_t>(Value & ((1u << Tail) - 1));
}

// Zero frees the buffer. Shrinking recounts Ones because dropped bits may have been set, and the
// new last byte may keep bits above Count, which UsedBits hides. Growing leaves Ones unchanged.
void TVEVBitsArray::SetSize(int32_t Count) {
  if (Count < 0) throw EVEVException(10394, InvalidBitNo, {Count, Bits});
  if (Count == 0) {
    MemoryManager().FreeAndNillMem(Buffer);
    Bits = Ones = 0;
    return;
  }
  int32_t OldBits = Bits;
  // Clear the stale bits of the old last byte so that growth adds zeros.
  if (Buffer && OldBits % 8 != 0) Buffer[OldBits / 8] = UsedBits(OldBits / 8);
  MemoryManager().ReallocMem(Buffer, true, (static_cast<int64_t>(Count) + 7) / 8);
  Bits = Count;
  if (Count < OldBits) CountSetBits();
}

bool TVEVBitsArray::GetBit(int32_t BitNo) const {
  if (BitNo < 0 || BitNo >= Bits) throw EVEVException(10394, InvalidBitNo, {BitNo, Bits});
  return (Buffer[BitNo / 8] >> (BitNo % 8)) & 1;
}

void TVEVBitsArray::SetBit(int32_t BitNo, bool Value) {
  if (BitNo < 0 || BitNo >= Bits) throw EVEVException(10395, InvalidBitNo, {BitNo, Bits});
  uint8_t Mask = static_cast<uint8_t>(1u << (BitNo % 8));
  uint8_t& Byte = Buffer[BitNo / 8];
  // An unchanged bit returns early, so Ones moves only on a real change.
  if (((Byte & Mask) != 0) == Value) return;
  if (Value) {
    Byte |= Mask;
    ++Ones;
  } else {
    Byte &= static_cast<uint8_t>(~Mask);
    --Ones;
  }
}

void TVEVBitsArray::SetAll() {
  // Padding bits past Bits are set too; the counting readers mask them through UsedBits.
  if (Buffer) std::memset(Buffer, 0xFF, ByteCount());
  Ones = Bits;
}

void TVEVBitsArray::ClearAll() {
  if (Buffer) std::memset(Buffer, 0, ByteCount());
  Ones = 0;
}

int32_t TVEVBitsArray::CountSetBits() {
  int32_t Count = 0;
  for (int32_t ByteNo = 0; ByteNo < ByteCount(); ++ByteNo) Count += BitsInByte[UsedBits(ByteNo)];
  Ones = Count;
  return Count;
}

// K is the 0-based index among set bits. For example, with bytes 0x05 and 0x02, K 2 passes byte
// 0's two ones and finds bit 1 of byte 1, giving 9. Because K is below Ones, both loops end.
int32_t TVEVBitsArray::SelectSetBit(int32_t K) const {
  if (K < 0 || K >= Ones) throw EVEVException(10428, InvalidBitNo, {K, Ones});
  if (Ones == Bits) return K;
  int32_t Remaining = K;
  int32_t ByteNo = 0;
  for (;; ++ByteNo) {
    int32_t InByte = BitsInByte[UsedBits(ByteNo)];
    if (Remaining < InByte) break;
    Remaining -= InByte;
  }
  uint8_t Value = UsedBits(ByteNo);
  for (int32_t Bit = 0;; ++Bit) {
    if (!((Value >> Bit) & 1)) continue;
    if (Remaining == 0) return ByteNo * 8 + Bit;
    --Remaining;
  }
}

// The precondition 0 <= BitNo < Bits is checked by RankOf. The loop counts whole bytes below
// BitNo's byte, then the low BitNo % 8 bits of that byte.
int32_t TVEVBitsArray::OnesBefore(int32_t BitNo) const {
  int32_t Count = 0;
  for (int32_t ByteNo = 0; ByteNo < BitNo / 8; ++ByteNo) Count += BitsInByte[Buffer[ByteNo]];
  uint8_t Partial = static_cast<uint8_t>(Buffer[BitNo / 8] & ((1u << (BitNo % 8)) - 1));
  return Count + BitsInByte[Partial];
}

int32_t TVEVBitsArray::RankOf(int32_t BitNo) const {
  if (BitNo < 0 || BitNo >= Bits) throw EVEVException(10429, InvalidBitNo, {BitNo, Bits});
  if (Ones == Bits) return BitNo;
  // For a set bit this is its 0-based index among set bits, the inverse of SelectSetBit: bit 9
  // above gives 2. For an unset bit it is the count of set bits before it, minus 1.
  return OnesBefore(BitNo) + (GetBit(BitNo) ? 1 : 0) - 1;
}

int32_t TVEVBitsArray::FindFirst(bool Value) const {
  // Bytes with no bit of the wanted value are skipped whole; the result is -1 when none is found.
  uint8_t Skip = Value ? 0x00 : 0xFF;
  for (int32_t ByteNo = 0; ByteNo < ByteCount(); ++ByteNo) {
    if (Buffer[ByteNo] == Skip) continue;
    for (int32_t BitNo = ByteNo * 8; BitNo < Bits && BitNo < ByteNo * 8 + 8; ++BitNo)
      if (GetBit(BitNo) == Value) return BitNo;
  }
  return -1;
}

// FromEnd starts at the end facing the direction (bit 0 forward, the last bit backward); otherwise
// the search starts strictly after or before Position. Zero bytes are skipped whole only from a
// byte boundary. The result is -1 when no set bit is found.
int32_t TVEVBitsArray::FindNextSet(bool FromEnd, bool Forward, int32_t Position) const {
  if (Forward) {
    int32_t BitNo = FromEnd ? 0 : Position + 1;
    if (BitNo < 0) BitNo = 0;
    while (BitNo < Bits) {
      if (BitNo % 8 == 0 && Buffer[BitNo / 8] == 0) {
        BitNo += 8;
        continue;
      }
      if (GetBit(BitNo)) return BitNo;
      ++BitNo;
    }
    return -1;
  }
  int32_t BitNo = FromEnd ? Bits - 1 : Position - 1;
  if (BitNo >= Bits) BitNo = Bits - 1;
  while (BitNo >= 0) {
    if (BitNo % 8 == 7 && Buffer[BitNo / 8] == 0) {
      BitNo -= 8;
      continue;
    }
    if (GetBit(BitNo)) return BitNo;
    --BitNo;
  }
  return -1;
}

void TVEVBitsArray::SaveToStream(TVEVStream& Stream) const {
  if (Bits > 0 && !Buffer) throw EVEVException(10399, "Nil pointer occured");
  TVEVStreamFieldWriter Writer(Stream);
  // Stored form: bit count, set count, then ByteCount() raw bytes.
  Writer.I32(Bits, WriteBitCountCode);
  Writer.I32(Ones, WriteSetCountCode);
  Writer.Bytes(Buffer, ByteCount(), WriteBitsCode);
}

void TVEVBitsArray::LoadFromStream(TVEVStream& Stream) {
  TVEVStreamFieldReader Reader(Stream);
  int32_t StoredBits = Reader.I32(ReadBitCountCode);
  int32_t StoredOnes = Reader.I32(ReadSetCountCode);
  // These checks come before SetSize(0), so a rejected header leaves the array as it was. The
  // stored set count is only validated; CountSetBits recomputes Ones from the bytes at the end.
  if (StoredBits < 0 || StoredOnes < 0 || StoredOnes > StoredBits)
    throw EVEVException(BadStoredCountCode, InvalidBitNo, {StoredOnes, StoredBits});
  int64_t StoredBytes = (static_cast<int64_t>(StoredBits) + 7) / 8;
  Reader.Require(StoredBytes, ReadBitsCode);
  // Starting from an empty array means SetSize grows from no buffer; if the byte read fails, the
  // array is left empty.
  SetSize(0);
  SetSize(StoredBits);
  try {
    Reader.Bytes(Buffer, static_cast<size_t>(StoredBytes), ReadBitsCode);
  } catch (...) {
    SetSize(0);
    throw;
  }
  CountSetBits();
}

}  // namespace vev
