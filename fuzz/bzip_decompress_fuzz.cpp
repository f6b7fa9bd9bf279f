// Fuzz target: DecompressBuffer of the BZIP coder over arbitrary and damaged blocks.
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return vev::fuzz::FuzzDecompress(vev::caBZIP, Data, Size);
}
