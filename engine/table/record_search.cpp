// Record search and filtering: the one routine behind every move of a cursor that has a filter, a range or a key search.
#include "engine/table/record_search.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"
#include "engine/expr/expr_logic.h"
#include "engine/expr/expression.h"
#include "engine/index/btree_record_index.h"
#include "engine/meta/search_condition.h"
#include "engine/page/page_manager.h"
#include "engine/table/record_bitmap.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_cursor.h"
#include "engine/table/table_data.h"
#include "engine/value/value_compare.h"
#include "engine/value/value_conversion.h"
#include "engine/value/variant.h"

namespace vev {

namespace {

using namespace ScanCondition;

// The condition type that a key compared with a bound must give: Relation is
// negative, 0 or positive as the record's key is below, equal to or above.
bool Holds(uint8_t Type, int32_t Relation) {
  switch (Type) {
    case Equal: return Relation == 0;
    case Less: return Relation < 0;
    case Greater: return Relation > 0;
    case LessOrEqual: return Relation <= 0;
    case GreaterOrEqual: return Relation >= 0;
    default: return true;
  }
}

// The same bound seen from the other side of the comparison (c < x is x > c).
uint8_t Mirrored(uint8_t Type) {
  switch (Type) {
    case Less: return Greater;
    case Greater: return Less;
    case LessOrEqual: return GreaterOrEqual;
    case GreaterOrEqual: return LessOrEqual;
    default: return Type;
  }
}

uint8_t TypeOfComparison(TExprOperator Operator) {
  switch (Operator) {
    case TExprOperator::opEqual: return Equal;
    case TExprOperator::opLess: return Less;
    case TExprOperator::opGreater: return Greater;
    case TExprOperator::opLessOrEqual: return LessOrEqual;
    case TExprOperator::opGreaterOrEqual: return GreaterOrEqual;
    default: return None;
  }
}

bool IsUpperBound(uint8_t Type) { return Type == Less || Type == LessOrEqual; }

bool IsEmptyCondition(const TVEVExprNode* Root) {
  return !Root || (Root->Operator == TExprOperator::opAnd && Root->Children.empty());
}

// A comparison of one field with a constant, at the top of an expression or
// joined to it by AND: what it offers the indexes.
struct TOffer {
  TVEVExpression* Expression = nullptr;
  TVEVExprNode* Comparison = nullptr;
  int32_t FieldNo = -1;
  // The field's relation to the constant (field first).
  uint8_t Type = None;
  const TVEVVariant* Constant = nullptr;
  // Comparisons with strict nulls are false for a null field, while an
  // index orders null keys first: below an upper bound. Only where both
  // agree may an index bound stand in for the comparison.
  bool NullsAgree = true;
};

void CollectOffers(TVEVExpression* Expression, TVEVExprNode* Node, std::vector<TOffer>& Offers) {
  if (!Node) return;
  if (Node->Operator == TExprOperator::opAnd) {
    for (auto& Child : Node->Children) CollectOffers(Expression, Child.get(), Offers);
    return;
  }
  const uint8_t Type = TypeOfComparison(Node->Operator);
  if (Type == None || Node->Children.size() != 2) return;
  auto* Comparison = dynamic_cast<TVEVExprNodeComparison*>(Node);
  if (!Comparison || Comparison->Quantifier != TComparisonQuantifier::None) return;
  TVEVExprNode* Left = Node->Children[0].get();
  TVEVExprNode* Right = Node->Children[1].get();
  const bool FieldLeft = Left->Operator == TExprOperator::opField && Right->Operator == TExprOperator::opConst;
  const bool FieldRight = Right->Operator == TExprOperator::opField && Left->Operator == TExprOperator::opConst;
  if (!FieldLeft && !FieldRight) return;
  auto& Field = static_cast<TVEVExprNodeField&>(FieldLeft ? *Left : *Right);
  const TVEVExprNode& Constant = FieldLeft ? *Right : *Left;
  if (Field.Column() < 0 || Constant.Result.IsNull()) return;
  TOffer Offer;
  Offer.Expression = Expression;
  Offer.Comparison = Node;
  Offer.FieldNo = Field.Column();
  Offer.Type = FieldLeft ? Type : Mirrored(Type);
  Offer.Constant = &Constant.Result;
  Offer.NullsAgree = Comparison->NullsFolded || !IsUpperBound(Offer.Type);
  Offers.push_back(Offer);
}

// Writes Constant as field FieldNo of Record when the field's type holds it
// exactly (a value that would change in the conversion, or a text longer
// than the field, is not written); false otherwise.
bool WriteExactValue(const TVEVFieldDef& Field, int32_t FieldNo, const TVEVVariant& Constant, uint8_t* Record) {
  if (IsBlobBaseType(Field.BaseDataType)) return false;
  try {
    TVEVValueBuffer Converted =
        ConvertValue(Constant.Data(), Constant.DataSize(), Constant.BaseType(), Field.BaseDataType);
    if (Converted.Size > Field.MemorySize) return false;
    TVEVVariant Written(Field.BaseDataType);
    Written.SetRawData(Converted.Block.Data(), Converted.Size, Field.BaseDataType, false);
    if (Written.Compare(Constant, false, false, false) != cmpEqual) return false;
    std::memset(Record + Field.MemoryOffset, 0, static_cast<size_t>(Field.MemorySize));
    std::memcpy(Record + Field.MemoryOffset, Converted.Block.Data(), static_cast<size_t>(Converted.Size));
    SetFieldNull(Record, FieldNo, false);
    return true;
  } catch (const EVEVException&) {
    return false;
  }
}

// Comparisons taken out of their expressions while a plan guarantees them,
// put back in their places when the search ends, however it ends.
class TTakenComparisons {
 public:
  TTakenComparisons() = default;
  TTakenComparisons(const TTakenComparisons&) = delete;
  TTakenComparisons& operator=(const TTakenComparisons&) = delete;
  ~TTakenComparisons() {
    try {
      for (auto It = Taken.rbegin(); It != Taken.rend(); ++It)
        It->Parent->Children.insert(It->Parent->Children.begin() + static_cast<std::ptrdiff_t>(It->Position),
                                    std::move(It->Node));
    } catch (...) {
      // Inserting into a vector that held the node before only fails when
      // memory is gone; nothing better can be done in a destructor.
    }
  }

  // Takes Comparison out of Expression; one at the root leaves it empty.
  void Take(TVEVExpression& Expression, TVEVExprNode* Comparison) {
    if (Expression.Root() == Comparison) {
      EmptiedRoots.insert(&Expression);
      return;
    }
    TakeFrom(Expression.Root(), Comparison);
  }
  // True when nothing is left to evaluate.
  bool IsEmpty(const TVEVExpression& Expression) const {
    return EmptiedRoots.count(&Expression) != 0 || IsEmptyCondition(Expression.Root());
  }

 private:
  bool TakeFrom(TVEVExprNode* Parent, TVEVExprNode* Comparison) {
    if (!Parent || Parent->Operator != TExprOperator::opAnd) return false;
    for (size_t I = 0; I < Parent->Children.size(); ++I) {
      if (Parent->Children[I].get() == Comparison) {
        Taken.push_back({Parent, I, std::move(Parent->Children[I])});
        Parent->Children.erase(Parent->Children.begin() + static_cast<std::ptrdiff_t>(I));
        return true;
      }
      if (TakeFrom(Parent->Children[I].get(), Comparison)) return true;
    }
    return false;
  }

  struct TTaken {
    TVEVExprNode* Parent;
    size_t Position;
    std::unique_ptr<TVEVExprNode> Node;
  };
  std::vector<TTaken> Taken;
  std::set<const TVEVExpression*> EmptiedRoots;
};

// Whether anything of Node is left once Taken is out of it.
bool LeavesNothing(const TVEVExprNode* Node, const std::set<const TVEVExprNode*>& Taken) {
  if (!Node || Taken.count(Node)) return true;
  if (Node->Operator != TExprOperator::opAnd) return false;
  return std::all_of(Node->Children.begin(), Node->Children.end(),
                     [&](const auto& Child) { return LeavesNothing(Child.get(), Taken); });
}

// Points the cursor's row source at a record for as long as it lives.
class TRowPointer {
 public:
  TRowPointer(TVEVRecordRowSource& Row, uint8_t* Record) : Row(Row), Saved(Row.Record) { Row.Record = Record; }
  TRowPointer(const TRowPointer&) = delete;
  TRowPointer& operator=(const TRowPointer&) = delete;
  ~TRowPointer() { Row.Record = Saved; }

 private:
  TVEVRecordRowSource& Row;
  uint8_t* Saved;
};

}  // namespace

class TVEVRecordSearch {
 public:
  TVEVRecordSearch(TVEVTableData& Table, TVEVCursor& Cursor, TVEVSearchRequest& Request)
      : Table(Table),
        Cursor(Cursor),
        Request(Request),
        Session(Cursor.Session),
        Work(Table.RecordManager->RecordBufferSize, true) {}

  bool Run();

  // The cursor's own conditions on a record: range, filters, callback.
  bool CursorAccepts(const uint8_t* Record, const TVEVRecordID& RecordID);

 private:
  TVEVIndex& Index(int32_t IndexID) { return Table.IndexManager->GetIndex(IndexID); }
  const TVEVIndexDef& IndexDef(int32_t IndexID);
  int32_t ColumnCountOf(int32_t IndexID) { return static_cast<int32_t>(IndexDef(IndexID).Columns.size()); }
  TVEVBTreeRecordIndex* BTree(int32_t IndexID) { return dynamic_cast<TVEVBTreeRecordIndex*>(&Index(IndexID)); }
  int32_t RecordSize() const { return Table.RecordManager->RecordBufferSize; }

  // Gathering and simplifying.
  void Gather();
  void AddRangeBound(const TVEVRangeBound& Bound, uint8_t Type);
  void AddOwnedCondition(uint8_t Type, int32_t IndexID, TVEVMemBlock Key, int32_t Columns, bool Folded,
                         const TOffer* From);
  // The field of an index column, or -1 when the column cannot serve a comparison.
  int32_t ServingField(const TVEVIndexDef& Def, int32_t Column);
  bool CutShort(int32_t IndexID, int32_t Columns);
  // Whether the index can walk the condition's records. Keys cut short order
  // entries by their stored prefix first, which is not the order of the
  // values: a range bound over such a column cannot be walked (an equality
  // can, as the run of entries sharing the prefix, each checked again).
  bool CanPlan(const TVEVScanSearchCondition& Condition) {
    return Condition.ConditionType == Equal || !CutShort(Condition.IndexID, Condition.KeyColumnCount);
  }
  void OfferComparisons();
  void Widen();
  bool CombineByIndex();

  // The plan.
  void ChoosePlan();
  bool DirectChoice();
  double IndexPlanCost(const TVEVScanSearchCondition& First, const TVEVScanSearchCondition* Second);
  bool LeavesChecks(const std::set<const TVEVScanSearchCondition*>& Plan);
  void SettlePlan();
  bool PlanUses(const TVEVScanSearchCondition* Condition) const {
    return Condition && (Condition == PlanFirst || Condition == PlanSecond);
  }

  // Checking and walking.
  bool Satisfies(const uint8_t* Record, const TVEVRecordID& RecordID);
  // The conditions that are not answered by an index, on Record.
  bool ExpressionsHold(const uint8_t* Record);
  bool CheckIndexCondition(const TVEVScanSearchCondition& Condition, const uint8_t* Record);
  bool Accept(const TVEVRecordID& RecordID, const uint8_t* Record);
  bool ReadCandidate(const TVEVRecordID& RecordID, uint8_t* Record);
  bool ScanInOrder(int32_t IndexID);
  bool WalkPlanInOwnOrder();
  bool WalkPlanForNearest();
  // The bounds of the plan's walk in the search direction.
  void WalkBounds(const TVEVScanSearchCondition*& Starting, const TVEVScanSearchCondition*& Ending) const;
  // Order of two records in the cursor's order (key, then record ID, for an index).
  int32_t CursorOrder(const uint8_t* Left, const TVEVRecordID& LeftID, const uint8_t* Right,
                      const TVEVRecordID& RightID);
  // The route to a record's entry in the cursor's index; false when it has none.
  bool PathInCursorOrder(const TVEVRecordID& RecordID, const uint8_t* Record, TVEVKeyPath& Path);
  bool Found(const TVEVRecordID& RecordID, const uint8_t* Record);
  void FinishBitmap();

  TVEVTableData& Table;
  TVEVCursor& Cursor;
  TVEVSearchRequest& Request;
  TVEVBaseSession* Session;
  TVEVScanSearchConditionArray Conditions;
  std::vector<TOffer> Offers;
  const TVEVScanSearchCondition* PlanFirst = nullptr;
  const TVEVScanSearchCondition* PlanSecond = nullptr;
  // The plan's lower and upper bound (either may be absent; an equality is both).
  const TVEVScanSearchCondition* Lower = nullptr;
  const TVEVScanSearchCondition* Upper = nullptr;
  // The plan's bounds are checked again on every record (keys cut short).
  bool RecheckPlan = false;
  TTakenComparisons Taken;
  TVEVMemBlock Work;
  // Reads the current record as stored into Current, once; false when it is gone.
  bool ReadCurrent();
  // Whether Current leads to the current record's entry in the index (into
  // Path when given). The record as the cursor last saw it is tried first,
  // so that a move reads no record to learn where it starts; only when that
  // has no entry (the buffer was changed) is the record read.
  bool PlaceCurrent(int32_t IndexID, TVEVKeyPath* Path = nullptr);

  // The record the search starts after, when it starts from the current one:
  // as stored once ReadCurrent found it, else as the cursor last saw it.
  TVEVMemBlock Current;
  bool HaveCurrent = false;
  int8_t CurrentStored = -1;  // -1 not read yet, 0 gone, 1 read
};

bool TVEVRecordSearch::PlaceCurrent(int32_t IndexID, TVEVKeyPath* Path) {
  TVEVKeyPath Found;
  TVEVKeyPath& Into = Path ? *Path : Found;
  TVEVIndex& Walked = Index(IndexID);
  if (Walked.FindRecordPath(Session, Cursor.CurrentBookmark, Into, Current.Data())) return true;
  if (CurrentStored >= 0 || !ReadCurrent()) return false;
  return Walked.FindRecordPath(Session, Cursor.CurrentBookmark, Into, Current.Data());
}

bool TVEVRecordSearch::ReadCurrent() {
  if (CurrentStored < 0) {
    TVEVMemBlock Stored(RecordSize(), true);
    CurrentStored = Table.ReadRecord(Session, Cursor.CurrentBookmark, Stored.Data()) ? 1 : 0;
    if (CurrentStored) Current = std::move(Stored);
  }
  return CurrentStored == 1;
}

// Gathering.

const TVEVIndexDef& TVEVRecordSearch::IndexDef(int32_t IndexID) {
  const TVEVIndexDef* Def = Table.IndexManager->IndexDefs.FindByID(IndexID);
  if (!Def) throw EVEVException(20018, "Index not found");
  return *Def;
}

void TVEVRecordSearch::AddOwnedCondition(uint8_t Type, int32_t IndexID, TVEVMemBlock Key, int32_t Columns,
                                         bool Folded, const TOffer* From) {
  const int32_t Size = RecordSize();
  TVEVScanSearchCondition Condition(Type, IndexID, static_cast<uint8_t*>(Key.Release()), Size, Columns, false);
  Condition.Folded = Folded ? 1 : 0;
  if (From) {
    Condition.Lists.Expressions.push_back(From->Expression);
    Condition.Lists.Comparisons.push_back(From->Comparison);
  }
  Conditions.AddCopy(Condition);
}

void TVEVRecordSearch::AddRangeBound(const TVEVRangeBound& Bound, uint8_t Type) {
  const int32_t Columns = Bound.KeyColumnCount > 0 ? Bound.KeyColumnCount : ColumnCountOf(Cursor.CurrentIndexId);
  TVEVScanSearchCondition Condition(Type, Cursor.CurrentIndexId, Bound.Key.Data(), RecordSize(), Columns, true);
  Conditions.AddCopy(Condition);
}

void TVEVRecordSearch::Gather() {
  if (const TVEVScanSearchCondition* Key = Request.KeyCondition) {
    if (Cursor.CurrentIndexId == -1 || Key->IndexID == -1)
      throw EVEVException(20258,
                          "No active index is set for Key search. Set Table.IndexName to the index on search fields.");
    TVEVScanSearchCondition& Added = Conditions.AddCopy(*Key);
    if (Added.KeyColumnCount <= 0) Added.KeyColumnCount = ColumnCountOf(Added.IndexID);
  }
  if (Request.Extra) Conditions.AddEmpty(Request.Extra);
  if (Cursor.Filter) Conditions.AddEmpty(Cursor.Filter);
  if (Cursor.SecondFilter) Conditions.AddEmpty(Cursor.SecondFilter);
  if (Cursor.CurrentIndexId != -1) {
    if (Cursor.RangeStart.IsSet())
      AddRangeBound(Cursor.RangeStart, Cursor.RangeStart.Exclusive ? Greater : GreaterOrEqual);
    if (Cursor.RangeEnd.IsSet()) AddRangeBound(Cursor.RangeEnd, Cursor.RangeEnd.Exclusive ? Less : LessOrEqual);
    if (Cursor.DistinctColumnCount > 0 && Cursor.DistinctFrom.Data() && !Request.Bitmap && Request.FromCurrent) {
      const int32_t Columns = std::min(Cursor.DistinctColumnCount, ColumnCountOf(Cursor.CurrentIndexId));
      TVEVScanSearchCondition Past(Request.Forward ? Greater : Less, Cursor.CurrentIndexId,
                                   Cursor.DistinctFrom.Data(), RecordSize(), Columns, true);
      Conditions.AddCopy(Past);
    }
  }
}

int32_t TVEVRecordSearch::ServingField(const TVEVIndexDef& Def, int32_t Column) {
  if (Column >= static_cast<int32_t>(Def.Columns.size())) return -1;
  const TVEVIndexColumn& IndexColumn = Def.Columns[static_cast<size_t>(Column)];
  const TVEVFieldDefs& Fields = Table.FieldManager->FieldDefs;
  const int32_t FieldNo = Fields.IndexOfName(IndexColumn.FieldName);
  if (FieldNo < 0) return -1;
  // A case-insensitive text order is not the order the comparison tests.
  if (IndexColumn.CaseInsensitive && IsTextBaseType(Fields.Item(FieldNo).BaseDataType)) return -1;
  return FieldNo;
}

bool TVEVRecordSearch::CutShort(int32_t IndexID, int32_t Columns) {
  TVEVBTreeRecordIndex* Tree = BTree(IndexID);
  if (!Tree || !Tree->KeyRef) return true;
  const auto& KeyColumns = Tree->KeyRef->Columns;
  for (int32_t I = 0; I < Columns && I < static_cast<int32_t>(KeyColumns.size()); ++I)
    if (KeyColumns[static_cast<size_t>(I)].Truncation != 0) return true;
  return false;
}

void TVEVRecordSearch::OfferComparisons() {
  for (int32_t I = 0; I < Conditions.Count(); ++I)
    if (Conditions[I].IndexID == -1) CollectOffers(Conditions[I].Expression, Conditions[I].Expression->Root(), Offers);
  const TVEVIndexDefs& Defs = Table.IndexManager->IndexDefs;
  const TVEVFieldDefs& Fields = Table.FieldManager->FieldDefs;
  for (const TOffer& Offer : Offers) {
    for (int32_t D = 0; D < Defs.Count(); ++D) {
      const TVEVIndexDef& Def = Defs.GetItem(D);
      // Temporary indexes serve only the cursor that ordered itself by one.
      if (Def.Temporary && Def.ObjectID != Cursor.CurrentIndexId) continue;
      if (ServingField(Def, 0) != Offer.FieldNo) continue;
      TVEVMemBlock Key(RecordSize(), true);
      ClearRecordBuffer(Fields, Key.Data());
      if (!WriteExactValue(Fields.Item(Offer.FieldNo), Offer.FieldNo, *Offer.Constant, Key.Data())) break;
      const uint8_t Type = Def.Columns[0].Descending ? Mirrored(Offer.Type) : Offer.Type;
      AddOwnedCondition(Type, Def.ObjectID, std::move(Key), 1, true, Offer.NullsAgree ? &Offer : nullptr);
    }
  }
}

void TVEVRecordSearch::Widen() {
  if (Offers.empty()) return;
  const TVEVFieldDefs& Fields = Table.FieldManager->FieldDefs;
  const int32_t Count = Conditions.Count();
  for (int32_t I = 0; I < Count; ++I) {
    // Only equalities widen: "a = 1 and b > 2" bounds (a, b) from below only
    // together with "a = 1", which the equality keeps.
    TVEVScanSearchCondition& Condition = Conditions[I];
    if (Condition.IndexID == -1 || Condition.ConditionType != Equal || Condition.PartialKey) continue;
    const TVEVIndexDef& Def = IndexDef(Condition.IndexID);
    while (Condition.ConditionType == Equal && Condition.KeyColumnCount < static_cast<int32_t>(Def.Columns.size())) {
      const int32_t Column = Condition.KeyColumnCount;
      const int32_t FieldNo = ServingField(Def, Column);
      const TOffer* Chosen = nullptr;
      for (const TOffer& Offer : Offers)
        if (Offer.FieldNo == FieldNo && (!Chosen || (Offer.Type == Equal && Chosen->Type != Equal))) Chosen = &Offer;
      if (FieldNo < 0 || !Chosen) break;
      TVEVMemBlock Key(RecordSize(), true);
      std::memcpy(Key.Data(), Condition.KeyBuffer, static_cast<size_t>(RecordSize()));
      if (!WriteExactValue(Fields.Item(FieldNo), FieldNo, *Chosen->Constant, Key.Data())) break;
      if (Chosen->Type == Equal) {
        std::memcpy(Condition.KeyBuffer, Key.Data(), static_cast<size_t>(RecordSize()));
        ++Condition.KeyColumnCount;
        if (Chosen->NullsAgree) {
          Condition.Lists.Expressions.push_back(Chosen->Expression);
          Condition.Lists.Comparisons.push_back(Chosen->Comparison);
        }
        continue;
      }
      // A range on the next column: a bound of its own beside the equality,
      // which alone does not guarantee the comparison.
      const uint8_t Type = Def.Columns[static_cast<size_t>(Column)].Descending ? Mirrored(Chosen->Type) : Chosen->Type;
      AddOwnedCondition(Type, Condition.IndexID, std::move(Key), Column + 1, true, nullptr);
      break;
    }
  }
}

bool TVEVRecordSearch::CombineByIndex() {
  std::vector<int32_t> IndexOrder;
  for (int32_t I = 0; I < Conditions.Count(); ++I) {
    const int32_t ID = Conditions[I].IndexID;
    if (ID != -1 && std::find(IndexOrder.begin(), IndexOrder.end(), ID) == IndexOrder.end()) IndexOrder.push_back(ID);
  }
  auto Compare = [this](const TVEVScanSearchCondition& A, const TVEVScanSearchCondition& B, int32_t Columns) {
    return Index(A.IndexID).CompareRecordKeys(A.KeyBuffer, B.KeyBuffer, Columns);
  };
  TVEVScanSearchConditionArray Kept;
  for (int32_t ID : IndexOrder) {
    const int32_t First = Kept.Count();
    for (int32_t I = 0; I < Conditions.Count(); ++I)
      if (Conditions[I].IndexID == ID && !Kept.CombineIndexCondition(Conditions[I], Compare)) return false;
    // Duplicates: one of each stays, folded only when every copy was.
    for (int32_t A = First; A < Kept.Count(); ++A) {
      for (int32_t B = Kept.Count() - 1; B > A; --B) {
        if (Kept[A].ConditionType != Kept[B].ConditionType || Kept[A].KeyColumnCount != Kept[B].KeyColumnCount ||
            Compare(Kept[A], Kept[B], Kept[A].KeyColumnCount) != 0)
          continue;
        Kept[A].Folded = Kept[A].Folded && Kept[B].Folded;
        Kept.Delete(B);
      }
    }
  }
  for (int32_t I = 0; I < Conditions.Count(); ++I)
    if (Conditions[I].IndexID == -1) Kept.AddCopy(Conditions[I]);
  std::swap(Conditions, Kept);
  return true;
}

// The plan.

bool TVEVRecordSearch::DirectChoice() {
  const TVEVFieldDefs& Fields = Table.FieldManager->FieldDefs;
  int32_t IndexConditions = 0;
  for (int32_t I = 0; I < Conditions.Count(); ++I) {
    const TVEVScanSearchCondition& Condition = Conditions[I];
    if (Condition.IndexID == -1) continue;
    ++IndexConditions;
    if (!CanPlan(Condition)) continue;
    const TVEVIndexDef& Def = IndexDef(Condition.IndexID);
    if (Condition.ConditionType != Equal || Def.Columns.size() != 1) continue;
    const int32_t FieldNo = Fields.IndexOfName(Def.Columns[0].FieldName);
    if (Def.Unique || Def.Primary || (FieldNo >= 0 && IsAutoIncDataType(Fields.Item(FieldNo).DataType))) {
      PlanFirst = &Condition;
      return true;
    }
  }
  if (IndexConditions == 1) {
    for (int32_t I = 0; I < Conditions.Count(); ++I)
      if (Conditions[I].IndexID != -1 && Conditions[I].IndexID == Cursor.CurrentIndexId && CanPlan(Conditions[I])) {
        PlanFirst = &Conditions[I];
        return true;
      }
  }
  return false;
}

bool TVEVRecordSearch::LeavesChecks(const std::set<const TVEVScanSearchCondition*>& Plan) {
  if (Cursor.FilterCallback) return true;
  std::set<const TVEVExprNode*> Guaranteed;
  for (const TVEVScanSearchCondition* Condition : Plan) {
    if (CutShort(Condition->IndexID, Condition->KeyColumnCount)) return true;
    Guaranteed.insert(Condition->Lists.Comparisons.begin(), Condition->Lists.Comparisons.end());
  }
  for (int32_t I = 0; I < Conditions.Count(); ++I) {
    const TVEVScanSearchCondition& Condition = Conditions[I];
    if (Plan.count(&Condition)) continue;
    if (Condition.IndexID != -1 && !Condition.Folded) return true;
    if (Condition.IndexID == -1 && !LeavesNothing(Condition.Expression->Root(), Guaranteed)) return true;
  }
  return false;
}

double TVEVRecordSearch::IndexPlanCost(const TVEVScanSearchCondition& First, const TVEVScanSearchCondition* Second) {
  const int64_t Total = Table.RecordManager->RecordCount;
  TVEVIndex& Plan = Index(First.IndexID);
  const double Count = static_cast<double>(Plan.CountInRange(Session, First, Second ? *Second : First, Total));
  TVEVBTreeRecordIndex* Tree = BTree(First.IndexID);
  const double EntrySize = (Tree && Tree->KeyRef ? Tree->KeyRef->StoredKeySize : 0) + RecordIDSize;
  const double PageSize = Table.PageManager && Table.PageManager->PageDataSize ? Table.PageManager->PageDataSize : 4056;
  const double RecordBytes = Table.FieldManager->FieldDefs.StoredRecordSize();
  const bool OtherOrder = Cursor.CurrentIndexId != -1 && Cursor.CurrentIndexId != First.IndexID;
  std::set<const TVEVScanSearchCondition*> Pair{&First};
  if (Second) Pair.insert(Second);
  double Cost = Count * EntrySize / PageSize;
  if (OtherOrder || LeavesChecks(Pair)) Cost += Count * RecordBytes / PageSize;
  if (OtherOrder) Cost += Count * EntrySize / PageSize;
  return Cost;
}

void TVEVRecordSearch::ChoosePlan() {
  if (DirectChoice()) return;
  const int64_t Total = Table.RecordManager->RecordCount;
  double Best = static_cast<double>(Total);
  for (int32_t I = 0; I < Conditions.Count(); ++I) {
    const TVEVScanSearchCondition& Condition = Conditions[I];
    if (Condition.IndexID == -1) continue;
    const TVEVScanSearchCondition* Next = I + 1 < Conditions.Count() ? &Conditions[I + 1] : nullptr;
    // A bound pair: one from below and one from above (an equality is both).
    TVEVIndex& Plan = Index(Condition.IndexID);
    const bool Pair = Next && Next->IndexID == Condition.IndexID && CanPlan(*Next) &&
                      Plan.ConditionDirection(Condition.ConditionType) != Plan.ConditionDirection(Next->ConditionType);
    if (!CanPlan(Condition)) continue;
    const double Cost = IndexPlanCost(Condition, Pair ? Next : nullptr);
    if (Cost < Best) {
      Best = Cost;
      PlanFirst = &Condition;
      PlanSecond = Pair ? Next : nullptr;
    }
    if (Pair) ++I;
  }
  if (!PlanFirst) return;
  // Against the plan: reading the records ahead in natural order (for a
  // cursor in index order, record by record).
  int64_t Ahead = Total;
  if (Request.FromCurrent && !Request.Bitmap) {
    const int64_t Position = Table.RecordManager->GetApproxRecordNo(Session, Cursor.CurrentBookmark);
    if (Position > 0) Ahead = Request.Forward ? Total - Position : Position;
  }
  const double PageSize = Table.PageManager && Table.PageManager->PageDataSize ? Table.PageManager->PageDataSize : 4056;
  const bool NaturalWalk = Cursor.CurrentIndexId == -1 || Request.Bitmap;
  const double Natural = NaturalWalk
                             ? static_cast<double>(Ahead) * Table.FieldManager->FieldDefs.StoredRecordSize() / PageSize
                             : static_cast<double>(Ahead);
  if (Natural < Best) PlanFirst = PlanSecond = nullptr;
}

void TVEVRecordSearch::SettlePlan() {
  if (PlanFirst) {
    // A range bound takes its side; an equality bounds every side left open.
    TVEVIndex& Plan = Index(PlanFirst->IndexID);
    for (const TVEVScanSearchCondition* Bound : {PlanFirst, PlanSecond}) {
      if (!Bound) continue;
      const int32_t Direction = Plan.ConditionDirection(Bound->ConditionType);
      if (Direction < 0) Lower = Bound;
      if (Direction > 0) Upper = Bound;
    }
    for (const TVEVScanSearchCondition* Bound : {PlanFirst, PlanSecond}) {
      if (!Bound || Plan.ConditionDirection(Bound->ConditionType) != 0) continue;
      if (!Lower) Lower = Bound;
      if (!Upper) Upper = Bound;
    }
    RecheckPlan = CutShort(PlanFirst->IndexID, PlanFirst->KeyColumnCount) ||
                  (PlanSecond && CutShort(PlanSecond->IndexID, PlanSecond->KeyColumnCount));
  }
  // Folded conditions the plan does not use are only copies of what their
  // expressions check.
  for (int32_t I = Conditions.Count() - 1; I >= 0; --I)
    if (Conditions[I].IndexID != -1 && Conditions[I].Folded && !PlanUses(&Conditions[I])) Conditions.Delete(I);
  if (RecheckPlan) return;
  for (const TVEVScanSearchCondition* Bound : {PlanFirst, PlanSecond}) {
    if (!Bound) continue;
    for (size_t I = 0; I < Bound->Lists.Comparisons.size(); ++I)
      Taken.Take(*Bound->Lists.Expressions[I], Bound->Lists.Comparisons[I]);
  }
}

// Checking a record.

bool TVEVRecordSearch::CheckIndexCondition(const TVEVScanSearchCondition& Condition, const uint8_t* Record) {
  TVEVBTreeRecordIndex* Tree = BTree(Condition.IndexID);
  if (!Tree || !Tree->KeyRef || !Condition.KeyBuffer) throw EVEVException(30802, "Nil pointer occured");
  TVEVRecordKeyRef& KeyRef = *Tree->KeyRef;
  if (!Condition.PartialKey)
    return Holds(Condition.ConditionType, KeyRef.CompareRecords(Record, Condition.KeyBuffer, Condition.KeyColumnCount));
  // A partial bound compares its text columns over the bound's length only.
  for (TVEVKeyColumn& Column : KeyRef.Columns) {
    if (!IsTextBaseType(Column.BaseType) || IsFieldNull(Condition.KeyBuffer, Column.FieldNo)) continue;
    const uint8_t* Value = Condition.KeyBuffer + Column.FieldOffset;
    Column.CompareLength = IsWideTextBaseType(Column.BaseType)
                               ? static_cast<int32_t>(WideTextOf(Value, Column.FullSize - 1).size())
                               : static_cast<int32_t>(AnsiTextOf(Value, Column.FullSize - 1).size());
  }
  int32_t Relation = 0;
  try {
    Relation = KeyRef.CompareRecords(Record, Condition.KeyBuffer, Condition.KeyColumnCount);
  } catch (...) {
    for (TVEVKeyColumn& Column : KeyRef.Columns) Column.CompareLength = -1;
    throw;
  }
  for (TVEVKeyColumn& Column : KeyRef.Columns) Column.CompareLength = -1;
  return Holds(Condition.ConditionType, Relation);
}

bool TVEVRecordSearch::Satisfies(const uint8_t* Record, const TVEVRecordID& RecordID) {
  for (int32_t I = 0; I < Conditions.Count(); ++I) {
    const TVEVScanSearchCondition& Condition = Conditions[I];
    if (Condition.IndexID == -1 || (PlanUses(&Condition) && !RecheckPlan)) continue;
    if (!CheckIndexCondition(Condition, Record)) return false;
  }
  if (!ExpressionsHold(Record)) return false;
  if (!Cursor.FilterCallback) return true;
  // The callback gets a record of its own, released (with its BLOB data) afterwards.
  TVEVMemBlock Copy(RecordSize(), true);
  std::memcpy(Copy.Data(), Record, static_cast<size_t>(RecordSize()));
  bool Accepted = false;
  try {
    Accepted = Cursor.FilterCallback(Cursor, Copy.Data(), RecordID);
  } catch (...) {
    Table.ReleaseRecord(Copy.Data());
    throw;
  }
  Table.ReleaseRecord(Copy.Data());
  return Accepted;
}

bool TVEVRecordSearch::ExpressionsHold(const uint8_t* Record) {
  uint8_t* Row = const_cast<uint8_t*>(Record);
  TRowPointer Pointer(Cursor.FilterRow, Row);
  bool Holds = true;
  // A BLOB column that a condition reads is loaded into a cache entry on the
  // record; the scan buffer is overwritten by the next record, so the entries
  // go now or they stay until the table closes.
  try {
    for (int32_t I = 0; I < Conditions.Count() && Holds; ++I) {
      TVEVExpression* Expression = Conditions[I].Expression;
      if (Conditions[I].IndexID != -1 || !Expression || Taken.IsEmpty(*Expression)) continue;
      Holds = Expression->IsTrue();
    }
  } catch (...) {
    Table.FreeRecordBlobs(Row);
    throw;
  }
  Table.FreeRecordBlobs(Row);
  return Holds;
}

bool TVEVRecordSearch::CursorAccepts(const uint8_t* Record, const TVEVRecordID& RecordID) {
  if (Cursor.CurrentIndexId != -1) {
    if (Cursor.RangeStart.IsSet())
      AddRangeBound(Cursor.RangeStart, Cursor.RangeStart.Exclusive ? Greater : GreaterOrEqual);
    if (Cursor.RangeEnd.IsSet()) AddRangeBound(Cursor.RangeEnd, Cursor.RangeEnd.Exclusive ? Less : LessOrEqual);
  }
  if (Cursor.Filter) Conditions.AddEmpty(Cursor.Filter);
  if (Cursor.SecondFilter) Conditions.AddEmpty(Cursor.SecondFilter);
  return Satisfies(Record, RecordID);
}

// Walking.

bool TVEVRecordSearch::ReadCandidate(const TVEVRecordID& RecordID, uint8_t* Record) {
  return Table.ReadRecord(Session, RecordID, Record);
}

bool TVEVRecordSearch::Found(const TVEVRecordID& RecordID, const uint8_t* Record) {
  Request.FoundID = RecordID;
  if (Request.Record && Request.Record != Record)
    std::memcpy(Request.Record, Record, static_cast<size_t>(RecordSize()));
  return true;
}

// Takes a record that satisfies the search: the answer, or one more bit.
bool TVEVRecordSearch::Accept(const TVEVRecordID& RecordID, const uint8_t* Record) {
  if (!Request.Bitmap) return Found(RecordID, Record);
  Request.Bitmap->SetRecordBit(RecordID, true);
  return false;
}

bool TVEVRecordSearch::ScanInOrder(int32_t IndexID) {
  TVEVNavigationRequest Step;
  Step.IndexID = IndexID;
  Step.RecordBuffer = Work.Data();
  Step.GetRecordMode = Request.Forward ? grmNext : grmPrior;
  if (HaveCurrent) {
    Step.RecordID = Cursor.CurrentBookmark;
    // A current record that is gone is passed by its key.
    std::memcpy(Work.Data(), Current.Data(), static_cast<size_t>(RecordSize()));
  } else {
    Step.BeforeFirst = Request.Forward ? 1 : 0;
    Step.AfterLast = Request.Forward ? 0 : 1;
  }
  TVEVIndexPositionCache* Cache = IndexID == -1 ? nullptr : &Cursor.IndexPositionCache;
  for (;;) {
    Table.StepInOrder(Session, Step, Cache);
    if (Step.ResultCode != grOk) return false;
    if (Satisfies(Work.Data(), Step.RecordID) && Accept(Step.RecordID, Work.Data())) return true;
  }
}

void TVEVRecordSearch::WalkBounds(const TVEVScanSearchCondition*& Starting,
                                  const TVEVScanSearchCondition*& Ending) const {
  Starting = Request.Forward ? Lower : Upper;
  Ending = Request.Forward ? Upper : Lower;
}

bool TVEVRecordSearch::WalkPlanInOwnOrder() {
  TVEVIndex& Plan = Index(PlanFirst->IndexID);
  const TVEVScanSearchCondition *Starting = nullptr, *Ending = nullptr;
  WalkBounds(Starting, Ending);
  std::unique_ptr<TVEVIndexSearchState> State = Plan.CreateSearchState();
  TVEVRecordID RecordID;
  // From the current record: the entry after its own, or the range's first
  // when it lies before the range. A record that is gone has no entry: the
  // walk then starts at the range and passes what is not beyond its key.
  const bool FromOwnEntry = HaveCurrent && PlaceCurrent(PlanFirst->IndexID);
  if (FromOwnEntry) {
    RecordID = Cursor.CurrentBookmark;
    // Stepping on from an entry, the walk is only bounded at its end: the
    // plan's bounds are checked on each record as well.
    RecheckPlan = true;
  }
  bool Entry = Plan.FindNextMatch(Session, !FromOwnEntry, State.get(), RecordID,
                                  FromOwnEntry ? Current.Data() : nullptr, Ending, Starting, Request.Forward);
  const int32_t Direction = Request.Forward ? 1 : -1;
  for (; Entry; Entry = Plan.FindNextMatch(Session, false, State.get(), RecordID, nullptr, Ending, Starting,
                                            Request.Forward)) {
    if (!ReadCandidate(RecordID, Work.Data())) continue;
    if (HaveCurrent && !FromOwnEntry &&
        CursorOrder(Work.Data(), RecordID, Current.Data(), Cursor.CurrentBookmark) * Direction <= 0)
      continue;
    if (Satisfies(Work.Data(), RecordID) && Accept(RecordID, Work.Data())) return true;
  }
  return false;
}

int32_t TVEVRecordSearch::CursorOrder(const uint8_t* Left, const TVEVRecordID& LeftID, const uint8_t* Right,
                                      const TVEVRecordID& RightID) {
  if (Cursor.CurrentIndexId != -1) {
    const int32_t Keys = Index(Cursor.CurrentIndexId)
                             .CompareRecordKeys(Left, Right, ColumnCountOf(Cursor.CurrentIndexId));
    if (Keys != 0) return Keys;
  }
  return Table.RecordManager->CompareRecordIDs(LeftID, RightID);
}

bool TVEVRecordSearch::PathInCursorOrder(const TVEVRecordID& RecordID, const uint8_t* Record, TVEVKeyPath& Path) {
  return Index(Cursor.CurrentIndexId).FindRecordPath(Session, RecordID, Path, Record);
}

// The plan's index is not the cursor's order: every entry in the range is a
// candidate, and the one nearest the start in the cursor's order wins.
bool TVEVRecordSearch::WalkPlanForNearest() {
  TVEVIndex& Plan = Index(PlanFirst->IndexID);
  const TVEVScanSearchCondition *Starting = nullptr, *Ending = nullptr;
  WalkBounds(Starting, Ending);
  const bool Natural = Cursor.CurrentIndexId == -1;
  const int32_t Direction = Request.Forward ? 1 : -1;
  // Equal keys of a one-column index follow each other in record ID order,
  // which is natural order: the first record that qualifies is the nearest.
  const bool RunInNaturalOrder = Natural && Upper == Lower && PlanFirst->ConditionType == Equal &&
                                 !PlanFirst->PartialKey && ColumnCountOf(PlanFirst->IndexID) == 1;
  std::unique_ptr<TVEVIndexSearchState> State = Plan.CreateSearchState();
  TVEVRecordID RecordID;
  bool Restart = true;
  if (RunInNaturalOrder && HaveCurrent && Request.Forward && PlaceCurrent(PlanFirst->IndexID)) {
    RecordID = Cursor.CurrentBookmark;
    Restart = false;
  }

  TVEVMemBlock Best(RecordSize(), true);
  TVEVRecordID BestID;
  bool HaveBest = false;
  // In another index's order, nearness is the position of the entries in
  // that index (its order is not always that of the values, see CanPlan).
  TVEVKeyPath CurrentPath, CandidatePath, BestPath;
  const bool CurrentPlaced = !Natural && HaveCurrent && PlaceCurrent(Cursor.CurrentIndexId, &CurrentPath);
  TVEVIndex* CursorIndex = Natural ? nullptr : &Index(Cursor.CurrentIndexId);
  TVEVBaseRecordManager& Records = *Table.RecordManager;
  for (bool Entry = Plan.FindNextMatch(Session, Restart, State.get(), RecordID, Restart ? nullptr : Current.Data(),
                                       Ending, Starting, Request.Forward);
       Entry;
       Entry = Plan.FindNextMatch(Session, false, State.get(), RecordID, nullptr, Ending, Starting, Request.Forward)) {
    // In natural order the record ID alone tells whether a candidate could
    // be nearer than what is known; only such candidates are read.
    if (Natural && !Request.Bitmap) {
      if (HaveCurrent && Records.CompareRecordIDs(RecordID, Cursor.CurrentBookmark) * Direction <= 0) continue;
      if (HaveBest && Records.CompareRecordIDs(RecordID, BestID) * Direction >= 0) continue;
    }
    if (!ReadCandidate(RecordID, Work.Data())) continue;
    if (!Request.Bitmap && !Natural) {
      if (!PathInCursorOrder(RecordID, Work.Data(), CandidatePath))
        throw EVEVException(10386, "Cannot find record position in index %d, RecordID = %d %d",
                            {Cursor.CurrentIndexId, RecordID.PageNo, static_cast<int32_t>(RecordID.SlotNo)});
      if (CurrentPlaced && CursorIndex->CompareKeyPaths(&CandidatePath, &CurrentPath) * Direction <= 0) continue;
      if (HaveCurrent && !CurrentPlaced &&
          CursorOrder(Work.Data(), RecordID, Current.Data(), Cursor.CurrentBookmark) * Direction <= 0)
        continue;
      if (HaveBest && CursorIndex->CompareKeyPaths(&CandidatePath, &BestPath) * Direction >= 0) continue;
    }
    if (!Satisfies(Work.Data(), RecordID)) continue;
    if (Request.Bitmap) {
      Accept(RecordID, Work.Data());
      continue;
    }
    std::memcpy(Best.Data(), Work.Data(), static_cast<size_t>(RecordSize()));
    BestID = RecordID;
    BestPath = CandidatePath;
    HaveBest = true;
    if (RunInNaturalOrder) break;
  }
  return HaveBest && Found(BestID, Best.Data());
}

void TVEVRecordSearch::FinishBitmap() {
  TVEVRecordBitmap& Bitmap = *Request.Bitmap;
  if (Cursor.DistinctColumnCount > 0 && Cursor.CurrentIndexId != -1)
    Index(Cursor.CurrentIndexId).RemoveDuplicateKeys(Session, Bitmap, Cursor.DistinctColumnCount);
  Bitmap.IndexPositions = 0;
  Bitmap.Active = 1;
  Bitmap.MarkInStep();
}

bool TVEVRecordSearch::Run() {
  if (Request.FromCurrent && !Request.Bitmap && !Cursor.AtBOF && !Cursor.AtEOF) {
    HaveCurrent = true;
    Current = TVEVMemBlock(RecordSize(), true);
    if (Cursor.CurrentRecord) std::memcpy(Current.Data(), Cursor.CurrentRecord, static_cast<size_t>(RecordSize()));
  }
  if (Request.Bitmap) Request.Bitmap->SizeToPositionCount(Session);
  Gather();
  OfferComparisons();
  Widen();
  bool Any = CombineByIndex();
  if (Any) {
    ChoosePlan();
    SettlePlan();
    if (Request.Bitmap) {
      // A bitmap does not depend on the order it is filled in.
      if (PlanFirst)
        WalkPlanForNearest();
      else
        ScanInOrder(-1);
    } else if (!PlanFirst) {
      Any = ScanInOrder(Cursor.CurrentIndexId);
    } else if (PlanFirst->IndexID == Cursor.CurrentIndexId) {
      Any = WalkPlanInOwnOrder();
    } else {
      Any = WalkPlanForNearest();
    }
  }
  if (!Request.Bitmap) return Any;
  FinishBitmap();
  return Request.Bitmap->CountSetBits() > 0;
}

bool RecordSatisfiesCursor(TVEVTableData& Table, TVEVCursor& Cursor, const uint8_t* Record,
                           const TVEVRecordID& RecordID) {
  TVEVSearchRequest Request;
  return TVEVRecordSearch(Table, Cursor, Request).CursorAccepts(Record, RecordID);
}

bool TVEVTableData::FindMatchingRecord(TVEVCursor* Cursor, TVEVSearchRequest& Request) {
  auto Guard = LockDatabase();
  if (!Cursor || !RecordManager || !IndexManager || !FieldManager) throw EVEVException(30803, "Nil pointer occured");
  return TVEVRecordSearch(*this, *Cursor, Request).Run();
}

}  // namespace vev
