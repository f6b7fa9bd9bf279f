// Reads fuzz input bytes as small numbers and a tail, for the compression fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/compression.h"
#include "engine/base/memory_manager.h"

namespace vev::fuzz {

class TFuzzInput {
 public:
  TFuzzInput(const uint8_t* Data, size_t Size) : Data(Data), Size(Size) {}
  uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  std::vector<uint8_t> Rest() { return {Data + Pos, Data + Size}; }

 private:
  const uint8_t* Data;
  size_t Size;
  size_t Pos = 0;
};

// The coder's output as a vector; empty when the coder refused.
inline std::vector<uint8_t> CompressedBytes(uint8_t Algorithm, uint8_t Level, const std::vector<uint8_t>& In) {
  void* Out = nullptr;
  int32_t OutSize = 0;
  if (!CompressBuffer(Algorithm, Level, In.data(), static_cast<int32_t>(In.size()), Out, OutSize)) return {};
  std::vector<uint8_t> Bytes(static_cast<uint8_t*>(Out), static_cast<uint8_t*>(Out) + OutSize);
  MemoryManager().FreeAndNillMem(Out);
  return Bytes;
}

// Flips Count bits of Bytes at places drawn from Seed.
inline void Damage(std::vector<uint8_t>& Bytes, unsigned Count, uint32_t Seed) {
  for (unsigned k = 0; k < Count && !Bytes.empty(); ++k) {
    Seed = Seed * 1664525u + 1013904223u;
    Bytes[(Seed >> 8) % Bytes.size()] ^= static_cast<uint8_t>(1u << (Seed & 7));
  }
}

// Mode bit 0 clear: the input tail is handed to DecompressBuffer as it is.
// Mode bit 0 set: the tail is compressed at a level from the mode, damaged in
// up to three bits, and decompressed; an undamaged block must come back whole.
// Any other outcome than a clean success or refusal stops the fuzzer.
inline int FuzzDecompress(uint8_t Algorithm, const uint8_t* Data, size_t Size) {
  TFuzzInput In(Data, Size);
  uint8_t Mode = In.Byte();
  int32_t Expected = 1 + In.U16();
  uint32_t Seed = In.U16();
  std::vector<uint8_t> Body = In.Rest();
  std::vector<uint8_t> Coded = Body;
  unsigned Flips = (Mode >> 5) & 3;
  if (Mode & 1) {
    uint8_t Level = static_cast<uint8_t>(1 + (Mode >> 1) % 9);
    Coded = CompressedBytes(Algorithm, Level, Body);
    // zlib and bzip2 always find room; PPM may refuse input it would expand beyond its buffer.
    if (Coded.empty() && !Body.empty() && Algorithm != caPPM) __builtin_trap();
    if (Coded.empty()) return 0;
    Expected = static_cast<int32_t>(Body.size());
    Damage(Coded, Flips, Seed);
  }
  void* Out = nullptr;
  int32_t OutSize = Expected;
  bool Ok = DecompressBuffer(Algorithm, Coded.data(), static_cast<int32_t>(Coded.size()), OutSize, Out);
  if (Ok && (OutSize <= 0 || OutSize > Expected || !Out)) __builtin_trap();
  bool RoundTrip = (Mode & 1) && Flips == 0 && !Body.empty();
  if (RoundTrip && (!Ok || OutSize != Expected || std::vector<uint8_t>(static_cast<uint8_t*>(Out), static_cast<uint8_t*>(Out) + OutSize) != Body))
    __builtin_trap();
  MemoryManager().FreeAndNillMem(Out);
  return 0;
}

}  // namespace vev::fuzz
