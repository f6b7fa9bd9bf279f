// The constraint manager of a table: constraint definitions, their links and names, and the record check.
#include "engine/table/constraint_manager.h"

#include <random>

#include "engine/base/vev_exception.h"
#include "engine/table/database_data.h"
#include "engine/table/field_manager.h"
#include "engine/index/index_manager.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_data.h"
#include "engine/value/value_compare.h"

namespace vev {

namespace {

// Primary and unique constraints are enforced through an index; the other types point at a field.
bool IsKeyConstraint(uint8_t Type) { return Type == ctPrimaryKey || Type == ctUnique; }

int32_t RandomNameSuffix() {
  // One generator per thread, seeded once; the distribution covers 0 to 65534, both ends included.
  thread_local std::mt19937 Generator{std::random_device{}()};
  return std::uniform_int_distribution<int32_t>(0, 65534)(Generator);
}

TVEVRawValue RawOf(const TVEVVariant& Value) {
  return {Value.Data(), Value.DataSize(), Value.BaseType(), Value.IsNull()};
}

// The field's bytes are read in place at its offset; text types pass size -1 instead of
// MemorySize. The null flag is false because callers test the field for null first.
TVEVRawValue RawOf(const TVEVFieldDef& Field, const uint8_t* Record) {
  return {Record + Field.MemoryOffset, IsTextBaseType(Field.BaseDataType) ? -1 : Field.MemorySize,
          Field.BaseDataType, false};
}

}  // namespace

const TVEVFieldDefs& TVEVBaseConstraintManager::Fields() const {
  // Code 30469 when there is no table data or no field manager.
  if (!TableData || !TableData->FieldManager) throw EVEVException(30469, "Nil pointer occured");
  return TableData->FieldManager->FieldDefs;
}

const TVEVIndexDefs& TVEVBaseConstraintManager::Indexes() const {
  if (!TableData || !TableData->IndexManager) throw EVEVException(30470, "Nil pointer occured");
  return TableData->IndexManager->IndexDefs;
}

void TVEVBaseConstraintManager::Link(TVEVConstraintDef& Constraint) const {
  // A key constraint's TargetName is an index name and each column is looked up by field name;
  // not-null and check constraints name one field. Codes differ for primary (30325, 30331) and
  // unique (30326, 30332).
  if (IsKeyConstraint(Constraint.ConstraintType)) {
    const bool Primary = Constraint.ConstraintType == ctPrimaryKey;
    const TVEVIndexDef* Index = Indexes().FindByName(Constraint.TargetName);
    if (!Index) throw EVEVException(Primary ? 30325 : 30326, "Index '%s' not found", {Constraint.TargetName});
    Constraint.TargetID = Index->ObjectID;
    for (TVEVUniqueColumn& Column : static_cast<TVEVConstraintDefUnique&>(Constraint).UniqueColumns) {
      const TVEVFieldDef* Field = Fields().FindByName(Column.FieldName);
      if (!Field) throw EVEVException(Primary ? 30331 : 30332, "Field '%s' not found", {Column.FieldName});
      Column.FieldID = Field->ObjectID;
    }
  } else if (Constraint.ConstraintType == ctNotNull || Constraint.ConstraintType == ctCheck) {
    const TVEVFieldDef* Field = Fields().FindByName(Constraint.TargetName);
    if (!Field) throw EVEVException(30027, "Field '%s' not found", {Constraint.TargetName});
    Constraint.TargetID = Field->ObjectID;
  } else {
    // Any other constraint type cannot be linked and raises 30037.
    throw EVEVException(30037, "Not implemented yet");
  }
}

void TVEVBaseConstraintManager::LinkConstraints() {
  // Stops at the first constraint that fails; the ones before it stay linked.
  for (int32_t I = 0; I < ConstraintDefs.Count(); ++I) Link(ConstraintDefs.Item(I));
}

void TVEVBaseConstraintManager::NameConstraints() {
  for (int32_t I = 0; I < ConstraintDefs.Count(); ++I) {
    TVEVConstraintDef& Constraint = ConstraintDefs.Item(I);
    // Named constraints are left as they are; an unnamed key constraint raises 30038.
    if (!Constraint.Name().empty()) continue;
    if (Constraint.ConstraintType != ctNotNull && Constraint.ConstraintType != ctCheck)
      throw EVEVException(30038, "Not implemented yet");
    const std::string Kind = Constraint.ConstraintType == ctNotNull ? "C_NotNull" : "C_Check";
    // The field's own spelling, once linked.
    const TVEVFieldDef* Field = Fields().FindByID(Constraint.TargetID);
    const std::string& FieldName = Field ? Field->Name() : Constraint.TargetName;
    const std::string Base = "$" + Kind + "$" + TableData->TableName + "$" + FieldName;
    std::string Name = Base;
    while (ConstraintDefs.IndexOfName(Name) != -1) Name = Base + std::to_string(RandomNameSuffix());
    Constraint.SetName(Name);
  }
}

int32_t TVEVBaseConstraintManager::FieldNoOfID(int32_t FieldID) const {
  const int32_t FieldNo = Fields().IndexOfID(FieldID);
  if (FieldNo == -1) throw EVEVException(30024, "Field #%d not found", {FieldID});
  return FieldNo;
}

std::optional<TVEVBaseConstraintManager::TViolation> TVEVBaseConstraintManager::NotNullViolation(
    const TVEVConstraintDef& Constraint, const uint8_t* Record) const {
  const int32_t FieldNo = FieldNoOfID(Constraint.TargetID);
  // A not-null constraint is violated only when the field is null, giving 30026.
  if (!IsFieldNull(Record, FieldNo)) return std::nullopt;
  return TViolation{30026, FormatText("Constraint '%s' violated. Value in field '%s' cannot be null",
                                      {Constraint.Name(), Fields().Item(FieldNo).Name()})};
}

std::optional<TVEVBaseConstraintManager::TViolation> TVEVBaseConstraintManager::CheckViolation(
    const TVEVConstraintDefCheck& Constraint, const uint8_t* Record) const {
  const int32_t FieldNo = FieldNoOfID(Constraint.TargetID);
  // A null value passes a check constraint.
  if (IsFieldNull(Record, FieldNo)) return std::nullopt;
  const TVEVFieldDef& Field = Fields().Item(FieldNo);
  const TVEVRawValue Value = RawOf(Field, Record);
  // A null bound is not checked. With MinValue 1 and MaxValue 10, a value of 0 makes the first
  // comparison greater and gives 30029; 11 gives 30030.
  if (!Constraint.MinValue.IsNull() &&
      FoldNullResult(CompareRawValues(RawOf(Constraint.MinValue), Value, false, -1)) == cmpGreater)
    return TViolation{30029, FormatText("Constraint '%s' violated. Value in field '%s' cannot be lower than '%s'",
                                        {Constraint.Name(), Field.Name(), Constraint.MinValue.AsString()})};
  if (!Constraint.MaxValue.IsNull() &&
      FoldNullResult(CompareRawValues(RawOf(Constraint.MaxValue), Value, false, -1)) == cmpLess)
    return TViolation{30030, FormatText("Constraint '%s' violated. Value in field '%s' cannot be greater than '%s'",
                                        {Constraint.Name(), Field.Name(), Constraint.MaxValue.AsString()})};
  return std::nullopt;
}

std::optional<TVEVBaseConstraintManager::TViolation> TVEVBaseConstraintManager::KeyViolation(
    const TVEVConstraintDefUnique& Constraint, const TChecked& Checked) const {
  const bool Primary = Constraint.ConstraintType == ctPrimaryKey;
  if (Primary) {
    // The primary key fails as null only when every column is null; the names are joined with
    // commas, e.g. "a,b". With some columns set the uniqueness test still runs.
    bool AllNull = true;
    std::string Names;
    for (const TVEVUniqueColumn& Column : Constraint.UniqueColumns) {
      AllNull = AllNull && IsFieldNull(Checked.Record, FieldNoOfID(Column.FieldID));
      Names += (Names.empty() ? "" : ",") + Column.FieldName;
    }
    if (AllNull)
      return TViolation{30330, FormatText("Constraint '%s' violated. Value in field '%s' cannot be null",
                                          {Constraint.Name(), Names})};
  }
  if (!TableData->IndexManager) throw EVEVException(30471, "Nil pointer occured");
  // The index manager answers uniqueness for the record in the key index, given the session,
  // RecordID and OldRecord so that an updated record can be told apart from its own old entry.
  if (TableData->IndexManager->IsKeyUnique(Checked.Session, Constraint.TargetID, Checked.Record, Checked.RecordID,
                                           Checked.OldRecord))
    return std::nullopt;
  if (Primary)
    return TViolation{30319, FormatText("Primary Key constraint '%s' violated. Duplicate found.", {Constraint.Name()})};
  return TViolation{30320, FormatText("Constraint unique '%s' violated. Duplicate found.", {Constraint.Name()})};
}

std::optional<TVEVBaseConstraintManager::TViolation> TVEVBaseConstraintManager::Violation(
    const TVEVConstraintDef& Constraint, const TChecked& Checked) const {
  switch (Constraint.ConstraintType) {
    case ctNotNull: return NotNullViolation(Constraint, Checked.Record);
    case ctCheck: return CheckViolation(static_cast<const TVEVConstraintDefCheck&>(Constraint), Checked.Record);
    case ctUnique:
    case ctPrimaryKey:
      // Key constraints are skipped unless CheckUnique is on.
      if (!Checked.CheckUnique) return std::nullopt;
      return KeyViolation(static_cast<const TVEVConstraintDefUnique&>(Constraint), Checked);
    // An unknown constraint type raises 30036.
    default: throw EVEVException(30036, "Not implemented yet");
  }
}

bool TVEVBaseConstraintManager::CheckRecord(const uint8_t* Record, bool CheckUnique, bool RaiseErrors,
                                            TVEVBaseSession* Session, const TVEVRecordID& RecordID,
                                            const uint8_t* OldRecord) {
  // A null Record raises 30472 before any constraint is looked at.
  if (!Record) throw EVEVException(30472, "Nil pointer occured");
  const TChecked Checked{Record, CheckUnique, Session, RecordID, OldRecord};
  for (int32_t I = 0; I < ConstraintDefs.Count(); ++I) {
    // Constraints are checked in list order; the first violation is raised with its code and text,
    // or turned into false.
    std::optional<TViolation> Found = Violation(ConstraintDefs.Item(I), Checked);
    if (!Found) continue;
    if (RaiseErrors) throw EVEVException(Found->Code, std::string_view(Found->Text));
    return false;
  }
  return true;
}

void TVEVBaseConstraintManager::AddIndexConstraint(std::unique_ptr<TVEVConstraintDef> Constraint) {
  if (!Constraint || !TableData->DatabaseData) throw EVEVException(30473, "Nil pointer occured");
  // The ObjectID and table name are set before Link, and Link runs before the constraint joins the
  // list, so a constraint that fails to link is never added.
  Constraint->ObjectID = TableData->DatabaseData->NextObjectID();
  Constraint->TableName = TableData->TableName;
  Link(*Constraint);
  ConstraintDefs.InternalAdd(std::move(Constraint));
}

void TVEVBaseConstraintManager::DropIndexConstraint(int32_t IndexID) {
  for (int32_t I = 0; I < ConstraintDefs.Count(); ++I) {
    const TVEVConstraintDef& Constraint = ConstraintDefs.Item(I);
    // Only the first key constraint on the index is deleted; when there is none nothing happens.
    if (IsKeyConstraint(Constraint.ConstraintType) && Constraint.TargetID == IndexID) {
      ConstraintDefs.Delete(I);
      return;
    }
  }
}

}  // namespace vev
