/*
 * Parses and runs START TRANSACTION, COMMIT [WORK] [FLUSH] and ROLLBACK [WORK], each handing its
 * work to the query's database.
 */
#include "engine/sql/sql_transaction.h"

#include "engine/components/vev_database.h"
#include "engine/expr/expr_errors.h"

namespace vev {

void TVEVSQLStartTransaction::Parse() {
  ExpectWord(RW("START"));
  ExpectWord(RW("TRANSACTION"));
  ExpectEnd();
}

int64_t TVEVSQLStartTransaction::Execute() {
  Query().Database().BeginTransaction();
  return 0;
}

void TVEVSQLCommit::Parse() {
  ExpectWord(RW("COMMIT"));
  // FLUSH may stand anywhere after COMMIT (COMMIT WORK FLUSH, COMMIT FLUSH).
  while (!AtEnd()) {
    // Each remaining word must be FLUSH or WORK, in any order and number; any other word makes
    // ExpectEnd raise, while COMMIT FLUSH WORK passes.
    if (IsWord(RW("FLUSH")))
      FlushRequested = true;
    else if (!IsWord(RW("WORK")))
      ExpectEnd();
    Skip();
  }
}

int64_t TVEVSQLCommit::Execute() {
  Query().Database().CommitTransaction(FlushRequested);
  return 0;
}

void TVEVSQLRollback::Parse() {
  ExpectWord(RW("ROLLBACK"));
  TakeWord(RW("WORK"));
  ExpectEnd();
}

int64_t TVEVSQLRollback::Execute() {
  Query().Database().RollbackTransaction();
  return 0;
}

}  // namespace vev
