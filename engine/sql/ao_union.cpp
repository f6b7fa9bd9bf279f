/*
 * Combines two inputs by UNION, EXCEPT or INTERSECT, over columns paired by position or by name.
 * UNION ALL streams the left input and then the right. Every other kind fills one sorted result
 * table per side and walks the two together, counting each run of equal rows on both sides and
 * returning the run's row as many times as the kind asks. Runs are matched by sort keys when both
 * tables have them, else by column values. Output columns take the left side's definitions, and
 * streamed right values are converted to them.
 */
#include "engine/sql/ao_union.h"

#include <algorithm>

#include "engine/base/vev_exception.h"
#include "engine/sql/ao_errors.h"
#include "engine/value/value_compare.h"

namespace vev {

TVEVAOUnion::TVEVAOUnion(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Left, std::unique_ptr<TVEVAO> Right,
                         int32_t Kind, bool All, bool Corresponding, std::vector<std::string> CorrespondingBy)
    : TVEVAO(Context),
      Left(std::move(Left)),
      Right(std::move(Right)),
      Kind(Kind),
      All(All),
      Corresponding(Corresponding),
      CorrespondingBy(std::move(CorrespondingBy)) {
  if (Kind != utUnion && Kind != utExcept && Kind != utIntersect)
    throw EVEVException(AOError::InvalidUnionType, "Invalid union type = %d", {Kind});
}

TVEVAOUnion::~TVEVAOUnion() = default;

void TVEVAOUnion::ResolveColumns() {
  LeftColumns.clear();
  RightColumns.clear();
  if (!Corresponding) {
    // By position, the two lists must be equally long, and column i pairs with column i.
    if (Left->ColumnCount() != Right->ColumnCount())
      throw EVEVException(AOError::UnionColumnCount, "Error - different list lengths. L1 = %d, L2 = %d",
                          {Left->ColumnCount(), Right->ColumnCount()});
    for (int32_t i = 0; i < Left->ColumnCount(); ++i) {
      LeftColumns.push_back(i);
      RightColumns.push_back(i);
    }
    return;
  }
  // An empty CORRESPONDING BY takes the left side's names that the right side also has, in left
  // order, and keeps them for later opens.
  if (CorrespondingBy.empty()) {
    for (const TVEVAOColumn& Column : Left->Columns())
      if (Right->FindField(Column.Name) >= 0) CorrespondingBy.push_back(Column.Name);
  }
  for (const std::string& Name : CorrespondingBy) {
    LeftColumns.push_back(Left->FieldByName(Name));
    RightColumns.push_back(Right->FieldByName(Name));
  }
  if (LeftColumns.empty()) throw EVEVException(AOError::FieldNotFound, "Cannot find field %s", {std::string()});
}

void TVEVAOUnion::DoOpen() {
  Left->Open();
  Right->Open();
  ResolveColumns();
  OutputColumns.clear();
  for (size_t i = 0; i < LeftColumns.size(); ++i) {
    TVEVAOColumn Column = Left->Columns()[static_cast<size_t>(LeftColumns[i])];
    Column.SourceColumnNo = LeftColumns[i];
    const TVEVAOColumn& Other = Right->Columns()[static_cast<size_t>(RightColumns[i])];
    // Texts keep room for the longer side.
    if (IsTextBaseType(Column.BaseType) && IsTextBaseType(Other.BaseType)) Column.Size = std::max(Column.Size, Other.Size);
    OutputColumns.push_back(std::move(Column));
  }
  // UNION ALL needs no matching, so it streams, and Materialise runs only for the other kinds.
  if (!(Kind == utUnion && All)) Materialise();
}

void TVEVAOUnion::Materialise() {
  std::vector<int32_t> Keys;
  for (int32_t i = 0; i < ColumnCount(); ++i) Keys.push_back(i);
  LeftTable = std::make_unique<TVEVAOResultTable>(Context, OutputColumns);
  // Both tables sort on every column, ascending. Without ALL, each side drops its own repeats
  // where keys can be made, and the merge collapses the rest.
  LeftTable->PrepareOrder(Keys, {}, {}, !All);
  for (bool Found = Left->First(); Found; Found = Left->Next()) LeftTable->Append(*Left, LeftColumns);
  RightTable = std::make_unique<TVEVAOResultTable>(Context, OutputColumns);
  RightTable->PrepareOrder(Keys, {}, {}, !All);
  for (bool Found = Right->First(); Found; Found = Right->Next()) RightTable->Append(*Right, RightColumns);
  // Order comes only after both sides are filled, because PrepareOrder's keys are made during
  // Append.
  LeftTable->Order(Keys);
  RightTable->Order(Keys);
}

void TVEVAOUnion::DoClose() {
  LeftTable.reset();
  RightTable.reset();
  Left->Close();
  Right->Close();
}

bool TVEVAOUnion::DoFirst() {
  if (!LeftTable) return StreamStep(true);
  LeftEof = !LeftTable->First();
  RightEof = !RightTable->First();
  // Copies left over from an earlier pass are cleared so that a restart does not repeat a row.
  Copies = 0;
  return MergeStep();
}

bool TVEVAOUnion::DoNext() { return LeftTable ? MergeStep() : StreamStep(false); }

bool TVEVAOUnion::StreamStep(bool Restart) {
  if (Restart) {
    OnRight = false;
    // An empty left side falls through to the right side at once.
    if (Left->First()) return true;
  } else if (!OnRight) {
    if (Left->Next()) return true;
  } else {
    return Right->Next();
  }
  OnRight = true;
  return Right->First();
}

int32_t TVEVAOUnion::CompareWithCurrent(TVEVRowSource& Row) {
  for (int32_t i = 0; i < ColumnCount(); ++i) {
    const std::string& Name = OutputColumns[static_cast<size_t>(i)].Name;
    const int32_t Result =
        FoldNullResult(CompareForOperator(Reader.Read(Row, i), Current[i], AOError::UnionCompare, Name, Name));
    if (Result != cmpEqual) return Result;
  }
  return cmpEqual;
}

int64_t TVEVAOUnion::CopiesOf(int64_t LeftRun, int64_t RightRun) const {
  switch (Kind) {
    // Example: EXCEPT ALL with runs of 3 left and 1 right gives 2, and INTERSECT ALL gives min(3,
    // 1) = 1. Without ALL, the bool gives 1 or 0.
    case utExcept: return All ? std::max<int64_t>(LeftRun - RightRun, 0) : (LeftRun > 0 && RightRun == 0);
    case utIntersect: return All ? std::min(LeftRun, RightRun) : (LeftRun > 0 && RightRun > 0);
    default: return All ? LeftRun + RightRun : 1;
  }
}

bool TVEVAOUnion::KeyMergeStep() {
  for (;;) {
    if (Copies > 0) {
      --Copies;
      return true;
    }
    if (LeftEof && RightEof) return false;
    // Keys compare as byte strings in the table's order, so the smaller key starts the run, and
    // ties take the left side.
    const bool FromLeft = !LeftEof && (RightEof || LeftTable->CurrentKey() <= RightTable->CurrentKey());
    // RunKey holds a copy because CurrentKey changes once the table moves on.
    RunKey.assign(FromLeft ? LeftTable->CurrentKey() : RightTable->CurrentKey());
    int64_t LeftRun = 0, RightRun = 0;
    // The run's row is copied before its side advances, since Next leaves that row.
    if (FromLeft) Current.CopyFrom(LeftTable->Row());
    while (!LeftEof && LeftTable->CurrentKey() == RunKey) {
      ++LeftRun;
      LeftEof = !LeftTable->Next();
    }
    if (!FromLeft) Current.CopyFrom(RightTable->Row());
    while (!RightEof && RightTable->CurrentKey() == RunKey) {
      ++RightRun;
      RightEof = !RightTable->Next();
    }
    Copies = CopiesOf(LeftRun, RightRun);
  }
}

bool TVEVAOUnion::MergeStep() {
  if (LeftTable->HasKeys() && RightTable->HasKeys()) return KeyMergeStep();
  for (;;) {
    if (Copies > 0) {
      --Copies;
      return true;
    }
    if (LeftEof && RightEof) return false;
    // The smaller of the two current rows starts the next run.
    bool FromLeft = !LeftEof;
    if (!LeftEof && !RightEof) {
      // Current briefly holds the right row so the left row can be compared with it. A left row
      // that is not greater starts the run.
      Current.CopyFrom(RightTable->Row());
      FromLeft = CompareWithCurrent(LeftTable->Row()) != cmpGreater;
    }
    Current.CopyFrom(FromLeft ? LeftTable->Row() : RightTable->Row());
    int64_t LeftRun = 0, RightRun = 0;
    while (!LeftEof && CompareWithCurrent(LeftTable->Row()) == cmpEqual) {
      ++LeftRun;
      LeftEof = !LeftTable->Next();
    }
    while (!RightEof && CompareWithCurrent(RightTable->Row()) == cmpEqual) {
      ++RightRun;
      RightEof = !RightTable->Next();
    }
    Copies = CopiesOf(LeftRun, RightRun);
  }
}

void TVEVAOUnion::GetColumnValue(int32_t Column, TVEVVariant& Value) {
  CheckFieldNo(Column);
  if (LeftTable) {
    // Merged output always comes from Current, the present run's row, whichever side supplied it.
    Value.Assign(Current[Column], false);
    return;
  }
  if (!OnRight) {
    Left->GetColumnValue(LeftColumns[static_cast<size_t>(Column)], Value);
    return;
  }
  Right->GetColumnValue(RightColumns[static_cast<size_t>(Column)], Value);
  const TBaseDataType Type = OutputColumns[static_cast<size_t>(Column)].BaseType;
  // A right value whose base type differs from the output column's is converted through the
  // Converted member.
  if (Value.IsNull() || Value.BaseType() == Type) return;
  Converted.Assign(Value, true);
  Converted.ConvertTo(Type);
  Value.Assign(Converted, false);
}

}  // namespace vev
