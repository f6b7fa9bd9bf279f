// Whole-buffer PPM coding around the context model and range coder.
#include "engine/base/ppm_coder.h"

#include <memory>
#include <mutex>

#include "engine/base/byte_coding.h"
#include "engine/base/memory_manager.h"
#include "engine/base/ppm_model.h"

namespace vev {
namespace {

// One {Order, MemoryMiB} pair per level 1 to 9; each value fits the header word's 4 and 8 bits.
constexpr TPpmParameters LevelParameters[9] = {{2, 2},  {3, 3},  {4, 7},   {5, 16},  {7, 22},
                                               {8, 25}, {10, 40}, {13, 100}, {16, 100}};
constexpr int64_t HeaderWordSize = 4;

// The coder is serialised process-wide: one model of up to 100 MiB at a time is enough.
std::mutex& PpmLock() {
  static std::mutex Lock;
  return Lock;
}

// The model's heap, taken from the memory manager for the length of one call.
struct TPpmHeap {
  // Size is declared before Block and so is set first, which Block's initialiser needs. For
  // example, 22 MiB gives 23068672 bytes plus the allocator's overhead, drawn from the memory
  // manager and so counted against its limit.
  explicit TPpmHeap(int MemoryMiB)
      : Size(static_cast<uint32_t>(MemoryMiB) << 20),
        Block(static_cast<int64_t>(Size) + ppm::TPpmSubAllocator::HeapOverhead) {}
  uint32_t Size;
  TVEVMemBlock Block;
};

}  // namespace

// No range check here; PpmCompress checks for 1 to 9 first.
TPpmParameters PpmParametersForLevel(int Level) { return LevelParameters[Level - 1]; }

uint32_t EncodePpmHeaderWord(TPpmParameters Parameters) {
  // Level 5 (order 7, 22 MiB) gives 6 | 21 << 4 | 6 << 12 = 0x6156.
  return static_cast<uint32_t>(Parameters.Order - 1) | static_cast<uint32_t>(Parameters.MemoryMiB - 1) << 4 |
         PpmVariant << 12;
}

bool DecodePpmHeaderWord(uint32_t Word, TPpmParameters& Parameters) {
  if (Word >> 12 != PpmVariant) return false;
  Parameters.Order = static_cast<int>(Word & 0xF) + 1;
  Parameters.MemoryMiB = static_cast<int>((Word >> 4) & 0xFF) + 1;
  return Parameters.Order >= ppm::TPpmModel::MinOrder;
}

int64_t PpmCompress(int Level, const uint8_t* In, int64_t InSize, uint8_t* Out, int64_t Capacity) {
  // The range coder counts its output in 32 bits, and the header word needs 4 bytes.
  if (Level < 1 || Level > 9 || Capacity < HeaderWordSize || InSize < 0 || Capacity > UINT32_MAX) return -1;
  TPpmParameters Parameters = PpmParametersForLevel(Level);
  EncodeU32(Out, EncodePpmHeaderWord(Parameters));

  std::lock_guard<std::mutex> Guard(PpmLock());
  TPpmHeap Heap(Parameters.MemoryMiB);
  // Declared after Heap, the model is destroyed before its memory.
  auto Model = std::make_unique<ppm::TPpmModel>(Heap.Block.Data(), Heap.Size, Parameters.Order);
  ppm::TPpmRangeEncoder Coder(Out + HeaderWordSize, static_cast<uint32_t>(Capacity - HeaderWordSize));
  bool Coded = true;
  for (int64_t i = 0; i < InSize && Coded; ++i) Coded = Model->EncodeSymbol(Coder, In[i]);
  // The end marker -1 tells the decoder where to stop.
  Coded = Coded && Model->EncodeSymbol(Coder, -1);
  Coder.Flush();
  if (!Coded || !Coder.Ok()) return -1;
  return HeaderWordSize + Coder.Written();
}

int64_t PpmDecompress(const uint8_t* In, int64_t InSize, uint8_t* Out, int64_t Capacity) {
  TPpmParameters Parameters;
  // The header word gives the encoder's order and memory, so both sides build the same model.
  if (InSize < HeaderWordSize || InSize > UINT32_MAX || !DecodePpmHeaderWord(DecodeU32(In), Parameters)) return -1;

  std::lock_guard<std::mutex> Guard(PpmLock());
  TPpmHeap Heap(Parameters.MemoryMiB);
  auto Model = std::make_unique<ppm::TPpmModel>(Heap.Block.Data(), Heap.Size, Parameters.Order);
  ppm::TPpmRangeDecoder Coder(In + HeaderWordSize, static_cast<uint32_t>(InSize - HeaderWordSize));
  int64_t Count = 0;
  while (Count < Capacity) {
    int Symbol = Model->DecodeSymbol(Coder);
    if (Symbol == -1) break;
    // -1 is the end marker and any other negative value is a coder failure. Reaching Capacity
    // first returns the count without reaching the marker.
    if (Symbol < 0) return -1;
    Out[Count++] = static_cast<uint8_t>(Symbol);
  }
  return Count;
}

}  // namespace vev
