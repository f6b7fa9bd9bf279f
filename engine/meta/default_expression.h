// Defaults that are expressions: recognising them, and the seam through which they are parsed.
//
// A field's default may be one of the current-time words (NOW,
// CURRENT_TIMESTAMP, CURRENT_TIME, CURRENT_DATE, SYSDATE), kept as that word
// and evaluated each time a record is inserted. Parsing and evaluating belong
// to the SQL expression layer, which sits above this one; it installs a parser
// here, and field definitions hold what it returns without knowing its type.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vev {

class TVEVVariant;

// The parsed form of an expression default, owned by its field definition.
// The expression layer derives its expression holder from this.
class TVEVDefaultExpression {
 public:
  virtual ~TVEVDefaultExpression() = default;
  // The expression's value now, for a record about to be inserted.
  virtual void Evaluate(TVEVVariant& Result) const = 0;
};

// Parses an expression default, given as its bare word (quotes removed).
// Installed once by the expression
// layer at start-up.
using TVEVDefaultExpressionParser = std::unique_ptr<TVEVDefaultExpression> (*)(const std::string& Text);

// True for a current-time word in any letter case, bare or in single or double quotes.
bool IsCurrentTimeWord(std::string_view Text);
// True when Value holds a text that is a current-time word.
bool IsDefaultValueExpression(const TVEVVariant& Value);

void SetDefaultExpressionParser(TVEVDefaultExpressionParser Parser);
// The installed parser; nullptr when none.
TVEVDefaultExpressionParser GetDefaultExpressionParser();
// The parsed form of Value when it is an expression default and a parser is
// installed; nullptr otherwise. Parse errors pass through.
std::unique_ptr<TVEVDefaultExpression> ParseDefaultExpression(const TVEVVariant& Value);

}  // namespace vev
