// TVEVExpression: an SQL value or condition parsed from tokens, bound to a row source and evaluated.
#include "engine/expr/expression.h"

#include "engine/expr/expr_errors.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/lexer.h"

namespace vev {

TVEVExpression::TVEVExpression() = default;
TVEVExpression::~TVEVExpression() = default;

void TVEVExpression::ParseCondition(TVEVQueryServices* Query, TVEVLexer& Lexer) {
  RootNode = TVEVExprParser(Lexer, Query).ParseCondition();
}

void TVEVExpression::ParseValue(TVEVQueryServices* Query, TVEVLexer& Lexer) {
  RootNode = TVEVExprParser(Lexer, Query).ParseValue();
}

TVEVExprNode& TVEVExpression::CheckedRoot() const {
  if (!RootNode) throw EVEVException(ExprError::BlankCommand, "Blank SQL command");
  return *RootNode;
}

void TVEVExpression::Bind(TVEVRowSource* Source) { CheckedRoot().Bind(Source); }

const TVEVVariant& TVEVExpression::Evaluate() { return CheckedRoot().Evaluate(Context); }

TTruth TVEVExpression::Truth() { return CheckedRoot().Truth(Context); }

bool TVEVExpression::IsConstant() const { return CheckedRoot().IsConstant(); }

bool TVEVExpression::HasAggregates() const { return CheckedRoot().HasAggregates(); }

bool TVEVExpression::IsFieldReference() const { return RootNode && RootNode->Operator == TExprOperator::opField; }

const TVEVExprNodeField& TVEVExpression::FieldNode() const {
  if (!IsFieldReference()) throw EVEVException(ExprError::NotAField, "Node is not a field");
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
  const TToken* Left = Lexer.CurrentToken();
  if (!Left && Lexer.NextCommand()) Left = Lexer.CurrentToken();
  if (Left)
    throw EVEVException(ExprError::UnexpectedToken, "Unexpected token '%s' found at line %d, column %d",
                        {Left->Text, Left->Line, Left->Column});
  return Expression;
}

}  // namespace vev
