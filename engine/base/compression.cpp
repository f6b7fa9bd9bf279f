// The whole-buffer coders: zlib, bzip2 and the engine's PPM coder.
#include "engine/base/compression.h"

#include <bzlib.h>
#include <zlib.h>

#include <cctype>
#include <string>

#include "engine/base/memory_manager.h"
#include "engine/base/ppm_coder.h"

namespace vev {
namespace {

// GrowStep is both the growth increment and the rounding unit of the first capacity.
constexpr int64_t GrowStep = 256;

// Compression output starts a little above the input size and grows in small
// steps in the rare case the coder needs more.
int64_t InitialCompressCapacity(int64_t InSize) {
  // For example, InSize 1000 gives 1000 + 100 + 12 = 1112, rounded up to 1280.
  int64_t Size = InSize + InSize / 10 + 12;
  return (Size + GrowStep - 1) / GrowStep * GrowStep;
}

// The output of one coder call: a block of the memory manager, grown on demand.
class TCoderOutput {
 public:
  explicit TCoderOutput(int64_t Capacity) : Block(Capacity) {}
  uint8_t* At(int64_t Offset) const { return Block.Data() + Offset; }
  int64_t Capacity() const { return Block.Size(); }
  // Adds GrowStep bytes of room and is called only when the coder has filled the current capacity.
  void Grow() { Block.Resize(Capacity() + GrowStep, false); }
  // Cuts the block to Size bytes and hands it over.
  void* Finish(int64_t Size) {
    Block.Resize(Size, false);
    return Block.Release();
  }

 private:
  TVEVMemBlock Block;
};

// Returns the coded length or -1. The level goes to zlib unchanged, since CompressBuffer has
// already limited it to 1..9.
int64_t ZlibCompress(int Level, const uint8_t* In, int64_t InSize, TCoderOutput& Out) {
  z_stream Z{};
  if (deflateInit(&Z, Level) != Z_OK) return -1;
  Z.next_in = const_cast<Bytef*>(In);
  Z.avail_in = static_cast<uInt>(InSize);
  int Result;
  do {
    // Z_BUF_ERROR means deflate could not make progress for lack of room. Growing here and
    // resuming at total_out continues the same deflate stream.
    if (Z.total_out == static_cast<uLong>(Out.Capacity())) Out.Grow();
    Z.next_out = Out.At(static_cast<int64_t>(Z.total_out));
    Z.avail_out = static_cast<uInt>(Out.Capacity() - static_cast<int64_t>(Z.total_out));
    Result = deflate(&Z, Z_FINISH);
  } while (Result == Z_OK || Result == Z_BUF_ERROR);
  deflateEnd(&Z);
  return Result == Z_STREAM_END ? static_cast<int64_t>(Z.total_out) : -1;
}

// Inflates into Out, which holds one byte more than expected so that longer data shows.
int64_t ZlibDecompress(const uint8_t* In, int64_t InSize, TCoderOutput& Out) {
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) return -1;
  Z.next_in = const_cast<Bytef*>(In);
  Z.avail_in = static_cast<uInt>(InSize);
  Z.next_out = Out.At(0);
  Z.avail_out = static_cast<uInt>(Out.Capacity());
  // One call with Z_FINISH must decode everything into the given room. Data that needs more room
  // than Expected + 1 never reaches Z_STREAM_END and gives -1.
  int Result = inflate(&Z, Z_FINISH);
  inflateEnd(&Z);
  return Result == Z_STREAM_END ? static_cast<int64_t>(Z.total_out) : -1;
}

int64_t TotalOut(const bz_stream& B) {
  // bzip2 reports its output count as two 32-bit halves, joined here into one value.
  return static_cast<int64_t>((static_cast<uint64_t>(B.total_out_hi32) << 32) | B.total_out_lo32);
}

int64_t BzipCompress(int Level, const uint8_t* In, int64_t InSize, TCoderOutput& Out) {
  bz_stream B{};
  // The level becomes bzip2's block size in 100 KB units. Verbosity 0 and work factor 0 select the
  // library defaults.
  if (BZ2_bzCompressInit(&B, Level, 0, 0) != BZ_OK) return -1;
  B.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(In));
  B.avail_in = static_cast<unsigned>(InSize);
  int Result;
  do {
    if (TotalOut(B) == Out.Capacity()) Out.Grow();
    B.next_out = reinterpret_cast<char*>(Out.At(TotalOut(B)));
    B.avail_out = static_cast<unsigned>(Out.Capacity() - TotalOut(B));
    Result = BZ2_bzCompress(&B, BZ_FINISH);
  } while (Result == BZ_FINISH_OK);
  int64_t Produced = TotalOut(B);
  BZ2_bzCompressEnd(&B);
  return Result == BZ_STREAM_END ? Produced : -1;
}

int64_t BzipDecompress(const uint8_t* In, int64_t InSize, TCoderOutput& Out) {
  bz_stream B{};
  if (BZ2_bzDecompressInit(&B, 0, 0) != BZ_OK) return -1;
  B.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(In));
  B.avail_in = static_cast<unsigned>(InSize);
  B.next_out = reinterpret_cast<char*>(Out.At(0));
  B.avail_out = static_cast<unsigned>(Out.Capacity());
  int Result;
  do Result = BZ2_bzDecompress(&B);
  while (Result == BZ_OK && B.avail_in > 0 && B.avail_out > 0);
  int64_t Produced = TotalOut(B);
  BZ2_bzDecompressEnd(&B);
  return Result == BZ_STREAM_END ? Produced : -1;
}

}  // namespace

uint8_t CompressionAlgorithmFromName(std::string_view Name) {
  std::string Upper;
  for (char C : Name) Upper += static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  if (Upper == "ZLIB") return caZLIB;
  if (Upper == "BZIP") return caBZIP;
  if (Upper == "PPM") return caPPM;
  // "NONE" needs no branch of its own, because it falls through to caNone like any unknown name.
  return caNone;
}

bool CompressBuffer(uint8_t Algorithm, uint8_t Level, const void* In, int32_t InSize, void*& Out,
                    int32_t& OutSize) {
  Out = nullptr;
  OutSize = 0;
  if (InSize <= 0 || Level < 1 || Level > 9 || Algorithm < caZLIB || Algorithm > caPPM) return false;
  const auto* Input = static_cast<const uint8_t*>(In);
  try {
    int64_t Produced;
    if (Algorithm == caPPM) {
      // The PPM coder gets one fixed buffer that is never grown. For 1000 input bytes, it holds
      // 1000 + 50 + 50 = 1100.
      TCoderOutput Output(static_cast<int64_t>(InSize) + InSize / 20 + 50);
      Produced = PpmCompress(Level, Input, InSize, Output.At(0), Output.Capacity());
      if (Produced > 0) Out = Output.Finish(Produced);
    } else {
      TCoderOutput Output(InitialCompressCapacity(InSize));
      Produced = Algorithm == caZLIB ? ZlibCompress(Level, Input, InSize, Output)
                                     : BzipCompress(Level, Input, InSize, Output);
      if (Produced > 0) Out = Output.Finish(Produced);
    }
    // A coder returning 0 or -1 leaves Out null, so empty output counts as failure too.
    if (!Out) return false;
    OutSize = static_cast<int32_t>(Produced);
    return true;
  } catch (const std::exception&) {
    // Out of memory inside a coder is a failed compression, like any other coder error.
    return false;
  }
}

bool DecompressBuffer(uint8_t Algorithm, const void* In, int32_t InSize, int32_t& OutSize, void*& Out) {
  int32_t Expected = OutSize;
  Out = nullptr;
  OutSize = 0;
  if (InSize <= 0 || Expected <= 0 || Expected == INT32_MAX || Algorithm < caZLIB || Algorithm > caPPM) return false;
  const auto* Input = static_cast<const uint8_t*>(In);
  try {
    // The one spare byte lets over-long data be told apart from data of exactly the expected size.
    TCoderOutput Output(static_cast<int64_t>(Expected) + 1);
    int64_t Produced = Algorithm == caZLIB   ? ZlibDecompress(Input, InSize, Output)
                       : Algorithm == caBZIP ? BzipDecompress(Input, InSize, Output)
                                             : PpmDecompress(Input, InSize, Output.At(0), Output.Capacity());
    // Data longer than expected fills the spare byte: not the block it claims to be.
    if (Produced <= 0 || Produced > Expected) return false;
    Out = Output.Finish(Produced);
    OutSize = static_cast<int32_t>(Produced);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vev
