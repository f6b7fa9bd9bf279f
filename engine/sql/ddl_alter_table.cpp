// ALTER TABLE: the changes checked against the table, its new definitions built, then the restructure.
#include "engine/sql/ddl_alter_table.h"

#include <algorithm>

#include "engine/base/vev_exception.h"
#include "engine/expr/expr_errors.h"
#include "engine/expr/sql_names.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/ddl_table_defs.h"
#include "engine/sql/sql_errors.h"
#include "engine/sql/table_restructure.h"

namespace vev {

namespace {

// True when a not-null constraint targets FieldName, with names matched by SameSQLName. BuildDefs
// uses it to keep a kept field's NOT NULL, because AddField takes that flag apart from the field
// definition.
bool HasNotNull(const TVEVConstraintDefs& Constraints, const std::string& FieldName) {
  for (int32_t I = 0; I < Constraints.Count(); ++I) {
    const TVEVConstraintDef& Constraint = Constraints.Item(I);
    if (Constraint.ConstraintType == ctNotNull && SameSQLName(Constraint.TargetName, FieldName)) return true;
  }
  return false;
}

}  // namespace

// After the first action, each comma-separated item may start with a new action word or reuse the
// last one. For example, "ALTER TABLE T ADD A INT, B INT, DROP C" adds A and B and drops C.
void TVEVDDLAlterTable::Parse() {
  ExpectWord(RW("ALTER"));
  ExpectWord(RW("TABLE"));
  ParseTable();
  ParseAction();
  do {
    // A new action word switches Action for this item and those after it; RENAME reaches
    // ParseAction and raises there.
    if (IsWord(RW("ADD")) || IsWord(RW("DROP")) || IsWord(RW("MODIFY")) || IsWord(RW("RENAME"))) ParseAction();
    // A DROP item is a bare column name and gets no definition.
    if (Action == TAction::Drop) {
      DroppedColumns.push_back(
          ParseName(SQLError::ColumnNameExpectedAlter, "Field name expected, but '%s' found at line %d, column %d"));
    } else {
      // Fields and FieldActions grow together, so FieldActions[I] is always the action of
      // Fields[I]; CheckChanges and BuildDefs rely on this.
      Fields.emplace_back();
      ParseColumnDefinition(Fields.back(), Action == TAction::Add);
      FieldActions.push_back(Action);
    }
  } while (TakeComma());
  ExpectEnd();
}

void TVEVDDLAlterTable::ParseAction() {
  // RENAME is tested without being taken, so the error is raised with the keyword still current.
  if (IsWord(RW("RENAME"))) throw EVEVException(SQLError::RenameColumnNotImplemented, "Not implemented yet");
  if (TakeWord(RW("ADD")))
    Action = TAction::Add;
  else if (TakeWord(RW("DROP")))
    Action = TAction::Drop;
  else if (TakeWord(RW("MODIFY")))
    Action = TAction::Modify;
  else
    RaiseAtCurrent(SQLError::AlterActionExpected,
                   "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d");
  // COLUMN is optional after any of the three actions.
  TakeWord(RW("COLUMN"));
}

// The steps run in order: transaction check, reading the table, checking the changes, building and
// checking the definitions, then the restructure. The result is always 0.
int64_t TVEVDDLAlterTable::Execute() {
  CheckNotInTransaction(TableRef, "AlterTable");
  TCurrent Current;
  WrapFailure(SQLError::AlterTableFailed, "Error altering table: '%s'", [&] { ReadCurrent(Current); });
  // When nothing is left to change, no restructure runs. For example, ADD IF NOT EXISTS of columns
  // that are all there already.
  if (!CheckChanges(Current)) return 0;
  TVEVDDLTableDefs Defs(TableRef.TableName);
  WrapFailure(SQLError::AlterTableFailed, "Error altering table: '%s'", [&] {
    BuildDefs(Current, Defs);
    Defs.Check(SQLError::KeyFieldNotFound);
  });
  // The restructure makes its cursors and tests table existence through the same database as the
  // table being altered.
  TVEVTableRestructure Restructure(
      [this](const std::string& Name) { return EngineCursor(TableRef, Name); },
      [this](const std::string& Name) { return TableExists(TableRef, Name); });
  WrapFailure(SQLError::RestructureFailed, "Restructure table error: '%s'",
              [&] { Restructure.Run(TableRef.TableName, Defs); });
  return 0;
}

// Copies the physical field, constraint and index definitions from an opened cursor; the cursor is
// released when this returns.
void TVEVDDLAlterTable::ReadCurrent(TCurrent& Current) {
  std::unique_ptr<TVEVLocalCursor> Cursor = OpenEngineCursor(TableRef, TableRef.TableName);
  Current.Fields.AssignDefs(Cursor->PhysicalFieldDefs);
  Current.Constraints.AssignDefs(Cursor->ConstraintDefs);
  for (int32_t I = 0; I < Cursor->IndexDefs.Count(); ++I) {
    const TVEVIndexDef& Index = Cursor->IndexDefs.GetItem(I);
    // Temporary indexes are skipped so the restructure does not rebuild them as lasting ones.
    if (!Index.Temporary) Current.Indexes.InternalAddCreated().Assign(Index);
  }
}

// Drops are verified before any added or modified column. Added holds the names added earlier in
// this statement, so "ADD A INT, ADD A INT" refuses the second entry, or leaves it Unchanged with
// IF NOT EXISTS.
bool TVEVDDLAlterTable::CheckChanges(const TCurrent& Current) {
  for (const std::string& Name : DroppedColumns)
    if (!Current.Fields.FindByName(Name))
      throw EVEVException(SQLError::AlterFieldNotFound, "Field '%s' not found", {Name});
  // Any verified drop counts as a change on its own.
  bool Changes = !DroppedColumns.empty();
  std::vector<std::string> Added;
  for (size_t I = 0; I < Fields.size(); ++I) {
    TSQLFieldDef& Def = Fields[I];
    const bool Exists = Current.Fields.FindByName(Def.Name) != nullptr;
    if (FieldActions[I] == TAction::Modify) {
      if (!Exists) throw EVEVException(SQLError::AlterFieldNotFound, "Field '%s' not found", {Def.Name});
      Changes = true;
      continue;
    }
    const bool AddedBefore = std::any_of(Added.begin(), Added.end(),
                                         [&](const std::string& Name) { return SameSQLName(Name, Def.Name); });
    if ((Exists || AddedBefore) && !Def.IfNotExists)
      throw EVEVException(SQLError::FieldAlreadyExists, "Field by name '%s' already exists", {Def.Name});
    if (Exists || AddedBefore) {
      // Marked Unchanged so BuildDefs neither adds it nor takes its PRIMARY KEY.
      FieldActions[I] = TAction::Unchanged;
      continue;
    }
    Added.push_back(Def.Name);
    Changes = true;
  }
  return Changes;
}

// The loop does not stop at a match, so when a column is modified twice, the last MODIFY wins.
const TSQLFieldDef* TVEVDDLAlterTable::ModifiedColumn(const std::string& Name) const {
  const TSQLFieldDef* Found = nullptr;
  for (size_t I = 0; I < Fields.size(); ++I)
    if (FieldActions[I] == TAction::Modify && SameSQLName(Fields[I].Name, Name)) Found = &Fields[I];
  return Found;
}

bool TVEVDDLAlterTable::IsDropped(const std::string& Name) const {
  return std::any_of(DroppedColumns.begin(), DroppedColumns.end(),
                     [&](const std::string& Dropped) { return SameSQLName(Dropped, Name); });
}

void TVEVDDLAlterTable::BuildDefs(const TCurrent& Current, TVEVDDLTableDefs& Defs) const {
  // The current field names minus the dropped ones; Remains tests a name against this list with
  // SameSQLName.
  std::vector<std::string> Remaining;
  for (int32_t I = 0; I < Current.Fields.Count(); ++I)
    if (!IsDropped(Current.Fields.Item(I).Name())) Remaining.push_back(Current.Fields.Item(I).Name());
  auto Remains = [&](const std::string& Name) {
    return std::any_of(Remaining.begin(), Remaining.end(), [&](const std::string& R) { return SameSQLName(R, Name); });
  };
  // Indexes come first, so that a column that declares the key it had
  // already keeps that one key.
  for (int32_t I = 0; I < Current.Indexes.Count(); ++I) {
    const TVEVIndexDef& Index = Current.Indexes.GetItem(I);
    // An index is kept only if every one of its columns remains. An index over any dropped column
    // is dropped whole.
    const bool Kept = std::all_of(Index.Columns.begin(), Index.Columns.end(),
                                  [&](const TVEVIndexColumn& Column) { return Remains(Column.FieldName); });
    if (Kept) Defs.AddIndex(Index.Name(), Index.Columns, Index.Unique != 0, Index.Primary != 0);
  }
  for (int32_t I = 0; I < Current.Fields.Count(); ++I) {
    const TVEVFieldDef& Field = Current.Fields.Item(I);
    if (IsDropped(Field.Name())) continue;
    // A modified column goes through AddColumn so its NOT NULL and UNIQUE are rebuilt from the new
    // definition. Other fields keep their engine definition and their existing NOT NULL.
    if (const TSQLFieldDef* Modified = ModifiedColumn(Field.Name()))
      Defs.AddColumn(*Modified);
    else
      Defs.AddField(Field, HasNotNull(Current.Constraints, Field.Name()));
  }
  // Added columns come after all existing ones, in statement order.
  for (size_t I = 0; I < Fields.size(); ++I)
    if (FieldActions[I] == TAction::Add) Defs.AddColumn(Fields[I]);
  // PRIMARY KEY from an ADD or MODIFY entry. If the kept indexes already hold the same key,
  // nothing is added; if they hold another key, PrimaryKeyTwice is raised.
  for (size_t I = 0; I < Fields.size(); ++I)
    if (FieldActions[I] != TAction::Unchanged && Fields[I].PrimaryKey) Defs.AddPrimaryKey({{Fields[I].Name, 0, 0, 0}});
  for (int32_t I = 0; I < Current.Constraints.Count(); ++I) {
    const TVEVConstraintDef& Constraint = Current.Constraints.Item(I);
    // Only check constraints are carried over, and only while their target column remains.
    // Not-null and key constraints were rebuilt above by AddField, AddColumn and AddIndex.
    if (Constraint.ConstraintType == ctCheck && Remains(Constraint.TargetName)) Defs.AddCheck(Constraint);
  }
}

}  // namespace vev
