// Scan search conditions: the bounds and filters of one search, and how two bounds on one index combine.
#include "engine/meta/search_condition.h"

#include <algorithm>
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"

namespace vev {

TVEVScanSearchCondition::TVEVScanSearchCondition(uint8_t Type, int32_t Index, uint8_t* Key, int32_t KeySize,
                                                 int32_t ColumnCount, bool Shared)
    : ConditionType(Type),
      KeyBuffer(Key),
      KeyBufferSize(KeySize),
      KeyColumnCount(ColumnCount),
      IndexID(Index),
      SharedKey(Shared ? 1 : 0) {}

TVEVScanSearchCondition::TVEVScanSearchCondition(const TVEVScanSearchCondition& Source) { Assign(Source); }

TVEVScanSearchCondition& TVEVScanSearchCondition::operator=(const TVEVScanSearchCondition& Source) {
  Assign(Source);
  return *this;
}

TVEVScanSearchCondition::~TVEVScanSearchCondition() { FreeKey(); }

void TVEVScanSearchCondition::FreeKey() noexcept {
  if (!SharedKey && KeyBuffer) {
    try {
      MemoryManager().FreeAndNillMem(KeyBuffer);
    } catch (...) {
      // An overrun found on release is reported by the memory manager; a
      // destructor must not throw.
    }
  }
  KeyBuffer = nullptr;
}

void TVEVScanSearchCondition::Assign(const TVEVScanSearchCondition& Source) {
  if (&Source == this) return;
  // Copy the key first, so that a failed allocation leaves this condition as it was.
  uint8_t* KeyCopy = nullptr;
  if (Source.KeyBuffer && Source.KeyBufferSize > 0) {
    KeyCopy = static_cast<uint8_t*>(MemoryManager().GetMem(Source.KeyBufferSize));
    std::memcpy(KeyCopy, Source.KeyBuffer, Source.KeyBufferSize);
  }
  FreeKey();
  Expression = Source.Expression;
  ConditionType = Source.ConditionType;
  KeyBuffer = KeyCopy;
  KeyBufferSize = KeyCopy ? Source.KeyBufferSize : 0;
  KeyColumnCount = Source.KeyColumnCount;
  IndexID = Source.IndexID;
  Folded = Source.Folded;
  SharedKey = 0;
  PartialKey = Source.PartialKey;
  Lists = Source.Lists;
}

namespace {

// A cell of the combination table. The conditional cells fall back to Both
// when their column-count test fails.
enum class TCell : uint8_t {
  Empty,
  KeepA,
  KeepB,
  Both,
  MoreColumns,        // keep the one with more columns (A on a tie)
  FewerColumns,       // keep the one with fewer columns (A on a tie)
  KeepAIfAHasAtLeast, // keep A when A has at least as many columns as B
  KeepBIfBHasAtLeast, // keep B when B has at least as many columns as A
  EmptyIfAHasAtMost,  // empty when A has at most as many columns as B
  EmptyIfBHasAtMost,  // empty when B has at most as many columns as A
  EqualityIfSame,     // one equality when both have the same column count
};

struct TRow {
  TCell Below, Equal, Above;  // A's key below, equal to, above B's
};

using enum TCell;

// Rows by A's type (1..5), columns by B's type (1..5).
constexpr TRow CombinationTable[5][5] = {
    {{Empty, MoreColumns, Empty},
     {KeepA, Empty, Empty},
     {Empty, Empty, KeepA},
     {KeepA, KeepAIfAHasAtLeast, Empty},
     {Empty, KeepAIfAHasAtLeast, KeepA}},
    {{Empty, Empty, KeepB},
     {KeepA, FewerColumns, KeepB},
     {Empty, Empty, Both},
     {KeepA, KeepA, KeepB},
     {Empty, EmptyIfAHasAtMost, Both}},
    {{KeepB, Empty, Empty},
     {Both, Empty, Empty},
     {KeepB, FewerColumns, KeepA},
     {Both, EmptyIfAHasAtMost, Empty},
     {KeepB, KeepA, KeepA}},
    {{Empty, KeepBIfBHasAtLeast, KeepB},
     {KeepA, Both, KeepB},
     {Empty, EmptyIfBHasAtMost, Both},
     {KeepA, MoreColumns, KeepB},
     {Empty, EqualityIfSame, Both}},
    {{KeepB, KeepBIfBHasAtLeast, Empty},
     {Both, EmptyIfBHasAtMost, Empty},
     {KeepB, KeepB, KeepA},
     {Both, EqualityIfSame, Empty},
     {KeepB, MoreColumns, KeepA}},
};

using TCombination = TVEVConditionCombination;

TCombination Resolve(TCell Cell, int32_t ColumnsA, int32_t ColumnsB) {
  switch (Cell) {
    case Empty: return TCombination::Empty;
    case KeepA: return TCombination::KeepA;
    case KeepB: return TCombination::KeepB;
    case Both: return TCombination::Both;
    case MoreColumns: return ColumnsA >= ColumnsB ? TCombination::KeepA : TCombination::KeepB;
    case FewerColumns: return ColumnsA <= ColumnsB ? TCombination::KeepA : TCombination::KeepB;
    case KeepAIfAHasAtLeast: return ColumnsA >= ColumnsB ? TCombination::KeepA : TCombination::Both;
    case KeepBIfBHasAtLeast: return ColumnsB >= ColumnsA ? TCombination::KeepB : TCombination::Both;
    case EmptyIfAHasAtMost: return ColumnsA <= ColumnsB ? TCombination::Empty : TCombination::Both;
    case EmptyIfBHasAtMost: return ColumnsB <= ColumnsA ? TCombination::Empty : TCombination::Both;
    case EqualityIfSame: return ColumnsA == ColumnsB ? TCombination::Equality : TCombination::Both;
  }
  return TCombination::Both;
}

bool IsStrictBound(uint8_t Type) { return Type == ScanCondition::Less || Type == ScanCondition::Greater; }
bool IsKnownType(uint8_t Type) { return Type >= ScanCondition::Equal && Type <= ScanCondition::GreaterOrEqual; }

}  // namespace

bool NeedsKeyComparison(uint8_t TypeA, int32_t ColumnsA, uint8_t TypeB, int32_t ColumnsB) {
  if (!IsKnownType(TypeA) || !IsKnownType(TypeB)) return false;
  if (TypeA == ScanCondition::Equal && IsStrictBound(TypeB)) return ColumnsA >= ColumnsB;
  if (TypeB == ScanCondition::Equal && IsStrictBound(TypeA)) return ColumnsB >= ColumnsA;
  return true;
}

TVEVConditionCombination CombineConditions(uint8_t TypeA, int32_t ColumnsA, uint8_t TypeB, int32_t ColumnsB,
                                           int KeyOrder) {
  if (!NeedsKeyComparison(TypeA, ColumnsA, TypeB, ColumnsB)) return TCombination::Both;
  const TRow& Row = CombinationTable[TypeA - 1][TypeB - 1];
  TCell Cell = KeyOrder < 0 ? Row.Below : KeyOrder > 0 ? Row.Above : Row.Equal;
  return Resolve(Cell, ColumnsA, ColumnsB);
}

TVEVScanSearchCondition& TVEVScanSearchConditionArray::AddEmpty(TVEVExpression* Filter) {
  Items.push_back(std::make_unique<TVEVScanSearchCondition>(Filter));
  return *Items.back();
}

TVEVScanSearchCondition& TVEVScanSearchConditionArray::AddCopy(const TVEVScanSearchCondition& Condition) {
  if (!Condition.Expression && Condition.IndexID == -1)
    throw EVEVException(10388, "Invalid scan condition - indexID = %d, count = %d", {Condition.IndexID, Count()});
  Items.push_back(std::make_unique<TVEVScanSearchCondition>(Condition));
  return *Items.back();
}

void TVEVScanSearchConditionArray::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count())
    throw EVEVException(10413, "Invalid item number - ItemNo = %d, ItemCount = %d", {Index, Count()});
  if (!Items[Index]) throw EVEVException(10414, "Nil pointer occured");
  Items.erase(Items.begin() + Index);
}

bool TVEVScanSearchConditionArray::CombineIndexCondition(const TVEVScanSearchCondition& B,
                                                         const TVEVConditionKeyCompare& Compare) {
  for (auto& Kept : Items) {
    TVEVScanSearchCondition& A = *Kept;
    if (A.IndexID == -1 || A.IndexID != B.IndexID) continue;
    int Order = 0;
    if (NeedsKeyComparison(A.ConditionType, A.KeyColumnCount, B.ConditionType, B.KeyColumnCount))
      Order = Compare(A, B, std::min(A.KeyColumnCount, B.KeyColumnCount));
    switch (CombineConditions(A.ConditionType, A.KeyColumnCount, B.ConditionType, B.KeyColumnCount, Order)) {
      case TCombination::Empty: return false;
      case TCombination::KeepA: return true;
      case TCombination::KeepB: A.Assign(B); return true;
      case TCombination::Equality:
        // The equality stands for both bounds: it is only a copy of what
        // expressions check when both were, and a plan that uses it
        // guarantees the comparisons of both.
        A.ConditionType = ScanCondition::Equal;
        A.Folded = A.Folded && B.Folded ? 1 : 0;
        A.Lists.Expressions.insert(A.Lists.Expressions.end(), B.Lists.Expressions.begin(), B.Lists.Expressions.end());
        A.Lists.Comparisons.insert(A.Lists.Comparisons.end(), B.Lists.Comparisons.begin(), B.Lists.Comparisons.end());
        return true;
      case TCombination::Both: break;
    }
  }
  AddCopy(B);
  return true;
}

}  // namespace vev
