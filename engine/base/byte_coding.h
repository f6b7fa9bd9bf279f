// Little-endian encoding of stored integers and floats, and bounded readers and writers.
//
// Every stored structure of the engine is packed and little-endian. Each field
// goes through these helpers; a C++ struct is never copied to disk as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace vev {

inline void EncodeU8(uint8_t* Dest, uint8_t Value) { Dest[0] = Value; }
inline void EncodeU16(uint8_t* Dest, uint16_t Value) {
  Dest[0] = static_cast<uint8_t>(Value);
  Dest[1] = static_cast<uint8_t>(Value >> 8);
}
inline void EncodeU32(uint8_t* Dest, uint32_t Value) {
  for (int i = 0; i < 4; ++i) Dest[i] = static_cast<uint8_t>(Value >> (8 * i));
}
inline void EncodeU64(uint8_t* Dest, uint64_t Value) {
  for (int i = 0; i < 8; ++i) Dest[i] = static_cast<uint8_t>(Value >> (8 * i));
}
inline void EncodeI16(uint8_t* Dest, int16_t Value) { EncodeU16(Dest, static_cast<uint16_t>(Value)); }
inline void EncodeI32(uint8_t* Dest, int32_t Value) { EncodeU32(Dest, static_cast<uint32_t>(Value)); }
inline void EncodeI64(uint8_t* Dest, int64_t Value) { EncodeU64(Dest, static_cast<uint64_t>(Value)); }
inline void EncodeDouble(uint8_t* Dest, double Value) {
  uint64_t Bits;
  std::memcpy(&Bits, &Value, sizeof Bits);
  EncodeU64(Dest, Bits);
}

inline uint8_t DecodeU8(const uint8_t* Src) { return Src[0]; }
inline uint16_t DecodeU16(const uint8_t* Src) {
  return static_cast<uint16_t>(Src[0] | (Src[1] << 8));
}
inline uint32_t DecodeU32(const uint8_t* Src) {
  uint32_t Value = 0;
  for (int i = 3; i >= 0; --i) Value = (Value << 8) | Src[i];
  return Value;
}
inline uint64_t DecodeU64(const uint8_t* Src) {
  uint64_t Value = 0;
  for (int i = 7; i >= 0; --i) Value = (Value << 8) | Src[i];
  return Value;
}
inline int16_t DecodeI16(const uint8_t* Src) { return static_cast<int16_t>(DecodeU16(Src)); }
inline int32_t DecodeI32(const uint8_t* Src) { return static_cast<int32_t>(DecodeU32(Src)); }
inline int64_t DecodeI64(const uint8_t* Src) { return static_cast<int64_t>(DecodeU64(Src)); }
inline double DecodeDouble(const uint8_t* Src) {
  uint64_t Bits = DecodeU64(Src);
  double Value;
  std::memcpy(&Value, &Bits, sizeof Value);
  return Value;
}

// An 80-bit x87 extended value is stored as its 10 significant bytes.
void EncodeExtended(uint8_t* Dest, long double Value);
long double DecodeExtended(const uint8_t* Src);

// Reads fields in order from a byte span. Reading past the end throws
// EVEVException with the code given at construction (a corrupt or short input).
class TVEVByteReader {
 public:
  TVEVByteReader(std::span<const uint8_t> Bytes, int32_t OverrunCode);

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  int64_t I64() { return static_cast<int64_t>(U64()); }
  double Double();
  long double Extended();
  // Copies Count bytes into Dest.
  void Bytes(void* Dest, size_t Count);
  // A view of the next Count bytes, valid while the underlying span lives.
  std::span<const uint8_t> View(size_t Count);
  std::string String(size_t Count);
  void Skip(size_t Count);

  size_t Position() const { return Pos; }
  size_t Remaining() const { return Data.size() - Pos; }
  bool AtEnd() const { return Pos == Data.size(); }

 private:
  const uint8_t* Take(size_t Count);

  std::span<const uint8_t> Data;
  size_t Pos = 0;
  int32_t Code;
};

// Writes fields in order into a fixed byte span; writing past its end throws.
class TVEVByteWriter {
 public:
  TVEVByteWriter(std::span<uint8_t> Bytes, int32_t OverrunCode);

  void U8(uint8_t Value);
  void U16(uint16_t Value);
  void U32(uint32_t Value);
  void U64(uint64_t Value);
  void I16(int16_t Value) { U16(static_cast<uint16_t>(Value)); }
  void I32(int32_t Value) { U32(static_cast<uint32_t>(Value)); }
  void I64(int64_t Value) { U64(static_cast<uint64_t>(Value)); }
  void Double(double Value);
  void Extended(long double Value);
  void Bytes(const void* Src, size_t Count);
  void String(std::string_view Text) { Bytes(Text.data(), Text.size()); }
  void Zeros(size_t Count);

  size_t Position() const { return Pos; }
  size_t Remaining() const { return Data.size() - Pos; }

 private:
  uint8_t* Take(size_t Count);

  std::span<uint8_t> Data;
  size_t Pos = 0;
  int32_t Code;
};

}  // namespace vev
