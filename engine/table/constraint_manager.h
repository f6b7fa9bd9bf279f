// The constraint manager of a table: constraint definitions, their links and names, and the record check.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/stream.h"
#include "engine/meta/def_lists.h"
#include "engine/meta/record_id.h"

namespace vev {

class TVEVBaseSession;
class TVEVTableData;

// Works on the definitions of its table data's field and index managers.
class TVEVBaseConstraintManager {
 public:
  explicit TVEVBaseConstraintManager(TVEVTableData* Owner) : TableData(Owner) {}
  TVEVBaseConstraintManager(const TVEVBaseConstraintManager&) = delete;
  TVEVBaseConstraintManager& operator=(const TVEVBaseConstraintManager&) = delete;
  ~TVEVBaseConstraintManager() = default;

  void LoadFromStream(TVEVStream& Stream) { ConstraintDefs.LoadFromStream(Stream); }
  void SaveToStream(TVEVStream& Stream) const { ConstraintDefs.SaveToStream(Stream); }

  // Resolves the names in each definition to IDs: the field of a not-null or
  // check constraint, the index and the columns of a unique or primary one.
  void LinkConstraints();
  // Names every unnamed not-null or check constraint
  // "$C_NotNull$<table>$<field>" / "$C_Check$<table>$<field>", with a random
  // number 0..65534 appended while the name is taken.
  void NameConstraints();
  // Checks Record against the constraints in list order and stops at the
  // first violation: raises it, or returns false when RaiseErrors is off.
  // Unique and primary keys are only checked with CheckUnique. For an update
  // RecordID and OldRecord name the record as read before editing; for an
  // insert OldRecord is nullptr.
  bool CheckRecord(const uint8_t* Record, bool CheckUnique, bool RaiseErrors, TVEVBaseSession* Session,
                   const TVEVRecordID& RecordID, const uint8_t* OldRecord);
  // Takes the primary or unique constraint made for an index just created:
  // it gets a new ObjectID and is linked.
  void AddIndexConstraint(std::unique_ptr<TVEVConstraintDef> Constraint);
  // Deletes the first primary or unique constraint enforced by the index.
  void DropIndexConstraint(int32_t IndexID);

  TVEVConstraintDefs ConstraintDefs;
  TVEVTableData* const TableData;

 private:
  const TVEVFieldDefs& Fields() const;
  const TVEVIndexDefs& Indexes() const;
  void Link(TVEVConstraintDef& Constraint) const;
  // A violation: its code and its whole message.
  struct TViolation {
    int32_t Code = 0;
    std::string Text;
  };
  // What the check needs to know of the record being checked.
  struct TChecked {
    const uint8_t* Record;
    bool CheckUnique;
    TVEVBaseSession* Session;
    const TVEVRecordID& RecordID;
    const uint8_t* OldRecord;
  };
  std::optional<TViolation> Violation(const TVEVConstraintDef& Constraint, const TChecked& Checked) const;
  std::optional<TViolation> NotNullViolation(const TVEVConstraintDef& Constraint, const uint8_t* Record) const;
  std::optional<TViolation> CheckViolation(const TVEVConstraintDefCheck& Constraint, const uint8_t* Record) const;
  std::optional<TViolation> KeyViolation(const TVEVConstraintDefUnique& Constraint, const TChecked& Checked) const;
  int32_t FieldNoOfID(int32_t FieldID) const;
};

}  // namespace vev
