// TVEVExpression: an SQL value or condition parsed from tokens, bound to a row source and evaluated.
#include "engine/expr/expression.h"

#include "engine/expr/expr_errors.h"
#include "engine/expr/expr_logic.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/lexer.h"

namespace vev {

TVEVExpression::TVEVExpression() = default;
TVEVExpression::TVEVExpression(std::unique_ptr<TVEVExprNode> Root) : RootNode(std::move(Root)) {}
TVEVExpression::~TVEVExpression() = default;

// The parser is a temporary whose node tree moves into RootNode and replaces any earlier tree.
// Query is kept in nodes that need the statement, namely subqueries and LASTAUTOINC.
void TVEVExpression::ParseCondition(TVEVQueryServices* Query, TVEVLexer& Lexer) {
  RootNode = TVEVExprParser(Lexer, Query).ParseCondition();
}

void TVEVExpression::ParseValue(TVEVQueryServices* Query, TVEVLexer& Lexer) {
  RootNode = TVEVExprParser(Lexer, Query).ParseValue();
}

// Every query and evaluation method except IsFieldReference and Root goes through here. An
// expression never parsed, or emptied by ReleaseRoot, therefore raises BlankCommand instead of
// dereferencing null.
TVEVExprNode& TVEVExpression::CheckedRoot() const {
  if (!RootNode) throw EVEVException(ExprError::BlankCommand, "Blank SQL command");
  return *RootNode;
}

void TVEVExpression::Bind(TVEVRowSource* Source) { CheckedRoot().Bind(Source); }

// Context carries the aggregate source and row counter set through the setters. Each node receives
// the same context, so these must be set before evaluating an expression that needs them.
const TVEVVariant& TVEVExpression::Evaluate() { return CheckedRoot().Evaluate(Context); }

TTruth TVEVExpression::Truth() { return CheckedRoot().Truth(Context); }

bool TVEVExpression::IsConstant() const { return CheckedRoot().IsConstant(); }

bool TVEVExpression::HasAggregates() const { return CheckedRoot().HasAggregates(); }

bool TVEVExpression::IsFieldReference() const { return RootNode && RootNode->Operator == TExprOperator::opField; }

const TVEVExprNodeField& TVEVExpression::FieldNode() const {
  if (!IsFieldReference()) throw EVEVException(ExprError::NotAField, "Node is not a field");
  // The cast relies on a root with opField being a TVEVExprNodeField, the class whose constructor
  // sets that operator.
  return static_cast<const TVEVExprNodeField&>(*RootNode);
}

TBaseDataType TVEVExpression::ResultType() const { return CheckedRoot().ResultType(); }

std::unique_ptr<TVEVExpression> ParseExpressionText(const std::string& Text, bool Condition,
                                                    TVEVQueryServices* Query, const TVEVSQLParams* Params) {
  TVEVLexer Lexer(Text, false, Params);
  if (!Lexer.NextCommand()) throw EVEVException(ExprError::BlankCommand, "Blank SQL command");
  auto Expression = std::make_unique<TVEVExpression>();
  if (Condition) {
    Expression->ParseCondition(Query, Lexer);
  } else {
    Expression->ParseValue(Query, Lexer);
  }
  // After a full parse no token should remain. When the current command has ended, NextCommand is
  // tried as well, so a further command in Text also counts as a leftover token.
  const TToken* Left = Lexer.CurrentToken();
  if (!Left && Lexer.NextCommand()) Left = Lexer.CurrentToken();
  if (Left)
    throw EVEVException(ExprError::UnexpectedToken, "Unexpected token '%s' found at line %d, column %d",
                        {Left->Text, Left->Line, Left->Column});
  return Expression;
}

std::unique_ptr<TVEVExpression> MakeKeyLookupCondition(const std::vector<std::string>& FieldNames,
                                                       const std::vector<const TVEVVariant*>& KeyValues) {
  // An empty pair of lists is rejected with the same error and message as lists of unequal length.
  if (FieldNames.size() != KeyValues.size() || FieldNames.empty())
    throw EVEVException(ExprError::KeyCount, "Count of FieldNames (%d) not equal counts of KeyValues (%d)",
                        {static_cast<int32_t>(FieldNames.size()), static_cast<int32_t>(KeyValues.size())});
  // The result is one AND node with a "field = constant" comparison per key, and every field is
  // unqualified. A null pointer in KeyValues leaves that constant as NULL, built the same way as
  // the NULL literal.
  auto All = std::make_unique<TVEVExprNodeBoolean>(TExprOperator::opAnd);
  for (size_t I = 0; I < FieldNames.size(); ++I) {
    auto Key = std::make_unique<TVEVExprNodeConst>();
    if (KeyValues[I]) Key->Result.Assign(*KeyValues[I], true);
    All->Children.push_back(MakeComparison(TExprOperator::opEqual,
                                           std::make_unique<TVEVExprNodeField>("", FieldNames[I]), std::move(Key)));
  }
  // With a single key the AND wrapper is dropped and the comparison itself becomes the root. The
  // emptied AND node is destroyed when All goes out of scope.
  if (All->Children.size() == 1) return std::make_unique<TVEVExpression>(std::move(All->Children[0]));
  return std::make_unique<TVEVExpression>(std::move(All));
}

}  // namespace vev
