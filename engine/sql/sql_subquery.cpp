// Subqueries inside expressions.
#include "engine/base/vev_exception.h"
#include "engine/expr/expr_errors.h"
#include "engine/sql/sql_command.h"

namespace vev {

// Replaced by the query expression statement once it exists on this branch.
std::unique_ptr<TVEVSubquery> TVEVSQLCommand::ParseSubquery(TVEVLexer&) {
  throw EVEVException(ExprError::NoQuery, "Subqueries are not available here");
}

}  // namespace vev
