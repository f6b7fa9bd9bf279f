// Little-endian encoding helpers and the bounded byte reader and writer.
#include "engine/base/byte_coding.h"

#include "engine/base/vev_exception.h"

namespace vev {

void EncodeExtended(uint8_t* Dest, long double Value) {
  // x87 extended: 64-bit mantissa then 16-bit sign and exponent; the rest of
  // the in-memory long double is padding.
  uint8_t Raw[sizeof(long double)] = {};
  std::memcpy(Raw, &Value, sizeof Value);
  // Only the 10 significant bytes reach Dest, so Dest needs room for 10 bytes.
  std::memcpy(Dest, Raw, 10);
}

long double DecodeExtended(const uint8_t* Src) {
  // Zeroing Raw first leaves the padding bytes of the decoded long double at zero rather than
  // indeterminate.
  uint8_t Raw[sizeof(long double)] = {};
  std::memcpy(Raw, Src, 10);
  long double Value;
  std::memcpy(&Value, Raw, sizeof Value);
  return Value;
}

TVEVByteReader::TVEVByteReader(std::span<const uint8_t> Bytes, int32_t OverrunCode)
    : Data(Bytes), Code(OverrunCode) {}

const uint8_t* TVEVByteReader::Take(size_t Count) {
  // Comparing against the bytes left avoids the wrap Pos + Count could have with a huge Count, and
  // Pos never exceeds the size; for example, size 10, Pos 8 and Count 4 throw because 4 > 2.
  if (Count > Data.size() - Pos)
    throw EVEVException(Code, "Unexpected end of data (%d bytes wanted at offset %d, %d available)",
                        {static_cast<int64_t>(Count), static_cast<int64_t>(Pos),
                         static_cast<int64_t>(Data.size() - Pos)});
  const uint8_t* At = Data.data() + Pos;
  // Pos moves only after the check, so a Take that throws leaves the position unchanged.
  Pos += Count;
  return At;
}

uint8_t TVEVByteReader::U8() { return *Take(1); }
uint16_t TVEVByteReader::U16() { return DecodeU16(Take(2)); }
uint32_t TVEVByteReader::U32() { return DecodeU32(Take(4)); }
uint64_t TVEVByteReader::U64() { return DecodeU64(Take(8)); }
double TVEVByteReader::Double() { return DecodeDouble(Take(8)); }
long double TVEVByteReader::Extended() { return DecodeExtended(Take(10)); }
void TVEVByteReader::Bytes(void* Dest, size_t Count) {
  // A zero count skips memcpy, since the pointer from an empty span may be null.
  if (Count) std::memcpy(Dest, Take(Count), Count);
}
// The view points into the reader's span and copies nothing.
std::span<const uint8_t> TVEVByteReader::View(size_t Count) { return {Take(Count), Count}; }
std::string TVEVByteReader::String(size_t Count) {
  const uint8_t* At = Take(Count);
  return std::string(reinterpret_cast<const char*>(At), Count);
}
// Skip goes through the same bounds check, so skipping past the end throws.
void TVEVByteReader::Skip(size_t Count) { Take(Count); }

TVEVByteWriter::TVEVByteWriter(std::span<uint8_t> Bytes, int32_t OverrunCode)
    : Data(Bytes), Code(OverrunCode) {}

uint8_t* TVEVByteWriter::Take(size_t Count) {
  // The same overrun check as the reader; nothing is written when it throws.
  if (Count > Data.size() - Pos)
    throw EVEVException(Code, "Buffer too small (%d bytes to write at offset %d, %d available)",
                        {static_cast<int64_t>(Count), static_cast<int64_t>(Pos),
                         static_cast<int64_t>(Data.size() - Pos)});
  uint8_t* At = Data.data() + Pos;
  Pos += Count;
  return At;
}

void TVEVByteWriter::U8(uint8_t Value) { *Take(1) = Value; }
void TVEVByteWriter::U16(uint16_t Value) { EncodeU16(Take(2), Value); }
void TVEVByteWriter::U32(uint32_t Value) { EncodeU32(Take(4), Value); }
void TVEVByteWriter::U64(uint64_t Value) { EncodeU64(Take(8), Value); }
void TVEVByteWriter::Double(double Value) { EncodeDouble(Take(8), Value); }
// Takes 10 bytes, matching EncodeExtended.
void TVEVByteWriter::Extended(long double Value) { EncodeExtended(Take(10), Value); }
void TVEVByteWriter::Bytes(const void* Src, size_t Count) {
  if (Count) std::memcpy(Take(Count), Src, Count);
}
void TVEVByteWriter::Zeros(size_t Count) {
  // A zero count skips memset, as Bytes does for memcpy.
  if (Count) std::memset(Take(Count), 0, Count);
}

}  // namespace vev
