// The compression algorithms of BLOB blocks and the whole-buffer coders behind them.
#pragma once

#include <cstdint>
#include <string_view>

namespace vev {

// Stored as one byte.
enum TVEVCompressionAlgorithm : uint8_t {
  caNone = 0,
  caZLIB = 1,
  caBZIP = 2,
  caPPM = 3,
};

// "NONE", "ZLIB", "BZIP" or "PPM" in any letter case; any other name gives caNone.
uint8_t CompressionAlgorithmFromName(std::string_view Name);

// Compresses InSize bytes with Algorithm at Level (1..9). On success Out is a
// new block of the memory manager (the caller frees it) holding OutSize bytes.
// False, with Out nullptr, on algorithm 0, empty input, a level outside 1..9 or
// any coder failure.
bool CompressBuffer(uint8_t Algorithm, uint8_t Level, const void* In, int32_t InSize, void*& Out,
                    int32_t& OutSize);

// Decompresses InSize bytes. OutSize gives the expected size on entry and the
// decoded size on return; decoded data longer than expected is a failure. On
// success Out is a new block of the memory manager (the caller frees it). False,
// with Out nullptr, on algorithm 0, empty input or any coder failure.
bool DecompressBuffer(uint8_t Algorithm, const void* In, int32_t InSize, int32_t& OutSize, void*& Out);

}  // namespace vev
