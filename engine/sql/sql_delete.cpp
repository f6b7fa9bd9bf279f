/*
 * Parses DELETE FROM into a table reference and an optional condition. Execution collects the
 * bookmarks of all matching rows first, then deletes each of them inside one batch through a DML
 * target.
 */
#include "engine/sql/sql_delete.h"

#include "engine/components/vev_table.h"
#include "engine/expr/expr_errors.h"
#include "engine/sql/sql_dml_target.h"

namespace vev {

TVEVSQLDelete::~TVEVSQLDelete() = default;

void TVEVSQLDelete::Parse() {
  ExpectWord(RW("DELETE"));
  ExpectWord(RW("FROM"));
  ParseTableReference(Reference);
  if (TakeWord(RW("WHERE"))) Condition = ParseCondition();
  ExpectEnd();
}

int64_t TVEVSQLDelete::Execute() {
  TVEVDMLTarget Target(MakeTable(Reference), Reference.Qualifier());
  const std::vector<TBookmark> Rows = Target.MatchingRows(Condition.get());
  Target.Begin();
  int64_t Count = 0;
  for (const TBookmark& Row : Rows) {
    // A row that is gone since it was collected is skipped and not counted.
    if (!Target.GoTo(Row)) continue;
    Target.Table().Delete();
    ++Count;
  }
  Target.Commit();
  return Count;
}

}  // namespace vev
