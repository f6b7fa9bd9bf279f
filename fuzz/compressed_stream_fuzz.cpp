// Fuzz target: opening, reading, truncating and appending to a compressed BLOB stream over arbitrary bytes.
#include <algorithm>
#include <vector>

#include "engine/base/compressed_blob_stream.h"
#include "engine/base/vev_exception.h"
#include "fuzz/fuzz_input.h"

using namespace vev;

namespace {

// A valid value of the body in blocks of BlockSize, as the underlying bytes and their header.
std::vector<uint8_t> ValidValue(TVEVCompressedStreamHeader& Header, const std::vector<uint8_t>& Body) {
  TVEVMemoryStream Under;
  TVEVCompressedBLOBStream Writer(Under, false, true, Header);
  Writer.Write(Body.data(), static_cast<int64_t>(Body.size()));
  Header = Writer.Header();
  std::vector<uint8_t> Bytes(static_cast<size_t>(Under.GetSize()));
  Under.SetPosition(0);
  Under.Read(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  return Bytes;
}

// An undamaged value must open and read back exactly.
void CheckReadsBack(const std::vector<uint8_t>& Stored, const TVEVCompressedStreamHeader& Header,
                    const std::vector<uint8_t>& Body) {
  TVEVMemoryStream Under;
  Under.Write(Stored.data(), static_cast<int64_t>(Stored.size()));
  try {
    TVEVCompressedBLOBStream S(Under, false, false, Header);
    std::vector<uint8_t> Back(Body.size() + 1);
    if (S.Read(Back.data(), static_cast<int64_t>(Back.size())) != static_cast<int64_t>(Body.size())) __builtin_trap();
    Back.pop_back();
    if (Back != Body) __builtin_trap();
  } catch (const EVEVException&) {
    __builtin_trap();
  }
}

void Exercise(TVEVCompressedBLOBStream& S, fuzz::TFuzzInput& In) {
  std::vector<uint8_t> Buffer(4096);
  S.SetPosition(0);
  while (S.Read(Buffer.data(), 1 + In.Byte() * 16) > 0) {
  }
  S.Seek(-static_cast<int64_t>(In.U16()), TSeekOrigin::End);
  S.Read(Buffer.data(), static_cast<int64_t>(Buffer.size()));
  S.SetSize(S.GetSize() - In.Byte());
  S.Seek(0, TSeekOrigin::End);
  S.Write(Buffer.data(), 1 + In.Byte());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::TFuzzInput In(Data, Size);
  uint8_t Mode = In.Byte();
  TVEVCompressedStreamHeader Header;
  Header.CompressionAlgorithm = static_cast<uint8_t>(Mode & 3);
  Header.CompressionMode = static_cast<uint8_t>(1 + (Mode >> 2) % 9);
  Header.BlockSize = 1 + In.U16() % 4096;
  Header.BlockCount = In.Byte();
  Header.UncompressedSize = In.U16();
  Header.StartPosition = In.Byte() % 8;
  bool Tolerate = Mode & 0x40;
  uint32_t Seed = In.U16();
  std::vector<uint8_t> Body = In.Rest();
  std::vector<uint8_t> Stored = Body;
  if (Mode & 0x80) {
    // Start from a valid value and damage a few bits of it.
    Header.StartPosition = 0;
    try {
      Stored = ValidValue(Header, Body);
    } catch (const EVEVException& E) {
      // Writing a fresh value must not fail, except PPM refusing input it would expand too much.
      if (E.NativeError() != 10085 || Header.CompressionAlgorithm != caPPM) __builtin_trap();
      return 0;
    }
    fuzz::Damage(Stored, Seed % 4, Seed);
    if (Seed % 4 == 0) CheckReadsBack(Stored, Header, Body);
  }
  TVEVMemoryStream Under;
  Under.Write(Stored.data(), static_cast<int64_t>(Stored.size()));
  fuzz::TFuzzInput Actions(Data, std::min<size_t>(Size, 16));
  try {
    TVEVCompressedBLOBStream S(Under, Tolerate, false, Header);
    Exercise(S, Actions);
  } catch (const EVEVException&) {
    // A damaged value is refused with the engine's error: that is the expected outcome.
  }
  return 0;
}
