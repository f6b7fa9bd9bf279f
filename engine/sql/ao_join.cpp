/*
 * Joins two operators' rows. At open, the column pairs, USING names or shared names are turned
 * into column numbers. After that, each First or Next call runs one of two state machines. With
 * key pairs and a kind other than Cross, both inputs are read ascending through ordered inputs and
 * merged; otherwise a nested loop rereads the right input for each left row. Either machine stops
 * at each output row, records in ShownLeft, ShownRight and ShownRun what GetColumnValue returns,
 * and leaves the advance past that row to the next call through PendingLeft and PendingRight.
 */
#include "engine/sql/ao_join.h"

#include <cctype>

#include "engine/base/vev_exception.h"
#include "engine/sql/ao_errors.h"
#include "engine/value/value_compare.h"

namespace vev {

namespace {

// "table.name" split at its last dot.
void SplitQualified(const std::string& Text, std::string& Qualifier, std::string& Name) {
  // Text without a dot gives an empty qualifier and the whole text as the name; "a.b.c" gives the
  // qualifier "a.b" and the name "c".
  const size_t Dot = Text.rfind('.');
  Qualifier = Dot == std::string::npos ? std::string() : Text.substr(0, Dot);
  Name = Dot == std::string::npos ? Text : Text.substr(Dot + 1);
}

// Returns the column number of Text in Input, or a negative number when Input has no such column.
// A lookup that throws also counts as not found, so one name can be tried on both inputs.
int32_t Find(const TVEVAO& Input, const std::string& Text) {
  std::string Qualifier, Name;
  SplitQualified(Text, Qualifier, Name);
  try {
    return Input.FindField(Name, Qualifier);
  } catch (const EVEVException&) {
    return -1;  // a qualifier of the other input
  }
}


}  // namespace

TVEVAOJoin::TVEVAOJoin(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Left, std::unique_ptr<TVEVAO> Right,
                       TVEVJoinKind Kind)
    : TVEVAO(Context), Left(std::move(Left)), Right(std::move(Right)), Kind(Kind) {}

TVEVAOJoin::~TVEVAOJoin() = default;

void TVEVAOJoin::SetJoinFields(std::vector<std::string> LeftFields, std::vector<std::string> RightFields) {
  // Checked before any name is resolved, since the pairs are formed by position in the two lists.
  if (LeftFields.size() != RightFields.size())
    throw EVEVException(AOError::JoinListLengths, "Error - different list lengths. L1 = %d, L2 = %d",
                        {static_cast<int32_t>(LeftFields.size()), static_cast<int32_t>(RightFields.size())});
  LeftNames = std::move(LeftFields);
  RightNames = std::move(RightFields);
}

// Each name is looked up in both inputs. The pair is kept as written when its first name is in the
// left input and its second in the right, and turned otherwise: with left input a and right input
// b, ("b.x", "a.y") gives a.y as the left key and b.x as the right one. The written orientation is
// tried first, so a name found in both inputs keeps the side it was written on.
void TVEVAOJoin::ResolvePair(const std::string& LeftName, const std::string& RightName, int32_t i) {
  const int32_t LeftInLeft = Find(*Left, LeftName), LeftInRight = Find(*Right, LeftName);
  const int32_t RightInLeft = Find(*Left, RightName), RightInRight = Find(*Right, RightName);
  auto Invalid = [&](const std::string& Name, bool Exists) {
    const std::string Table = Left->Columns().empty() ? std::string() : Left->Columns().front().TableName;
    return EVEVException(AOError::InvalidJoinField,
                         "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, "
                         "FieldExists = %d",
                         {Table, Name, i, static_cast<int32_t>(Exists)});
  };
  if (LeftInLeft < 0 && LeftInRight < 0) throw Invalid(LeftName, false);
  if (RightInLeft < 0 && RightInRight < 0) throw Invalid(RightName, false);
  if (LeftInLeft >= 0 && RightInRight >= 0) {
    LeftKeys.push_back(LeftInLeft);
    RightKeys.push_back(RightInRight);
  } else if (LeftInRight >= 0 && RightInLeft >= 0) {
    LeftKeys.push_back(RightInLeft);
    RightKeys.push_back(LeftInRight);
  } else {
    // Reached only when both names lie on one side; BothLeft picks which input's column numbers
    // the message shows.
    const bool BothLeft = LeftInLeft >= 0;
    throw EVEVException(AOError::JoinFieldsSameTable,
                        "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, No2 = %d.",
                        {LeftName, RightName, BothLeft ? LeftInLeft : LeftInRight,
                         BothLeft ? RightInLeft : RightInRight});
  }
}

void TVEVAOJoin::ResolvePairs() {
  // The keys are rebuilt from the names on every open, so a reopened join does not add them twice.
  LeftKeys.clear();
  RightKeys.clear();
  std::vector<std::string> Lefts = LeftNames, Rights = RightNames;
  // The shared names are added to UsingNames and Natural is cleared, so a later open treats them
  // as a USING list instead of collecting them again.
  if (Natural) {
    for (const TVEVAOColumn& Column : Left->Columns())
      if (Right->FindField(Column.Name) >= 0) UsingNames.push_back(Column.Name);
    Natural = false;
  }
  // USING and natural columns come first in the key order, ahead of the SetJoinFields pairs.
  for (const std::string& Name : UsingNames) {
    const int32_t InLeft = Left->FindField(Name), InRight = Right->FindField(Name);
    if (InLeft < 0 || InRight < 0) {
      const TVEVAO& Missing = InLeft < 0 ? *Left : *Right;
      const std::string Table = Missing.Columns().empty() ? std::string() : Missing.Columns().front().TableName;
      throw EVEVException(AOError::InvalidJoinField,
                          "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, "
                          "FieldExists = %d",
                          {Table, Name, static_cast<int32_t>(LeftKeys.size()), 0});
    }
    LeftKeys.push_back(InLeft);
    RightKeys.push_back(InRight);
  }
  for (size_t i = 0; i < Lefts.size(); ++i) ResolvePair(Lefts[i], Rights[i], static_cast<int32_t>(i));
}

void TVEVAOJoin::DoOpen() {
  Left->Open();
  Right->Open();
  // The output columns are the left input's followed by the right's, renumbered by position, so
  // output column LeftCount + n is right column n.
  OutputColumns = Left->Columns();
  LeftCount = static_cast<int32_t>(OutputColumns.size());
  for (const TVEVAOColumn& Column : Right->Columns()) OutputColumns.push_back(Column);
  for (size_t i = 0; i < OutputColumns.size(); ++i) OutputColumns[i].SourceColumnNo = static_cast<int32_t>(i);
  ResolvePairs();
  // A cross join runs as a nested loop even when it has key pairs. Any other kind without keys
  // also runs as a nested loop, with only the ON condition deciding which pairs are output.
  Merge = !LeftKeys.empty() && Kind != TVEVJoinKind::Cross;
  // Bound only after OutputColumns is filled, since the condition reads the join's own columns.
  if (OnCondition) OnCondition->Bind(this);
  // The ordered inputs need open inputs and may copy and sort all of their rows here, before the
  // first row is asked for.
  if (Merge) {
    LeftOrdered = std::make_unique<TVEVAOOrderedInput>(Context, *Left, LeftKeys);
    RightOrdered = std::make_unique<TVEVAOOrderedInput>(Context, *Right, RightKeys);
  }
}

void TVEVAOJoin::DoClose() {
  // The ordered inputs keep references to Left and Right, so they are dropped before the inputs
  // close.
  LeftOrdered.reset();
  RightOrdered.reset();
  Run.clear();
  RunSize = 0;
  Left->Close();
  Right->Close();
}

void TVEVAOJoin::Show(TVEVRowSource* LeftRow, TVEVRowSource* RightRow, const TVEVAORow* RunRow) {
  ShownLeft = LeftRow;
  ShownRight = RightRow;
  ShownRun = RunRow;
}

// A side that Show left empty reads as nulls of the column's type, which is how outer rows are
// padded. A run row is preferred over the live right row, because during a run the right input has
// already moved past the rows being joined.
void TVEVAOJoin::GetColumnValue(int32_t Column, TVEVVariant& Value) {
  CheckFieldNo(Column);
  if (Column < LeftCount) {
    if (ShownLeft)
      ShownLeft->GetColumnValue(Column, Value);
    else
      Value.Clear(OutputColumns[static_cast<size_t>(Column)].BaseType);
    return;
  }
  const int32_t RightColumn = Column - LeftCount;
  if (ShownRun)
    Value.Assign((*ShownRun)[RightColumn], false);
  else if (ShownRight)
    ShownRight->GetColumnValue(RightColumn, Value);
  else
    Value.Clear(OutputColumns[static_cast<size_t>(Column)].BaseType);
}

bool TVEVAOJoin::ConditionHolds() { return !OnCondition || OnCondition->IsTrue(); }

// Compares pair by pair and returns the first unequal result. The column names are only passed on
// for the error that CompareForOperator raises.
int32_t TVEVAOJoin::CompareKeys(TVEVRowSource& LeftRow, TVEVRowSource& RightRow) {
  for (size_t i = 0; i < LeftKeys.size(); ++i) {
    const int32_t Result = CompareForOperator(
        LeftReader.Read(LeftRow, LeftKeys[i]), RightReader.Read(RightRow, RightKeys[i]), AOError::JoinCompare,
        OutputColumns[static_cast<size_t>(LeftKeys[i])].Name,
        OutputColumns[static_cast<size_t>(LeftCount + RightKeys[i])].Name);
    if (Result != cmpEqual) return Result;
  }
  return cmpEqual;
}

// Works like CompareKeys, but takes the right values from a copied run row, indexed by right
// column number.
int32_t TVEVAOJoin::CompareKeysWithRun(TVEVRowSource& LeftRow, const TVEVAORow& RunRow) {
  for (size_t i = 0; i < LeftKeys.size(); ++i) {
    const int32_t Result = CompareForOperator(
        LeftReader.Read(LeftRow, LeftKeys[i]), RunRow[RightKeys[i]], AOError::JoinCompare,
        OutputColumns[static_cast<size_t>(LeftKeys[i])].Name,
        OutputColumns[static_cast<size_t>(LeftCount + RightKeys[i])].Name);
    if (Result != cmpEqual) return Result;
  }
  return cmpEqual;
}

bool TVEVAOJoin::DoFirst() {
  PendingLeft = PendingRight = false;
  LeftMatched = false;
  Show(nullptr, nullptr);
  if (Merge) {
    RunSize = 0;
    RunPos = FlushPos = -1;
    LeftEof = !LeftOrdered->First();
    RightEof = !RightOrdered->First();
    return MergeStep();
  }
  Tail = false;
  RightPos = 0;
  RightMatched.clear();
  LeftEof = !Left->First();
  // With an empty left input the right one is not read here; a right or full join reads it later,
  // in the tail.
  RightEof = LeftEof || !Right->First();
  return NestedStep();
}

bool TVEVAOJoin::DoNext() { return Merge ? MergeStep() : NestedStep(); }

// Every left row with every right row, the right input read from its start
// again for each left row. Outer joins remember which right rows found a
// partner (by their position in the right input) and read the right input
// once more at the end for those that did not.
bool TVEVAOJoin::NestedStep() {
  // Each pass handles one state and then either returns an output row or continues. The order of
  // the checks matters: a pending advance must happen before the state it leads to is tested.
  for (;;) {
    // The advance past the right row that was returned last happens only now, so that row's values
    // stayed readable until this call.
    if (PendingRight) {
      PendingRight = false;
      RightEof = !Right->Next();
      ++RightPos;
    }
    if (Tail) {
      while (!RightEof) {
        const size_t Pos = static_cast<size_t>(RightPos);
        // A position beyond the size of RightMatched never found a partner, because the vector
        // grows only when a match is recorded.
        if (Pos >= RightMatched.size() || !RightMatched[Pos]) {
          Show(nullptr, Right.get());
          PendingRight = true;
          return true;
        }
        RightEof = !Right->Next();
        ++RightPos;
      }
      return false;
    }
    if (PendingLeft) {
      PendingLeft = false;
      LeftEof = !Left->Next();
      LeftMatched = false;
      RightPos = 0;
      // A new left row restarts the right input at its first row and its position count at 0.
      RightEof = LeftEof || !Right->First();
    }
    // Once the left input is done, only right and full joins go on, into the tail over the right
    // input.
    if (LeftEof) {
      if (!KeepRight()) return false;
      Tail = true;
      RightPos = 0;
      RightEof = !Right->First();
      continue;
    }
    // The right input is used up for this left row. A left or full join outputs the row with right
    // nulls when no right row matched it.
    if (RightEof) {
      PendingLeft = true;
      if (KeepLeft() && !LeftMatched) {
        Show(Left.get(), nullptr);
        return true;
      }
      continue;
    }
    Show(Left.get(), Right.get());
    PendingRight = true;
    // A pair that fails the condition is skipped, and the loop moves on to the next right row.
    if (ConditionHolds()) {
      LeftMatched = true;
      if (KeepRight()) {
        const size_t Pos = static_cast<size_t>(RightPos);
        if (RightMatched.size() <= Pos) RightMatched.resize(Pos + 1, false);
        RightMatched[Pos] = true;
      }
      return true;
    }
  }
}

void TVEVAOJoin::AdvanceLeft() {
  LeftEof = !LeftOrdered->Next();
  LeftMatched = false;
}

void TVEVAOJoin::AdvanceRight() { RightEof = !RightOrdered->Next(); }

// Both inputs ascending on their join columns. The first pair of columns
// that is not equal decides: left less, left null or both null advance the
// left input, right less or right null the right one, so a null never
// matches. The right rows of a run of equal keys are kept, so that every
// left row of the run meets each of them.
bool TVEVAOJoin::MergeStep() {
  // Each reference is taken once; Row() of an ordered input is the same object for as long as the
  // join is open.
  TVEVRowSource& LeftRow = LeftOrdered->Row();
  TVEVRowSource& RightRow = RightOrdered->Row();
  for (;;) {
    if (PendingLeft) {
      PendingLeft = false;
      AdvanceLeft();
    }
    if (PendingRight) {
      PendingRight = false;
      AdvanceRight();
    }
    // Flushing: once the left rows of a run are done, a right or full join outputs, with left
    // nulls, each run row that no left row matched.
    if (FlushPos >= 0) {
      while (static_cast<size_t>(FlushPos) < RunSize) {
        const TVEVAORow& Row = *Run[static_cast<size_t>(FlushPos++)];
        if (!Row.Matched) {
          Show(nullptr, nullptr, &Row);
          return true;
        }
      }
      FlushPos = -1;
      RunSize = 0;
      continue;
    }
    // Replaying: the current left row meets each run row in turn, and each pair that passes the
    // condition is output and its run row marked as matched.
    if (RunPos >= 0) {
      while (static_cast<size_t>(RunPos) < RunSize) {
        TVEVAORow& Row = *Run[static_cast<size_t>(RunPos++)];
        Show(&LeftRow, nullptr, &Row);
        if (ConditionHolds()) {
          LeftMatched = true;
          Row.Matched = true;
          return true;
        }
      }
      RunPos = -1;
      PendingLeft = true;
      if (KeepLeft() && !LeftMatched) {
        Show(&LeftRow, nullptr);
        return true;
      }
      continue;
    }
    // A run is held but not being replayed. If the next left row has the run's key, the run is
    // replayed; otherwise it is flushed or dropped. Example: left keys 1, 1, 2 and right keys 1,
    // 1, 3 collect the run (1, 1) and replay it for both left 1 rows. Then left 2 ends the run,
    // with the right input already standing on 3.
    if (RunSize > 0) {
      if (!LeftEof && CompareKeysWithRun(LeftRow, *Run[0]) == cmpEqual) {
        LeftMatched = false;
        RunPos = 0;
        continue;
      }
      if (KeepRight()) {
        FlushPos = 0;
        continue;
      }
      RunSize = 0;
      continue;
    }
    if (LeftEof && RightEof) return false;
    // One input is done and no run is held. The other input's rows are output one per call with
    // nulls on the finished side, or the join ends when its kind keeps no rows of that side.
    if (LeftEof || RightEof) {
      const bool RightRemains = LeftEof;
      if (RightRemains ? !KeepRight() : !KeepLeft()) return false;
      Show(RightRemains ? nullptr : &LeftRow, RightRemains ? &RightRow : nullptr);
      (RightRemains ? PendingRight : PendingLeft) = true;
      return true;
    }
    switch (CompareKeys(LeftRow, RightRow)) {
      case cmpEqual:
        // Copies into the run every right row that has the current left row's key, reusing row
        // objects from earlier runs. The right input stops on the first row with a different key
        // or at its end.
        while (!RightEof && CompareKeys(LeftRow, RightRow) == cmpEqual) {
          if (Run.size() <= RunSize) Run.push_back(std::make_unique<TVEVAORow>());
          Run[RunSize++]->CopyFrom(RightRow);
          AdvanceRight();
        }
        break;
      case cmpLess:
      case cmpLeftNull:
      case cmpBothNull:
        if (KeepLeft()) {
          Show(&LeftRow, nullptr);
          PendingLeft = true;
          return true;
        }
        AdvanceLeft();
        break;
      // The right row is less or null, so it has no partner.
      default:
        if (KeepRight()) {
          Show(nullptr, &RightRow);
          PendingRight = true;
          return true;
        }
        AdvanceRight();
        break;
    }
  }
}

}  // namespace vev
