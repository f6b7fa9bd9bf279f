// The PPM context model (PPMd variant G style) that drives the range coder.
//
// Contexts form a suffix tree over the recent symbols, up to MaxOrder symbols
// deep. Each context lists the symbols seen after it with their frequencies
// and a successor (the next deeper context, or a raw pointer into the text
// area until that context is needed). A symbol is coded in the deepest context
// that knows it, escaping to shorter contexts with earlier symbols masked.
// One-symbol contexts are coded as a binary event with adaptive probabilities;
// escape frequencies of the others are estimated by secondary escape
// estimation (SEE). When the heap is full the model starts afresh.
#pragma once

#include <cstdint>

#include "engine/base/ppm_range_coder.h"
#include "engine/base/ppm_sub_allocator.h"

namespace vev::ppm {

// One symbol of a context: 6 bytes, only byte fields, so it may overlay a context's words.
struct TState {
  uint8_t Symbol;
  uint8_t Freq;
  uint8_t Successor[4];
};
static_assert(sizeof(TState) == 6);

// One context: 12 bytes, one unit. With one symbol, that symbol's state is
// kept in place of SummFreq and Stats.
struct TContext {
  uint16_t NumStats;
  uint16_t SummFreq;
  uint32_t Stats;
  uint32_t Suffix;
};
static_assert(sizeof(TContext) == UnitSize);

// An adaptive escape estimate.
struct TSee {
  uint16_t Summ;
  uint8_t Shift;
  uint8_t Count;
};

class TPpmModel {
 public:
  static constexpr int MinOrder = 2;
  static constexpr int MaxOrderLimit = 64;

  // Heap: Size + TPpmSubAllocator::HeapOverhead bytes, owned by the caller.
  TPpmModel(uint8_t* Heap, uint32_t Size, int MaxOrder);

  // Codes Symbol (0..255), or the end marker for -1. False when the coder failed.
  bool EncodeSymbol(TPpmRangeEncoder& Coder, int Symbol);
  // The next symbol, -1 for the end marker, -2 for input that is not a coded stream.
  int DecodeSymbol(TPpmRangeDecoder& Coder);

 private:
  void Restart();
  TContext* Ctx(uint32_t Ref) const { return reinterpret_cast<TContext*>(Alloc.Ptr(Ref)); }
  TState* Stats(const TContext* C) const { return reinterpret_cast<TState*>(Alloc.Ptr(C->Stats)); }
  static TState* OneState(TContext* C) { return reinterpret_cast<TState*>(&C->SummFreq); }
  TContext* Suffix(const TContext* C) const { return Ctx(C->Suffix); }
  static uint32_t Successor(const TState* S);
  static void SetSuccessor(TState* S, uint32_t Ref);

  TState* FindSymbol(TContext* C, uint8_t Symbol);
  uint16_t* BinSummFor(TState* Only);
  TSee* MakeEscFreq(unsigned NumMasked, uint32_t& EscFreq);
  static void UpdateSee(TSee* See);
  void Rescale();
  TContext* CreateSuccessors(bool Skip);
  void UpdateModel();
  void NextContext();
  void Update1();
  void Update1First();
  void Update2();
  void UpdateBin();
  void MaskContextSymbols();
  bool StepToMaskedSuffix(unsigned NumMasked);

  TPpmSubAllocator Alloc;
  unsigned MaxOrder;
  TContext* MinContext = nullptr;
  TContext* MaxContext = nullptr;
  TState* FoundState = nullptr;
  unsigned OrderFall = 0;
  unsigned InitEsc = 0;
  unsigned PrevSuccess = 0;
  unsigned HiBitsFlag = 0;
  int32_t RunLength = 0;
  int32_t InitRL = 0;
  uint8_t NS2Indx[256];
  uint8_t NS2BSIndx[256];
  uint8_t HB2Flag[256];
  uint8_t CharMask[256];
  TSee DummySee;
  TSee See[25][16];
  uint16_t BinSumm[128][64];
};

}  // namespace vev::ppm
