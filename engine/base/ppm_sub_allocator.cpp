// The PPM model's sub-allocator: unit runs, free lists and gluing of free runs.
#include "engine/base/ppm_sub_allocator.h"

#include <cstring>

namespace vev::ppm {
namespace {

// Splits one caller-supplied heap into a text area and a units area, and manages the units through
// 38 singly linked free lists, one per size class, each linked through the first 4 bytes of its
// free runs. An allocation tries the matching list first. It then tries the untouched gap between
// LoUnit (rising for runs) and HiUnit (falling for contexts). Last comes AllocUnitsRare, which
// glues free runs, splits a larger run or takes unused text space. Restart must run before any
// allocation. AlignOffset keeps every reference above 0, so 0 can mark an empty list.
constexpr uint32_t AlignOffset = 4;

// A free run while the free runs are being glued: Stamp 0 marks it free
// (every run in use starts with a non-zero 16-bit word).
struct TNode {
  uint16_t Stamp;
  uint16_t NU;
  uint32_t Next;
  uint32_t Prev;
};
static_assert(sizeof(TNode) == UnitSize);

uint32_t U2B(unsigned NU) { return NU * UnitSize; }

}  // namespace

// Builds the size classes: 1 to 4 units in steps of 1, then steps of 2, 3 and finally 4, so index
// 37 holds 128 units. Units2Indx rounds a count up; for example, 5 units map to index 4 (6 units).
TPpmSubAllocator::TPpmSubAllocator(uint8_t* Heap, uint32_t Size) : Base(Heap), Size(Size) {
  unsigned k = 0;
  for (unsigned i = 0; i < NumIndexes; ++i) {
    unsigned Step = i >= 12 ? 4 : (i >> 2) + 1;
    do Units2Indx[k++] = static_cast<uint8_t>(i);
    while (--Step);
    Indx2Units[i] = static_cast<uint8_t>(k);
  }
}

void TPpmSubAllocator::Restart() {
  std::memset(FreeList, 0, sizeof FreeList);
  Text = Base + AlignOffset;
  HiUnit = Text + Size;
  // The units area is 7/8 of Size in whole units. For example, Size 96000 gives 7000 units (84000
  // bytes) and leaves 12000 bytes of text.
  LoUnit = UnitsStart = HiUnit - Size / 8 / UnitSize * 7 * UnitSize;
  GlueCount = 0;
}

void TPpmSubAllocator::InsertNode(void* Node, unsigned Indx) {
  std::memcpy(Node, &FreeList[Indx], 4);
  FreeList[Indx] = Ref(Node);
}

void* TPpmSubAllocator::RemoveNode(unsigned Indx) {
  uint8_t* Node = Ptr(FreeList[Indx]);
  std::memcpy(&FreeList[Indx], Node, 4);
  return Node;
}

// A tail that matches no class size is stored as the largest smaller class plus a remainder of at
// most 3 units. For example, 22 units become 21 (index 10) and 1 (index 0).
void TPpmSubAllocator::SplitBlock(void* P, unsigned OldIndx, unsigned NewIndx) {
  unsigned NU = I2U(OldIndx) - I2U(NewIndx);
  uint8_t* Rest = static_cast<uint8_t*>(P) + U2B(I2U(NewIndx));
  unsigned i = U2I(NU);
  if (I2U(i) != NU) {
    unsigned k = I2U(--i);
    InsertNode(Rest + U2B(k), NU - k - 1);
  }
  InsertNode(Rest, i);
}

void TPpmSubAllocator::GlueFreeBlocks() {
  // The sentinel sits just past the heap's units, in the overhead unit.
  uint32_t Head = AlignOffset + Size;
  auto Node = [&](uint32_t R) { return reinterpret_cast<TNode*>(Ptr(R)); };
  uint32_t N = Head;
  // AllocUnitsRare counts GlueCount down on each fallback, so gluing runs again after 255 of them.
  GlueCount = 255;

  // Chain every free run into one doubly linked list.
  for (unsigned i = 0; i < NumIndexes; ++i) {
    uint16_t NU = I2U(i);
    uint32_t Next = FreeList[i];
    FreeList[i] = 0;
    while (Next != 0) {
      TNode* Cur = Node(Next);
      uint32_t After;
      // The link to the next list node must be read before Stamp and NU overwrite those same 4
      // bytes.
      std::memcpy(&After, Cur, 4);
      Cur->Next = N;
      Node(N)->Prev = Next;
      N = Next;
      Next = After;
      Cur->Stamp = 0;
      Cur->NU = NU;
    }
  }
  Node(Head)->Stamp = 1;
  Node(Head)->Next = N;
  Node(N)->Prev = Head;
  // Stamping the start of the untouched gap, like the stamped sentinel at the heap end, stops a
  // run that ends there from absorbing what follows.
  if (LoUnit != HiUnit) reinterpret_cast<TNode*>(LoUnit)->Stamp = 1;

  // Merge each run with the free runs that directly follow it.
  while (N != Head) {
    TNode* Cur = Node(N);
    uint32_t NU = Cur->NU;
    for (;;) {
      TNode* Following = Cur + NU;
      // The merged size must still fit the 16-bit NU field.
      if (Following->Stamp != 0 || NU + Following->NU >= 0x10000) break;
      NU += Following->NU;
      Node(Following->Prev)->Next = Following->Next;
      Node(Following->Next)->Prev = Following->Prev;
      Cur->NU = static_cast<uint16_t>(NU);
    }
    N = Cur->Next;
  }

  // Hand the merged runs back to the free lists.
  for (N = Node(Head)->Next; N != Head;) {
    TNode* Cur = Node(N);
    uint32_t Next = Cur->Next;
    unsigned NU = Cur->NU;
    // Runs over 128 units go back as 128-unit pieces; Cur advances in whole units. For example,
    // 301 units give two pieces, then 45 is stored as 44 (index 16) plus 1 (index 0).
    for (; NU > 128; NU -= 128, Cur += 128) InsertNode(Cur, NumIndexes - 1);
    unsigned i = U2I(NU);
    if (I2U(i) != NU) {
      unsigned k = I2U(--i);
      InsertNode(Cur + k, NU - k - 1);
    }
    InsertNode(Cur, i);
    N = Next;
  }
}

void* TPpmSubAllocator::AllocUnitsRare(unsigned Indx) {
  if (GlueCount == 0) {
    GlueFreeBlocks();
    if (FreeList[Indx] != 0) return RemoveNode(Indx);
  }
  unsigned i = Indx;
  do {
    if (++i == NumIndexes) {
      uint32_t NumBytes = U2B(I2U(Indx));
      GlueCount--;
      // More than NumBytes of text gap must remain; the units area then grows down into it.
      if (static_cast<uint32_t>(UnitsStart - Text) > NumBytes) return UnitsStart -= NumBytes;
      return nullptr;
    }
  } while (FreeList[i] == 0);
  void* Result = RemoveNode(i);
  SplitBlock(Result, i, Indx);
  return Result;
}

void* TPpmSubAllocator::AllocUnits(unsigned Indx) {
  if (FreeList[Indx] != 0) return RemoveNode(Indx);
  uint32_t NumBytes = U2B(I2U(Indx));
  if (NumBytes <= static_cast<uint32_t>(HiUnit - LoUnit)) {
    void* Result = LoUnit;
    LoUnit += NumBytes;
    return Result;
  }
  return AllocUnitsRare(Indx);
}

void* TPpmSubAllocator::AllocContext() {
  if (HiUnit != LoUnit) return HiUnit -= UnitSize;
  if (FreeList[0] != 0) return RemoveNode(0);
  return AllocUnitsRare(0);
}

void* TPpmSubAllocator::ShrinkUnits(void* OldPtr, unsigned OldNU, unsigned NewNU) {
  unsigned I0 = U2I(OldNU);
  unsigned I1 = U2I(NewNU);
  // Both sizes fall in one class, so the run already has the right size.
  if (I0 == I1) return OldPtr;
  if (FreeList[I1] != 0) {
    void* P = RemoveNode(I1);
    std::memcpy(P, OldPtr, U2B(NewNU));
    // Moving into a free run of the smaller class frees the whole old run at once instead of
    // splitting it.
    InsertNode(OldPtr, I0);
    return P;
  }
  SplitBlock(OldPtr, I0, I1);
  return OldPtr;
}

void* TPpmSubAllocator::ExpandUnits(void* OldPtr, unsigned OldNU) {
  unsigned I0 = U2I(OldNU);
  // The class has room left, for example 5 units in a 6-unit run, so the run grows in place.
  if (I0 == U2I(OldNU + 1)) return OldPtr;
  void* P = AllocUnits(I0 + 1);
  // When the heap is full, the old run stays in use and unchanged.
  if (!P) return nullptr;
  std::memcpy(P, OldPtr, U2B(OldNU));
  InsertNode(OldPtr, I0);
  return P;
}

}  // namespace vev::ppm
