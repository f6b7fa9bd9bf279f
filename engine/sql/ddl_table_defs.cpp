// Building a table's engine definitions with the constraints that keep its keys and NOT NULL columns.
#include "engine/sql/ddl_table_defs.h"

#include <algorithm>

#include "engine/base/vev_exception.h"
#include "engine/sql/sql_errors.h"

namespace vev {

namespace {

// For example, prefix "C_PK" with columns ID and NAME gives "C_PK_ID_NAME".
std::string KeyName(const std::string& Prefix, const std::vector<TVEVIndexColumn>& Columns) {
  std::string Name = Prefix;
  for (const TVEVIndexColumn& Column : Columns) Name += "_" + Column.FieldName;
  return Name;
}

// Creates a constraint of Type, appends it, and returns it cast to T. T must be the class
// CreateConstraintDef makes for Type, because the cast is not checked.
template <typename T = TVEVConstraintDef>
T& AddConstraint(TVEVConstraintDefs& List, uint8_t Type) {
  return static_cast<T&>(List.Item(List.InternalAdd(CreateConstraintDef(Type))));
}

}  // namespace

void TVEVDDLTableDefs::AddColumn(const TSQLFieldDef& Def) {
  TVEVFieldDef& Field = Fields.InternalAddCreated();
  Def.ToEngine(Field);
  // The not-null constraint targets the column by name.
  if (Def.NotNull) AddConstraint(Constraints, ctNotNull).TargetName = Def.Name;
  if (Def.Unique) {
    // A single ascending, case-sensitive column.
    const std::vector<TVEVIndexColumn> Columns{{Def.Name, 0, 0, 0}};
    // A column redefined with the key it had keeps that key.
    const std::string Name = KeyName("C_Unique", Columns);
    if (Indexes.IndexOfName(Name) < 0) AddIndex(Name, Columns, true, false);
  }
}

void TVEVDDLTableDefs::AddField(const TVEVFieldDef& Field, bool NotNull) {
  // The existing definition is copied as is; only the NOT NULL flag adds a constraint.
  Fields.InternalAddCreated().Assign(Field);
  if (NotNull) AddConstraint(Constraints, ctNotNull).TargetName = Field.Name();
}

const TVEVIndexDef* TVEVDDLTableDefs::PrimaryKey() const {
  for (int32_t I = 0; I < Indexes.Count(); ++I)
    if (Indexes.GetItem(I).Primary) return &Indexes.GetItem(I);
  return nullptr;
}

void TVEVDDLTableDefs::AddPrimaryKey(const std::vector<TVEVIndexColumn>& Columns) {
  if (const TVEVIndexDef* Existing = PrimaryKey()) {
    // Only column names and their order are compared, not direction or case. (A, B) against (B, A)
    // raises PrimaryKeyTwice.
    const bool Same = Existing->Columns.size() == Columns.size() &&
                      std::equal(Columns.begin(), Columns.end(), Existing->Columns.begin(),
                                 [](const TVEVIndexColumn& A, const TVEVIndexColumn& B) {
                                   return SameDefName(A.FieldName, B.FieldName);
                                 });
    if (Same) return;
    throw EVEVException(SQLError::PrimaryKeyTwice, "Table '%s' cannot have more than one primary key", {TableName});
  }
  AddIndex(KeyName("C_PK", Columns), Columns, true, true);
}

void TVEVDDLTableDefs::AddIndex(const std::string& Name, const std::vector<TVEVIndexColumn>& Columns, bool Unique,
                                bool Primary) {
  std::string Free = Name;
  // The first free name wins: if "C_PK_ID" is taken, "C_PK_ID_2" is tried, then "C_PK_ID_3", and
  // so on.
  for (int32_t Number = 2; Indexes.IndexOfName(Free) >= 0; ++Number) Free = Name + "_" + std::to_string(Number);
  TVEVIndexDef& Index = Indexes.InternalAddCreated();
  Index.SetName(Free);
  Index.Columns = Columns;
  // A primary key is always unique as well.
  Index.Unique = Unique || Primary ? 1 : 0;
  Index.Primary = Primary ? 1 : 0;
  // Plain indexes get no constraint; only unique and primary ones do.
  if (!Index.Unique) return;
  // The constraint takes the index's final, possibly numbered, name as both its own name and its
  // target.
  auto& Key = AddConstraint<TVEVConstraintDefUnique>(Constraints, Primary ? ctPrimaryKey : ctUnique);
  Key.SetName(Free);
  Key.TargetName = Free;
  for (const TVEVIndexColumn& Column : Columns) Key.UniqueColumns.push_back({Column.FieldName, -1});
}

void TVEVDDLTableDefs::AddNamedIndex(const std::string& Name, const std::vector<TVEVIndexColumn>& Columns,
                                     bool Unique) {
  // Unlike AddIndex, a taken name is refused rather than numbered.
  if (Indexes.IndexOfName(Name) >= 0)
    throw EVEVException(SQLError::IndexTwice, "Cannot create index '%s'. Index already exists", {Name});
  AddIndex(Name, Columns, Unique, false);
}

void TVEVDDLTableDefs::AddCheck(const TVEVConstraintDef& Check) {
  // A new constraint of the same type, with the kept one's settings copied into it.
  AddConstraint(Constraints, Check.ConstraintType).Assign(Check);
}

void TVEVDDLTableDefs::Check(int32_t KeyFieldCode) const {
  // Every column of every index must be one of the fields, by IndexOfName.
  for (int32_t I = 0; I < Indexes.Count(); ++I)
    for (const TVEVIndexColumn& Column : Indexes.GetItem(I).Columns)
      if (Fields.IndexOfName(Column.FieldName) < 0)
        throw EVEVException(KeyFieldCode, "Field '%s' not found", {Column.FieldName});
  for (int32_t I = 0; I < Fields.Count(); ++I) {
    const TVEVFieldDef& Field = Fields.Item(I);
    // The level is checked only when a compression algorithm is set. For example, algorithm set
    // with mode 0 or 10 raises, while algorithm 0 ignores the mode.
    if (IsBlobBaseType(Field.BaseDataType) && Field.BlobCompressionAlgorithm != 0 &&
        (Field.BlobCompressionMode < 1 || Field.BlobCompressionMode > 9))
      throw EVEVException(SQLError::BlobCompressionMode,
                          "Invalid BlobCompressionMode (must be in 1..9 range) for blob field '%s'. "
                          "Cannot create table '%s'",
                          {Field.Name(), TableName});
  }
}

}  // namespace vev
