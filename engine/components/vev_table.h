// The engine's table component: one stored table, its index and master link, and table maintenance.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/base/vev_exception.h"
#include "engine/components/component_events.h"
#include "engine/components/vev_dataset.h"
#include "engine/meta/constraint_defs.h"
#include "engine/meta/def_lists.h"

namespace vev {

class TDataSource;

using TVEVDataSetNotifyEvent = std::function<void(TVEVDataSet& DataSet)>;

class TVEVTable : public TVEVDataSet {
 public:
  TVEVTable();
  ~TVEVTable() override;

  // Opens the stored table through a new cursor (the open path).
  std::unique_ptr<TVEVLocalCursor> MakeTableCursor() override;
  // Re-applies the master link.
  void CursorOpened() override;

  const std::string& TableName() const { return TableNameText; }
  // Requires an inactive table.
  void SetTableName(const std::string& Value);
  bool Exclusive() const { return ExclusiveFlag; }
  void SetExclusive(bool Value);
  bool Temporary() const { return TemporaryFlag; }
  // Requires an inactive table; sets DatabaseName to "TEMP".
  void SetTemporary(bool Value);
  // Keep the engine's temporary work of this table in memory.
  bool DisableTempFiles = false;
  bool StoreDefs = false;

  TIndexDefs& IndexDefs() { return IndexDefinitions; }
  const std::string& IndexName() const { return IndexNameText; }
  void SetIndexName(const std::string& Value);
  const std::string& IndexFieldNames() const { return IndexFieldNamesText; }
  void SetIndexFieldNames(const std::string& Value);

  // Master-detail: the table shows only the records whose key fields (the
  // current index's fields, else the master's field names) equal MasterFields
  // of the master's current record.
  TDataSource* MasterSource() const { return Master; }
  void SetMasterSource(TDataSource* Value);
  const std::string& MasterFields() const { return MasterFieldsText; }
  void SetMasterFields(const std::string& Value);

  // Whether the stored table exists; false on any error.
  bool Exists();
  // Removes every record of the inactive table.
  void EmptyAllRecords();
  // Creates the table from FieldDefs and IndexDefs. The table must be inactive.
  void CreateTable();
  // Closes the table if open and removes it.
  void DeleteTable();
  // Opens the table once in repair mode.
  void RepairTable();
  // Reads FieldDefs (inactive: from the stored table) and IndexDefs.
  void UpdateFieldDefs();
  void UpdateIndexDefs();

  // Copies the table with its records to TargetTable in the database file
  // TargetFile ("" or "MEMORY": this table's own database), see the .cpp.
  // Answers true when the copy ran to its end; with IgnoreErrors a refused
  // step appends its text to Message instead of raising.
  bool CopyTableTo(const std::string& TargetTable, const std::string& TargetFile, const std::string& Password,
                   bool CopyIndexes, bool Overwrite, bool IgnoreErrors, int32_t ProgressMin, int32_t ProgressMax,
                   std::string& Message, bool& Continue);

  TVEVDataSetNotifyEvent BeforeCopy, AfterCopy;
  TVEVProgressEvent OnCopyProgress;

 protected:
  bool AcceptRecord() override;
  bool HasRecordCondition() const override;
  void Notification(TComponent* Component, TOperation Operation) override;

 private:
  // Holds a usage bit while it lives.
  class TUsage {
   public:
    TUsage(TVEVTable& Table, int32_t Bit) : Table(Table), Bit(Bit) { Table.SetUsageBit(Bit, true); }
    ~TUsage();
    TUsage(const TUsage&) = delete;
    TUsage& operator=(const TUsage&) = delete;

   private:
    TVEVTable& Table;
    const int32_t Bit;
  };

  // A cursor on the table through the database component's engine session
  // (a usage bit must be held).
  std::unique_ptr<TVEVLocalCursor> NewCursor(bool ForReadOnly, bool ForExclusive);
  void CheckTableName() const;
  // Field definitions for data field objects that have none.
  void AddFieldDefsForFields();
  // The layer's definitions as the engine's.
  void BuildEngineDefs();
  void ReadIndexDefsFrom(const TVEVLocalCursor& From);
  // Makes IndexName / IndexFieldNames the cursor's order.
  void SelectCursorIndex();
  void IndexChanged();
  void MasterChanged();
  // The detail's key field names, one per master field.
  std::vector<std::string> DetailKeyFields() const;
  void CheckNotInTransaction(int32_t Code, const char* Operation);
  // One of CopyTableTo's refusals: raised, or appended to Message.
  bool Refuse(const EVEVException& Error, bool IgnoreErrors, std::string& Message);

  std::string TableNameText;
  bool ExclusiveFlag = false;
  bool TemporaryFlag = false;
  bool RepairFlag = false;
  TIndexDefs IndexDefinitions;
  std::string IndexNameText;
  std::string IndexFieldNamesText;
  TDataSource* Master = nullptr;
  int32_t MasterListener = 0;
  std::string MasterFieldsText;
  // The master's key values the detail shows (while the link is active).
  std::vector<std::unique_ptr<TVEVVariant>> MasterValues;
  bool MasterLinked = false;
  TVEVFieldDefs EngineFieldDefs;
  TVEVIndexDefs EngineIndexDefs;
  TVEVConstraintDefs EngineConstraintDefs;
};

}  // namespace vev
