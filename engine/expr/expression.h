// TVEVExpression: an SQL value or condition parsed from tokens, bound to a row source and evaluated.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/expr_node.h"

namespace vev {

class TVEVLexer;
class TVEVQueryServices;
class TVEVSQLParams;
class TVEVExprNodeField;

class TVEVExpression {
 public:
  TVEVExpression();
  // An expression built, not parsed.
  explicit TVEVExpression(std::unique_ptr<TVEVExprNode> Root);
  ~TVEVExpression();
  TVEVExpression(const TVEVExpression&) = delete;
  TVEVExpression& operator=(const TVEVExpression&) = delete;

  // Read from the lexer's current token up to the first token that cannot
  // continue the expression, which stays current. Query may be null.
  void ParseCondition(TVEVQueryServices* Query, TVEVLexer& Lexer);
  void ParseValue(TVEVQueryServices* Query, TVEVLexer& Lexer);

  // Resolves the column references (30603, 30604).
  void Bind(TVEVRowSource* Source);
  void SetAggregateSource(TVEVAggregateSource* Source) { Context.Aggregates = Source; }
  void SetRowCounter(TVEVRowCounter* Counter) { Context.RowCounter = Counter; }

  // The value for the current row; valid until the next evaluation.
  const TVEVVariant& Evaluate();
  TTruth Truth();
  // A row is selected only when its condition is true.
  bool IsTrue() { return Truth() == TTruth::True; }

  bool IsConstant() const;
  bool HasAggregates() const;
  bool IsFieldReference() const;
  // The column reference the expression is; throws 30629 for any other expression.
  const TVEVExprNodeField& FieldNode() const;
  TBaseDataType ResultType() const;
  TVEVExprNode* Root() const { return RootNode.get(); }
  // Hands the tree over (to be split or combined with others); the expression is empty afterwards.
  std::unique_ptr<TVEVExprNode> ReleaseRoot() { return std::move(RootNode); }

 private:
  TVEVExprNode& CheckedRoot() const;

  std::unique_ptr<TVEVExprNode> RootNode;
  TVEVEvalContext Context;
};

// Parses the whole of Text, one command, as a condition or a value; a token
// left over raises 30635.
std::unique_ptr<TVEVExpression> ParseExpressionText(const std::string& Text, bool Condition,
                                                    TVEVQueryServices* Query = nullptr,
                                                    const TVEVSQLParams* Params = nullptr);

// The condition that a row's FieldNames hold the KeyValues, one by one
// ("=" joined by AND, with the usual null rules). Throws 30627 when the lists
// differ in length.
std::unique_ptr<TVEVExpression> MakeKeyLookupCondition(const std::vector<std::string>& FieldNames,
                                                       const std::vector<const TVEVVariant*>& KeyValues);

}  // namespace vev
