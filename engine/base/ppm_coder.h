// Whole-buffer PPM coding: the header word, the model parameters by level, the process-wide lock.
//
// Coded layout:
//   offset  width  field
//   0       4      header word, uint32 LE: bits 0-3 order - 1, bits 4-11 model
//                  memory in MiB - 1, bits 12 and up the variant (6)
//   4       ...    range coder output, ending with its 4 flushed bytes
#pragma once

#include <cstdint>

namespace vev {

constexpr uint32_t PpmVariant = 6;

struct TPpmParameters {
  int Order;
  int MemoryMiB;
};

// The model order and memory of a level 1..9.
TPpmParameters PpmParametersForLevel(int Level);

uint32_t EncodePpmHeaderWord(TPpmParameters Parameters);
// False when the word does not carry the variant or names an unusable model.
bool DecodePpmHeaderWord(uint32_t Word, TPpmParameters& Parameters);

// Codes InSize bytes at Level into Out (Capacity bytes). Returns the coded
// size, or -1 when the level is not 1..9 or the output would not fit.
int64_t PpmCompress(int Level, const uint8_t* In, int64_t InSize, uint8_t* Out, int64_t Capacity);
// Decodes at most Capacity bytes into Out. Returns the decoded count, or -1
// when the input is not a PPM block.
int64_t PpmDecompress(const uint8_t* In, int64_t InSize, uint8_t* Out, int64_t Capacity);

}  // namespace vev
