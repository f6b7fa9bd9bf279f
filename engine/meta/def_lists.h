// The typed definition lists of a table: fields, indexes and constraints.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/meta/constraint_defs.h"
#include "engine/meta/field_def.h"
#include "engine/meta/index_def.h"
#include "engine/meta/meta_defs.h"

namespace vev {

// Column options of the column-list lookups.
inline constexpr std::string_view ColumnAscending = "ASC";
inline constexpr std::string_view ColumnDescending = "DESC";
inline constexpr std::string_view ColumnCaseSensitive = "CASE";
inline constexpr std::string_view ColumnCaseInsensitive = "NO_CASE";

// Field definitions, in record order.
class TVEVFieldDefs : public TVEVMetaObjectDefs {
 public:
  TVEVFieldDef& InternalAddCreated() override;
  TVEVFieldDef& Item(int32_t Index) const { return static_cast<TVEVFieldDef&>(TVEVMetaObjectDefs::Item(Index)); }
  TVEVFieldDef* FindByName(std::string_view Name) const {
    return static_cast<TVEVFieldDef*>(TVEVMetaObjectDefs::FindByName(Name));
  }
  TVEVFieldDef* FindByID(int32_t ID) const { return static_cast<TVEVFieldDef*>(TVEVMetaObjectDefs::FindByID(ID)); }

  // Lays the fields out one after another behind the null bitmap, in memory
  // (MemoryOffset) and in a stored record (DataOffset).
  void CalculateOffsets();
  // Bytes of the null bitmap: one bit per field.
  int32_t NullBitmapSize() const { return (Count() + 7) / 8; }
  // Bitmap plus every MemorySize / DataSize. Throw 10131 for a list without fields.
  int32_t MemoryRecordSize() const;
  int32_t StoredRecordSize() const;

 protected:
  std::string_view ClassName() const override { return "TVEVFieldDefs"; }
  void CheckItemClass(const TVEVMetaObjectDef& Item) const override {
    (void)dynamic_cast<const TVEVFieldDef&>(Item);
  }
};

// Index definitions. Temporary indexes stay in memory: the stored count and
// items leave them out.
class TVEVIndexDefs : public TVEVMetaObjectDefs {
 public:
  TVEVIndexDef& InternalAddCreated() override;
  TVEVIndexDef& GetItem(int32_t Index) const {
    return static_cast<TVEVIndexDef&>(TVEVMetaObjectDefs::Item(Index));
  }
  // Replaces the item at Index, freeing the old one.
  void SetItem(int32_t Index, std::unique_ptr<TVEVIndexDef> Item);
  TVEVIndexDef* FindByName(std::string_view Name) const {
    return static_cast<TVEVIndexDef*>(TVEVMetaObjectDefs::FindByName(Name));
  }
  TVEVIndexDef* FindByID(int32_t ID) const { return static_cast<TVEVIndexDef*>(TVEVMetaObjectDefs::FindByID(ID)); }

  // The ObjectID of the first index, in list order, that serves FieldNames in
  // this order: it has at least that many columns, is not a temporary index
  // of another session, and for each position names the field (ignoring
  // case), runs in the asked direction ("ASC" / "DESC") and, for text fields,
  // matches the asked case option ("CASE" / "NO_CASE"). -1 when none does.
  // Throws 10276 / 10277 when Directions / CaseOptions differ in length from
  // FieldNames.
  int32_t FindIndexForColumns(const std::vector<std::string>& FieldNames, const std::vector<std::string>& Directions,
                              const std::vector<std::string>& CaseOptions, const TVEVFieldDefs& Fields,
                              int32_t SessionID) const;
  bool HasIndexForColumns(const std::vector<std::string>& FieldNames, const std::vector<std::string>& Directions,
                          const std::vector<std::string>& CaseOptions, const TVEVFieldDefs& Fields,
                          int32_t SessionID) const {
    return FindIndexForColumns(FieldNames, Directions, CaseOptions, Fields, SessionID) != -1;
  }

 protected:
  std::string_view ClassName() const override { return "TVEVIndexDefs"; }
  void CheckItemClass(const TVEVMetaObjectDef& Item) const override {
    (void)dynamic_cast<const TVEVIndexDef&>(Item);
  }
  bool IsStored(const TVEVMetaObjectDef& Item) const override {
    return !static_cast<const TVEVIndexDef&>(Item).Temporary;
  }
};

// Fills Index with one column per name: Descending for "DESC",
// CaseInsensitive for "NO_CASE", MaxIndexedSize 20 (used for temporary
// indexes). Throws 10278 / 10279 when Directions / CaseOptions differ in
// length from FieldNames.
void FillIndexDefFromColumns(TVEVIndexDef& Index, const std::vector<std::string>& FieldNames,
                             const std::vector<std::string>& Directions, const std::vector<std::string>& CaseOptions);

// Constraint definitions. Each stored item is preceded by its type byte.
class TVEVConstraintDefs : public TVEVMetaObjectDefs {
 public:
  TVEVConstraintDef& Item(int32_t Index) const {
    return static_cast<TVEVConstraintDef&>(TVEVMetaObjectDefs::Item(Index));
  }
  TVEVConstraintDef* FindByName(std::string_view Name) const {
    return static_cast<TVEVConstraintDef*>(TVEVMetaObjectDefs::FindByName(Name));
  }
  TVEVConstraintDef* FindByID(int32_t ID) const {
    return static_cast<TVEVConstraintDef*>(TVEVMetaObjectDefs::FindByID(ID));
  }
  // Names the table on every constraint, as when they are attached to it.
  void SetTableName(std::string_view TableName);
  // Throws "Not implemented yet" with Code when a constraint has a type
  // without a class (1, or above 4), before a table is created with them.
  void CheckTypesImplemented(int32_t Code) const;

 protected:
  std::string_view ClassName() const override { return "TVEVConstraintDefs"; }
  void CheckItemClass(const TVEVMetaObjectDef& Item) const override {
    (void)dynamic_cast<const TVEVConstraintDef&>(Item);
  }
  // Throws 30316 "Unknown Constraint Type" for a stored type without a class.
  void LoadItem(TVEVStreamFieldReader& Reader, TVEVStream& Stream) override;
  void SaveItem(TVEVStreamFieldWriter& Writer, TVEVStream& Stream, const TVEVMetaObjectDef& Item) const override;
  // Throws 30035 "Not implemented yet" for a type without a class.
  std::unique_ptr<TVEVMetaObjectDef> CopyOf(const TVEVMetaObjectDef& Source) const override;
};

}  // namespace vev
