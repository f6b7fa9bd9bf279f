// TVEVAOJoin: two inputs joined as a cross product (nested loop) or on pairs of equal columns (merge join), inner or outer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/ao_ordered_input.h"
#include "engine/sql/ao_row.h"
#include "engine/sql/relational_operator.h"

namespace vev {

enum class TVEVJoinKind : uint8_t { Cross, Inner, LeftOuter, RightOuter, FullOuter };

class TVEVAOJoin : public TVEVAO {
 public:
  TVEVAOJoin(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Left, std::unique_ptr<TVEVAO> Right,
             TVEVJoinKind Kind);
  ~TVEVAOJoin() override;

  // The column pairs, one name of each list per pair ("name" or
  // "table.name"); each pair must take one column from each input (a pair
  // written the other way round is turned). 10305, 10306, 10307.
  void SetJoinFields(std::vector<std::string> LeftFields, std::vector<std::string> RightFields);
  // A natural join: every column name the inputs share (ignoring case).
  void SetNatural() { Natural = true; }
  // A USING join on the named columns, which both inputs must have.
  void SetUsing(std::vector<std::string> Names) { UsingNames = std::move(Names); }
  // A condition beyond the pairs, bound to the join's columns; a pair is
  // output only when it holds.
  void SetOnCondition(std::unique_ptr<TVEVExpression> Condition) { OnCondition = std::move(Condition); }

  void GetColumnValue(int32_t Column, TVEVVariant& Value) override;
  TVEVAO& LeftInput() const { return *Left; }
  TVEVAO& RightInput() const { return *Right; }

 protected:
  void DoOpen() override;
  void DoClose() override;
  bool DoFirst() override;
  bool DoNext() override;

 private:
  bool KeepLeft() const { return Kind == TVEVJoinKind::LeftOuter || Kind == TVEVJoinKind::FullOuter; }
  bool KeepRight() const { return Kind == TVEVJoinKind::RightOuter || Kind == TVEVJoinKind::FullOuter; }
  void ResolvePairs();
  // Resolves one pair written as Names (left, right) to column numbers.
  void ResolvePair(const std::string& LeftName, const std::string& RightName, int32_t i);
  int32_t CompareKeys(TVEVRowSource& LeftRow, TVEVRowSource& RightRow);
  int32_t CompareKeysWithRun(TVEVRowSource& LeftRow, const TVEVAORow& RunRow);
  bool ConditionHolds();
  void Show(TVEVRowSource* LeftRow, TVEVRowSource* RightRow, const TVEVAORow* RunRow = nullptr);

  bool NestedStep();
  bool MergeStep();
  void AdvanceLeft();
  void AdvanceRight();

  std::unique_ptr<TVEVAO> Left;
  std::unique_ptr<TVEVAO> Right;
  TVEVJoinKind Kind;
  bool Natural = false;
  std::vector<std::string> UsingNames;
  std::vector<std::string> LeftNames, RightNames;
  std::unique_ptr<TVEVExpression> OnCondition;
  std::vector<int32_t> LeftKeys, RightKeys;
  int32_t LeftCount = 0;

  // What the output row shows on each side (nullptr: nulls).
  TVEVRowSource* ShownLeft = nullptr;
  TVEVRowSource* ShownRight = nullptr;
  const TVEVAORow* ShownRun = nullptr;
  TVEVColumnReader LeftReader, RightReader;

  // Nested loop.
  bool LeftEof = true, RightEof = true;
  bool LeftMatched = false;
  bool Tail = false;  // right rows without a partner, read after the left input
  int64_t RightPos = 0;
  std::vector<bool> RightMatched;

  // Merge join.
  std::unique_ptr<TVEVAOOrderedInput> LeftOrdered, RightOrdered;
  std::vector<std::unique_ptr<TVEVAORow>> Run;
  size_t RunSize = 0;
  int64_t RunPos = -1, FlushPos = -1;
  bool PendingLeft = false, PendingRight = false;
  bool Merge = false;
};

}  // namespace vev
