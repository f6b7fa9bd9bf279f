// Table-driven CRC-32 (reflected polynomial 0xEDB88320).
#include "engine/base/crc32.h"

#include <array>

namespace vev {
namespace {

// Entry i is the CRC of byte i alone: eight shifts, each XORing in the reflected polynomial when
// the bit shifted out is set.
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> Table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t C = i;
    for (int k = 0; k < 8; ++k) C = (C & 1) ? 0xEDB88320u ^ (C >> 1) : C >> 1;
    Table[i] = C;
  }
  return Table;
}

constexpr std::array<uint32_t, 256> CrcTable = MakeTable();

}  // namespace

uint32_t CalcCRC32(uint32_t C, const void* Buffer, size_t Length) {
  const uint8_t* Bytes = static_cast<const uint8_t*>(Buffer);
  // Each byte XORs into C's low eight bits to pick an entry. Zero Length returns C unchanged.
  for (size_t i = 0; i < Length; ++i) C = (C >> 8) ^ CrcTable[(C ^ Bytes[i]) & 0xFF];
  return C;
}

}  // namespace vev
