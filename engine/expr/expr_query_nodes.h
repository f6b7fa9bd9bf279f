// Nodes that reach outside the row: aggregates, subqueries, ROWNUM and LASTAUTOINC, MIMETOBIN.
#pragma once

#include <memory>
#include <string>

#include "engine/expr/expr_node.h"

namespace vev {

class TVEVSubquery;
class TVEVQueryServices;

// COUNT(*), COUNT, SUM, AVG, MIN, MAX, each optionally over DISTINCT values.
// The group's value comes from the context's aggregate source.
class TVEVExprNodeAggregated : public TVEVExprNode {
 public:
  explicit TVEVExprNodeAggregated(TExprOperator Operator) : TVEVExprNode(Operator) {}
  // Throws 30632 when the context has no aggregate source.
  const TVEVVariant& Evaluate(TVEVEvalContext& Context) override;
  TBaseDataType ResultType() const override;
  bool IsConstant() const override { return false; }
  bool HasAggregates() const override { return true; }
  // For the aggregate source: SUM and AVG take numbers only (30609).
  void CheckArgumentType(TBaseDataType Type) const;
  // The argument (nullptr for COUNT(*)).
  TVEVExprNode* Argument() const { return Children.empty() ? nullptr : Children[0].get(); }

  bool Distinct = false;
};

// A parenthesised query: a single value, the list of IN and ANY / ALL, or the test of EXISTS.
class TVEVExprNodeSubquery : public TVEVExprNode {
 public:
  explicit TVEVExprNodeSubquery(std::unique_ptr<TVEVSubquery> Query);
  ~TVEVExprNodeSubquery() override;
  // The one value of a one-column, one-row result (30621 to 30623).
  const TVEVVariant& Evaluate(TVEVEvalContext& Context) override;
  bool IsConstant() const override { return false; }
  // Hands the enclosing row to the query, for references to outer columns.
  void Bind(TVEVRowSource* Source) override;
  TBaseDataType ResultType() const override;
  TVEVSubquery& Query() { return *Subquery; }

 private:
  std::unique_ptr<TVEVSubquery> Subquery;
};

// ROWNUM (from the context's row counter) and LASTAUTOINC (from the statement's services).
class TVEVExprNodeSystem : public TVEVExprNode {
 public:
  explicit TVEVExprNodeSystem(TExprOperator Operator) : TVEVExprNode(Operator) {}
  const TVEVVariant& Evaluate(TVEVEvalContext& Context) override;
  TBaseDataType ResultType() const override { return bdtLargeInt; }
  bool MayBeCondition() const override { return false; }
  bool IsConstant() const override { return false; }

  TVEVQueryServices* Services = nullptr;  // LASTAUTOINC
  std::string TableName;
  bool InMemory = false;
};

// MIMETOBIN: Base64 text decoded once, when parsed, into a BLOB constant.
class TVEVExprNodeBlob : public TVEVExprNode {
 public:
  TVEVExprNodeBlob() : TVEVExprNode(TExprOperator::opMimeToBin) {}
  const TVEVVariant& Evaluate(TVEVEvalContext&) override { return Result; }
  TBaseDataType ResultType() const override { return bdtBlob; }
  bool MayBeCondition() const override { return false; }
};

}  // namespace vev
