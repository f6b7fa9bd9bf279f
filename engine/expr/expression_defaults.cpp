// Field defaults that are expressions (NOW, CURRENT_DATE, ...), parsed and evaluated by the expression layer.
#include "engine/expr/expression_defaults.h"

#include "engine/expr/expression.h"

namespace vev {

TVEVExpressionDefault::TVEVExpressionDefault(std::unique_ptr<TVEVExpression> Expression)
    : Expression(std::move(Expression)) {}

TVEVExpressionDefault::~TVEVExpressionDefault() = default;

void TVEVExpressionDefault::Evaluate(TVEVVariant& Result) const {
  std::lock_guard<std::mutex> Guard(Lock);
  Result.Assign(Expression->Evaluate(), true);
}

std::unique_ptr<TVEVDefaultExpression> ParseExpressionDefault(const std::string& Text) {
  return std::make_unique<TVEVExpressionDefault>(ParseExpressionText(Text, false));
}

void InstallExpressionDefaults() { SetDefaultExpressionParser(ParseExpressionDefault); }

namespace {
// Installs the parser before main runs, before any definition is read.
const bool Installed = (InstallExpressionDefaults(), true);
}  // namespace

}  // namespace vev

extern "C" {
int VevExpressionDefaultsAnchor = vev::Installed ? 1 : 0;
}
