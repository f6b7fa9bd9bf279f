// The expression tree: the node base, constants, column references and value lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/value/variant.h"

namespace vev {

class TVEVRowSource;
class TVEVAggregateSource;
class TVEVRowCounter;

// The third truth value is Unknown: the truth of a condition over a null.
enum class TTruth : uint8_t { False, True, Unknown };

constexpr TTruth Not(TTruth T) {
  return T == TTruth::Unknown ? T : (T == TTruth::True ? TTruth::False : TTruth::True);
}

// What a node does. The first group has display names in messages; the rest
// show as "unknown".
enum class TExprOperator : uint8_t {
  opNone,
  opNot, opAnd, opOr,
  opEqual, opNotEqual, opLess, opGreater, opLessOrEqual, opGreaterOrEqual,
  opLike, opNotLike, opIsNull, opIsNotNull,
  opAdd, opSubtract, opMultiply, opDivide, opConcat,
  opUpper, opLower, opTrim, opLTrim, opRTrim,
  opSum, opAvg, opMin, opMax, opCount, opCountAll,
  // Without a display name.
  opNegate, opBetween, opNotBetween, opIn, opNotIn, opExists, opIsTruth,
  opAbs, opAcos, opAsin, opAtan, opCeil, opCos, opExp, opFloor, opLog, opSign, opSin, opSqr, opSqrt, opRand,
  opPower, opRound,
  opSubstring, opPosition, opLength,
  opExtract, opToDate, opToString, opCurrentDate, opCurrentTime, opCurrentTimestamp,
  opCase, opCoalesce, opCast, opSubquery, opRowNum, opLastAutoInc, opMimeToBin, opArray, opConst, opField,
};

std::string_view OperatorName(TExprOperator Operator);

// What evaluation may need beyond the row: set by the expression's owner.
struct TVEVEvalContext {
  TVEVAggregateSource* Aggregates = nullptr;
  TVEVRowCounter* RowCounter = nullptr;
};

class TVEVExprNode {
 public:
  explicit TVEVExprNode(TExprOperator Operator) : Operator(Operator) {}
  virtual ~TVEVExprNode() = default;
  TVEVExprNode(const TVEVExprNode&) = delete;
  TVEVExprNode& operator=(const TVEVExprNode&) = delete;

  // The node's value for the current row. The reference stays valid until
  // the node (or the row) is evaluated again.
  virtual const TVEVVariant& Evaluate(TVEVEvalContext& Context) = 0;
  // The node as a condition: null is Unknown, other values by their truth.
  virtual TTruth Truth(TVEVEvalContext& Context);
  // The base type of the value, where the parts' types decide it. Throws
  // 30619 when nothing does (a lone NULL).
  virtual TBaseDataType ResultType() const;
  // False for nodes that can never give a truth value (numbers, texts, ...).
  virtual bool MayBeCondition() const { return true; }
  // True when the value depends on neither row, group, time nor chance.
  virtual bool IsConstant() const;
  virtual bool HasAggregates() const;
  // Resolves column references against Source (all children).
  virtual void Bind(TVEVRowSource* Source);

  TExprOperator Operator;
  std::vector<std::unique_ptr<TVEVExprNode>> Children;
  TVEVVariant Result;

 protected:
  // Result as a LOGICAL of T (null for Unknown).
  const TVEVVariant& TruthResult(TTruth T);
};

// A constant: number, text, NULL, TRUE, FALSE, a date or time literal or a parameter's value.
class TVEVExprNodeConst : public TVEVExprNode {
 public:
  TVEVExprNodeConst() : TVEVExprNode(TExprOperator::opConst) {}
  const TVEVVariant& Evaluate(TVEVEvalContext&) override { return Result; }
  TBaseDataType ResultType() const override;
  bool MayBeCondition() const override;
  bool IsConstant() const override { return true; }

  // The value as written, converted to Type: for faster comparisons with a
  // column of that type; the value as written is kept for a later binding to
  // another column. False, and the value as written, when it does not convert.
  bool MeetType(TBaseDataType Type);
  TBaseDataType WrittenType() const { return Written ? Written->BaseType() : Result.BaseType(); }

 private:
  std::unique_ptr<TVEVVariant> Written;
};

// A column reference: [qualifier "."] name.
class TVEVExprNodeField : public TVEVExprNode {
 public:
  TVEVExprNodeField(std::string Qualifier, std::string Name)
      : TVEVExprNode(TExprOperator::opField), Qualifier(std::move(Qualifier)), Name(std::move(Name)) {}
  const TVEVVariant& Evaluate(TVEVEvalContext& Context) override;
  TBaseDataType ResultType() const override;
  bool IsConstant() const override { return false; }
  // Throws 30603 when no column matches, 30604 when columns of two tables do.
  void Bind(TVEVRowSource* Source) override;

  const std::string Qualifier;
  const std::string Name;
  int32_t Column() const { return ColumnIndex; }

 private:
  TVEVRowSource* Source = nullptr;
  int32_t ColumnIndex = -1;
};

// A parenthesised list of values, the right side of IN.
class TVEVExprNodeArray : public TVEVExprNode {
 public:
  TVEVExprNodeArray() : TVEVExprNode(TExprOperator::opArray) {}
  // A list has no single value.
  const TVEVVariant& Evaluate(TVEVEvalContext& Context) override;
};

}  // namespace vev
