// The PPM model's memory: text area and 12-byte units with size-class free lists.
//
// One heap of the model's memory size holds two areas. The text area grows up
// from the start and keeps the symbols seen so far (raw successors point into
// it). The units area, at the top, hands out runs of 12-byte units: contexts
// from its top end, symbol lists from its low end, freed runs through 38 free
// lists by size class. When the lists run dry the free runs are glued together
// once; after that the units area may grow down into unused text space.
//
// A reference is a byte offset from the heap start; 0 is no reference.
#pragma once

#include <cstdint>

namespace vev::ppm {

constexpr uint32_t UnitSize = 12;
constexpr int NumIndexes = 38;

class TPpmSubAllocator {
 public:
  // Heap holds Size + HeapOverhead bytes; Size is a multiple of 4.
  static constexpr uint32_t HeapOverhead = 4 + UnitSize;
  TPpmSubAllocator(uint8_t* Heap, uint32_t Size);

  // Empties the heap: no text, no units in use.
  void Restart();

  uint8_t* Ptr(uint32_t Ref) const { return Base + Ref; }
  uint32_t Ref(const void* P) const { return static_cast<uint32_t>(static_cast<const uint8_t*>(P) - Base); }

  // A run of I2U(Indx) units, or nullptr when the heap is full.
  void* AllocUnits(unsigned Indx);
  // One unit for a context, taken from the top end first.
  void* AllocContext();
  void InsertNode(void* Node, unsigned Indx);
  // Moves a run of OldNU units holding data to a run of NewNU (fewer) units.
  void* ShrinkUnits(void* OldPtr, unsigned OldNU, unsigned NewNU);
  // Grows a run of OldNU units by one unit, keeping its data; nullptr when full.
  void* ExpandUnits(void* OldPtr, unsigned OldNU);

  unsigned I2U(unsigned Indx) const { return Indx2Units[Indx]; }
  unsigned U2I(unsigned NU) const { return Units2Indx[NU - 1]; }

  // The text area: the model appends each coded symbol while it has room.
  uint8_t* Text = nullptr;
  uint8_t* UnitsStart = nullptr;

 private:
  void* RemoveNode(unsigned Indx);
  void SplitBlock(void* Ptr, unsigned OldIndx, unsigned NewIndx);
  void GlueFreeBlocks();
  void* AllocUnitsRare(unsigned Indx);

  uint8_t* Base;
  uint32_t Size;
  uint8_t* LoUnit = nullptr;
  uint8_t* HiUnit = nullptr;
  uint32_t GlueCount = 0;
  uint32_t FreeList[NumIndexes] = {};
  uint8_t Indx2Units[NumIndexes];
  uint8_t Units2Indx[128];
};

}  // namespace vev::ppm
