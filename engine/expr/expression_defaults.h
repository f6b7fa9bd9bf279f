// Field defaults that are expressions (NOW, CURRENT_DATE, ...), parsed and evaluated by the expression layer.
//
// The definitions layer holds a default expression through a seam that this
// layer fills: at program start a static object of expression_defaults.cpp
// installs ParseExpressionDefault. The engine library's link options keep that
// object in every program (see VevExpressionDefaultsAnchor).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "engine/meta/default_expression.h"

namespace vev {

class TVEVExpression;

// A parsed default: evaluated afresh for every record it fills.
class TVEVExpressionDefault : public TVEVDefaultExpression {
 public:
  explicit TVEVExpressionDefault(std::unique_ptr<TVEVExpression> Expression);
  ~TVEVExpressionDefault() override;
  // Result takes the expression's value and type. Safe from more than one
  // thread: a field definition is shared by every cursor on its table.
  void Evaluate(TVEVVariant& Result) const override;

 private:
  std::unique_ptr<TVEVExpression> Expression;
  mutable std::mutex Lock;
};

// Parses Text as a value without columns; parse errors pass through.
std::unique_ptr<TVEVDefaultExpression> ParseExpressionDefault(const std::string& Text);

// Installs ParseExpressionDefault as the definitions' parser (done at start-up).
void InstallExpressionDefaults();

}  // namespace vev

// Referenced by the engine library's link options so that the start-up
// installation is linked into every program.
extern "C" int VevExpressionDefaultsAnchor;
