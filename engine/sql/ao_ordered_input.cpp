/*
 * Returns an operator's rows in ascending key order. A table with an index that serves the keys is
 * only told to read through it; any other input is copied once, in the constructor, into a sorted
 * result table. Row, First and Next then read from whichever of the two is in use, and a copied
 * row maps its columns through CopiedAs.
 */
#include "engine/sql/ao_ordered_input.h"

#include "engine/sql/ao_table.h"

namespace vev {

TVEVAOOrderedInput::TVEVAOOrderedInput(TVEVAOContext& Context, TVEVAO& Input, std::vector<int32_t> Keys,
                                       std::vector<int32_t> Needed)
    : Input(Input) {
  if (Keys.empty())
    for (int32_t i = 0; i < Input.ColumnCount(); ++i) Keys.push_back(i);
  // A table with an index that serves the keys is read through it; any other
  // input is copied and sorted, which is faster than building a temporary index.
  if (auto* Leaf = dynamic_cast<TVEVAOTable*>(&Input); Leaf && !Leaf->HasRowLimit() && Leaf->HasIndexFor(Keys)) {
    Leaf->SetOrder(Keys);
    return;
  }
  if (Needed.empty())
    for (int32_t i = 0; i < Input.ColumnCount(); ++i) Needed.push_back(i);
  // Example: with five input columns, Needed {3, 1} and Keys {1, 4} become {3, 1, 1, 4}. The loop
  // below skips the duplicate, so Copied is {3, 1, 4} and TableKeys is {1, 2}.
  Needed.insert(Needed.end(), Keys.begin(), Keys.end());
  CopiedAs.assign(static_cast<size_t>(Input.ColumnCount()), -1);
  std::vector<int32_t> Copied;
  std::vector<TVEVAOColumn> Columns;
  for (int32_t Column : Needed) {
    Input.CheckFieldNo(Column);
    if (CopiedAs[static_cast<size_t>(Column)] >= 0) continue;
    CopiedAs[static_cast<size_t>(Column)] = static_cast<int32_t>(Copied.size());
    Copied.push_back(Column);
    Columns.push_back(Input.Columns()[static_cast<size_t>(Column)]);
  }
  std::vector<int32_t> TableKeys;
  for (int32_t Key : Keys) TableKeys.push_back(CopiedAs[static_cast<size_t>(Key)]);
  Table = std::make_unique<TVEVAOResultTable>(Context, Columns);
  // Prepared before the rows are appended, so that their sort keys are built as they arrive.
  Table->PrepareOrder(TableKeys);
  for (bool Found = Input.First(); Found; Found = Input.Next()) Table->Append(Input, Copied);
  Table->Order(TableKeys);
}

void TVEVAOOrderedInput::GetColumnValue(int32_t Column, TVEVVariant& Value) {
  if (!Table) {
    Input.GetColumnValue(Column, Value);
    return;
  }
  Input.CheckFieldNo(Column);
  const int32_t Copy = CopiedAs[static_cast<size_t>(Column)];
  // A column left out of the copy reads as a null of the input's type for that column.
  if (Copy < 0)
    Value.Clear(Input.ColumnType(Column));
  else
    Table->Row().GetColumnValue(Copy, Value);
}

bool TVEVAOOrderedInput::First() {
  AtEnd = !(Table ? Table->First() : Input.First());
  return !AtEnd;
}

bool TVEVAOOrderedInput::Next() {
  // Once at the end, Next keeps returning false without reading the input again.
  if (AtEnd) return false;
  AtEnd = !(Table ? Table->Next() : Input.Next());
  return !AtEnd;
}

}  // namespace vev
