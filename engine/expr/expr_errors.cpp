// The native error codes of expression parsing and evaluation, and the raise helpers that place a token.
#include "engine/expr/expr_errors.h"

#include "engine/expr/lexer.h"

namespace vev {

void RaiseAtToken(int32_t Code, std::string_view Format, const TToken& Token) {
  if (Format.find("'%s'") != std::string_view::npos)
    throw EVEVException(Code, Format, {Token.Text, Token.Line, Token.Column});
  throw EVEVException(Code, Format, {Token.Line, Token.Column});
}

void RaiseTokenExpected(std::string_view Expected, const TToken& Token) {
  throw EVEVException(ExprError::TokenExpected, "Token '%s' expected, but '%s' found at line %d, column %d",
                      {std::string(Expected), Token.Text, Token.Line, Token.Column});
}

}  // namespace vev
