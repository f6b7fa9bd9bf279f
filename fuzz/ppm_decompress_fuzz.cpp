// Fuzz target: DecompressBuffer of the PPM coder over arbitrary and damaged blocks.
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return vev::fuzz::FuzzDecompress(vev::caPPM, Data, Size);
}
