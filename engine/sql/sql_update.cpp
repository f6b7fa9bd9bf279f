/*
 * Parses and runs UPDATE. Parse collects the table reference, the column = value pairs in order
 * and an optional WHERE condition. Execute looks up the columns, gathers the matching rows, then
 * edits and posts each row inside one Begin and Commit of the DML target, counting the rows
 * posted.
 */
#include "engine/sql/sql_update.h"

#include "engine/components/field.h"
#include "engine/components/vev_table.h"
#include "engine/expr/expr_errors.h"
#include "engine/sql/sql_dml_target.h"
#include "engine/sql/sql_errors.h"

namespace vev {

TVEVSQLUpdate::~TVEVSQLUpdate() = default;

void TVEVSQLUpdate::Parse() {
  constexpr std::string_view FieldNameExpected = "Field name expected, but '%s' found at line %d, column %d";
  ExpectWord(RW("UPDATE"));
  ParseTableReference(Reference);
  ExpectWord(RW("SET"));
  for (;;) {
    TAssignment Assignment;
    Assignment.ColumnName = ParseName(SQLError::SetFieldNameExpected, FieldNameExpected);
    // The column may be qualified with the table's name or alias.
    if (IsType(tktDot)) {
      Skip();
      Assignment.ColumnName = ParseName(SQLError::SetFieldNameExpected, FieldNameExpected);
    }
    ExpectSymbol("=");
    Assignment.Value = ParseValue();
    Assignments.push_back(std::move(Assignment));
    if (!IsType(tktComma)) break;
    Skip();
  }
  if (TakeWord(RW("WHERE"))) Condition = ParseCondition();
  ExpectEnd();
}

int64_t TVEVSQLUpdate::Execute() {
  TVEVDMLTarget Target(MakeTable(Reference), Reference.Qualifier());
  std::vector<TField*> Fields;
  std::vector<std::unique_ptr<TVEVVariant>> Values;
  for (TAssignment& Assignment : Assignments) {
    // Columns are looked up and values bound to the row before any row is touched.
    Fields.push_back(&Target.Field(Assignment.ColumnName));
    Target.BindToRow(*Assignment.Value);
    Values.push_back(std::make_unique<TVEVVariant>());
  }
  // The set of rows is fixed before writing, so values stored here cannot add rows to it or take
  // rows out of it.
  const std::vector<TBookmark> Rows = Target.MatchingRows(Condition.get());
  Target.Begin();
  int64_t Count = 0;
  for (const TBookmark& Row : Rows) {
    // A row that can no longer be reached is skipped and not counted.
    if (!Target.GoTo(Row)) continue;
    Target.Edit();
    // Every value is taken before the first is stored: SET a = b, b = a swaps.
    for (size_t i = 0; i < Assignments.size(); ++i) Values[i]->Assign(Assignments[i].Value->Evaluate(), true);
    for (size_t i = 0; i < Fields.size(); ++i) Fields[i]->SetValue(*Values[i]);
    Target.Table().Post();
    ++Count;
  }
  Target.Commit();
  return Count;
}

}  // namespace vev
