#include "engine/sql/ao_ordered_input.h"

#include "engine/sql/ao_table.h"

namespace vev {

TVEVAOOrderedInput::TVEVAOOrderedInput(TVEVAOContext& Context, TVEVAO& Input, std::vector<int32_t> Keys)
    : Input(Input) {
  if (Keys.empty())
    for (int32_t i = 0; i < Input.ColumnCount(); ++i) Keys.push_back(i);
  // A table with an index that serves the keys is read through it; any other
  // input is copied and sorted, which is faster than building a temporary index.
  if (auto* Leaf = dynamic_cast<TVEVAOTable*>(&Input); Leaf && !Leaf->HasRowLimit() && Leaf->HasIndexFor(Keys)) {
    Leaf->SetOrder(Keys);
    return;
  }
  Table = std::make_unique<TVEVAOResultTable>(Context, Input.Columns());
  Table->PrepareOrder(Keys);
  for (bool Found = Input.First(); Found; Found = Input.Next()) Table->Append(Input);
  Table->Order(Keys);
}

bool TVEVAOOrderedInput::First() {
  AtEnd = !(Table ? Table->First() : Input.First());
  return !AtEnd;
}

bool TVEVAOOrderedInput::Next() {
  if (AtEnd) return false;
  AtEnd = !(Table ? Table->Next() : Input.Next());
  return !AtEnd;
}

}  // namespace vev
