// LASTAUTOINC: the last auto-increment value the session gave out in a table.
#include "engine/base/vev_exception.h"
#include "engine/expr/expr_errors.h"
#include "engine/sql/sql_command.h"

namespace vev {

// Replaced by the DML statements' implementation once it exists on this branch.
int64_t TVEVSQLCommand::LastAutoIncValue(const std::string&, bool) {
  throw EVEVException(ExprError::NoQuery, "LASTAUTOINC is not available here");
}

}  // namespace vev
