// Scan search conditions: the bounds and filters of one search, and how two bounds on one index combine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vev {

class TVEVExpression;
class TVEVExprNode;

// Condition types. Greater-than and greater-or-equal bound a range from below,
// less-than and less-or-equal from above.
namespace ScanCondition {
constexpr uint8_t None = 0;
constexpr uint8_t Equal = 1;
constexpr uint8_t Less = 2;
constexpr uint8_t Greater = 3;
constexpr uint8_t LessOrEqual = 4;
constexpr uint8_t GreaterOrEqual = 5;
}  // namespace ScanCondition

// One condition of a search: a filter (Expression set, IndexID -1) or a bound
// on an index (IndexID set, KeyBuffer holding the bound's values in the
// index's columns of a memory record buffer).
class TVEVScanSearchCondition {
 public:
  // A filter condition on Filter (not owned), type 0, no key.
  explicit TVEVScanSearchCondition(TVEVExpression* Filter = nullptr) : Expression(Filter) {}
  // An index condition. With Shared the key stays its giver's; otherwise the
  // condition takes over Key, which must be a block of the memory manager.
  TVEVScanSearchCondition(uint8_t Type, int32_t Index, uint8_t* Key, int32_t KeySize, int32_t ColumnCount,
                          bool Shared);
  // A copy owns a duplicate of the key bytes, whether or not Source shares its key.
  TVEVScanSearchCondition(const TVEVScanSearchCondition& Source);
  TVEVScanSearchCondition& operator=(const TVEVScanSearchCondition& Source);
  ~TVEVScanSearchCondition();

  // Copies every member; the key bytes are duplicated and owned.
  void Assign(const TVEVScanSearchCondition& Source);

  TVEVExpression* Expression = nullptr;
  uint8_t ConditionType = ScanCondition::None;
  uint8_t* KeyBuffer = nullptr;
  int32_t KeyBufferSize = 0;
  int32_t KeyColumnCount = 0;
  int32_t IndexID = -1;
  // Derived by the SQL layer from a comparison that its expression still checks.
  uint8_t Folded = 0;
  // KeyBuffer belongs to someone else and is not freed here.
  uint8_t SharedKey = 0;
  // Text columns of the bound compare only over the bound's text length.
  uint8_t PartialKey = 0;
  // For a condition derived from expressions: the expressions and their
  // comparison nodes, in parallel (references, copied as references).
  struct TLists {
    std::vector<TVEVExpression*> Expressions;
    std::vector<TVEVExprNode*> Comparisons;
  } Lists;

 private:
  void FreeKey() noexcept;
};

// What becomes of a kept condition A and a new condition B on the same index.
enum class TVEVConditionCombination {
  Empty,     // no record can satisfy both: the search ends with nothing found
  KeepA,     // B is dropped
  KeepB,     // A is replaced by a copy of B
  Both,      // B is added beside A (a lower and an upper bound)
  Equality,  // A becomes an equality on its key; B is dropped
};

// True unless one is an equality and the other a strict bound that constrains
// more key columns; such a pair is kept as both without comparing keys.
bool NeedsKeyComparison(uint8_t TypeA, int32_t ColumnsA, uint8_t TypeB, int32_t ColumnsB);

// The outcome for A and B. KeyOrder compares A's key with B's over the smaller
// of the two column counts: negative A below B, 0 equal, positive A above B.
// Types outside 1..5 give Both.
TVEVConditionCombination CombineConditions(uint8_t TypeA, int32_t ColumnsA, uint8_t TypeB, int32_t ColumnsB,
                                           int KeyOrder);

// Compares the keys of two conditions on one index over ColumnCount leading
// columns: negative, 0 or positive as A's key is below, equal to or above B's.
using TVEVConditionKeyCompare =
    std::function<int(const TVEVScanSearchCondition& A, const TVEVScanSearchCondition& B, int32_t ColumnCount)>;

// The conditions of one search, owned.
class TVEVScanSearchConditionArray {
 public:
  // A new filter condition on Filter: type 0, no key, IndexID -1.
  TVEVScanSearchCondition& AddEmpty(TVEVExpression* Filter);
  // Appends a copy of Condition. Throws 10388 when it has neither an
  // expression nor an index.
  TVEVScanSearchCondition& AddCopy(const TVEVScanSearchCondition& Condition);
  // Throws 10413 for an index out of range, 10414 for an empty slot.
  void Delete(int32_t Index);
  void Clear() { Items.clear(); }

  // Combines B with every condition kept here for B's index, in order, as the
  // combination table says; B is appended when every pair keeps both. Returns
  // false when the search can find nothing.
  bool CombineIndexCondition(const TVEVScanSearchCondition& B, const TVEVConditionKeyCompare& Compare);

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  TVEVScanSearchCondition& operator[](int32_t Index) { return *Items[Index]; }
  const TVEVScanSearchCondition& operator[](int32_t Index) const { return *Items[Index]; }

 private:
  std::vector<std::unique_ptr<TVEVScanSearchCondition>> Items;
};

}  // namespace vev
