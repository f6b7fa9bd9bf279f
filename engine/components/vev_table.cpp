/*
 * Runs a dataset over one engine table, reached through the engine session of its database
 * component. MakeTableCursor builds the cursor with NewCursor, opens it (supplying definitions for
 * memory and temporary tables), reads back the index definitions and selects the index. A
 * master-detail link copies the master's values into MasterValues in CursorOpened, and
 * AcceptRecord then compares each record's key fields against them. Maintenance calls (create,
 * delete, empty, repair, copy, definition reads) hold a TUsage on the database component for their
 * duration and work through a separate short-lived cursor. CopyTableTo builds a second table
 * component as the target and always restores this table's open state and position.
 */
#include "engine/components/vev_table.h"

#include <atomic>
#include <utility>

#include "engine/base/vev_exception.h"
#include "engine/components/data_source.h"
#include "engine/components/database_error.h"
#include "engine/components/session_list.h"
#include "engine/components/vev_database.h"
#include "engine/meta/constraint_defs.h"
#include "engine/value/data_types.h"

namespace vev {

namespace {

std::string Trimmed(const std::string& Text) {
  // Spaces, tabs and line breaks count as blank; an all-blank text gives "", and "  T1 " gives
  // "T1".
  const size_t First = Text.find_first_not_of(" \t\r\n");
  if (First == std::string::npos) return {};
  return Text.substr(First, Text.find_last_not_of(" \t\r\n") - First + 1);
}

std::string Upper(std::string Text) {
  // The cast to unsigned char keeps toupper defined for bytes above 127.
  for (char& C : Text) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Text;
}

// Only these types pass their Size to the engine definition; every other type gets size 0 in
// BuildEngineDefs.
bool IsTextFieldType(TFieldType Type) {
  return Type == TFieldType::ftString || Type == TFieldType::ftFixedChar || Type == TFieldType::ftWideString ||
         Type == TFieldType::ftBytes || Type == TFieldType::ftVarBytes || Type == TFieldType::ftGuid;
}

}  // namespace

// Clears Bit on every exit from the scope, including a throw, so a maintenance call never keeps
// its usage of the database component.
TVEVTable::TUsage::~TUsage() {
  try {
    Table.SetUsageBit(Bit, false);
  } catch (...) {
    // Releasing the database component only disconnects it; a failure there
    // leaves nothing of this table behind.
  }
}

TVEVTable::TVEVTable() = default;

TVEVTable::~TVEVTable() {
  // The table closes before the master listener is removed, so no master event reaches a
  // half-destroyed table.
  CloseForDestruction();
  SetMasterSource(nullptr);
}

void TVEVTable::Notification(TComponent* Component, TOperation Operation) {
  TVEVDataSet::Notification(Component, Operation);
  // The master is being freed, so only the pointer and listener id are dropped, without calling
  // RemoveListener on it. MasterLinked false makes AcceptRecord take every record.
  if (Operation == TOperation::opRemove && Component == Master) {
    Master = nullptr;
    MasterListener = 0;
    MasterLinked = false;
  }
}

// Properties.

void TVEVTable::SetTableName(const std::string& Value) {
  CheckInactive();
  TableNameText = Value;
}

void TVEVTable::SetExclusive(bool Value) {
  CheckInactive();
  ExclusiveFlag = Value;
}

void TVEVTable::SetTemporary(bool Value) {
  CheckInactive();
  TemporaryFlag = Value;
  // Turning the flag on also moves the table to the TEMP database; turning it off leaves
  // DatabaseName as it is.
  if (Value) SetDatabaseName("TEMP");
}

void TVEVTable::CheckTableName() const {
  // A name of only whitespace counts as missing.
  if (Trimmed(TableNameText).empty()) DatabaseError("Missing TableName property", this);
}

// Cursors.

std::unique_ptr<TVEVLocalCursor> TVEVTable::NewCursor(bool ForReadOnly, bool ForExclusive) {
  TVEVDatabase* Db = Database();
  // Fails with 10062 when there is no database component or it has no engine session.
  if (Db == nullptr || Db->EngineSession() == nullptr) throw EVEVException(10062, "Nil pointer occured");
  auto Made = std::make_unique<TVEVLocalCursor>(Db->EngineSession(), TableNameText);
  Made->InMemory = InMemory();
  Made->Temporary = TemporaryFlag;
  Made->ReadOnly = ForReadOnly;
  Made->Exclusive = ForExclusive;
  // Temporary files are off when any of the three sources asks for it.
  Made->DisableTempFiles = InMemory() || Db->DisableTempFiles() || DisableTempFiles;
  return Made;
}

std::unique_ptr<TVEVLocalCursor> TVEVTable::MakeTableCursor() {
  CheckTableName();
  std::unique_ptr<TVEVLocalCursor> Made = NewCursor(ReadOnly() || Database()->ReadOnly(), ExclusiveFlag);
  // CreateIfMissing is set only at design time.
  Made->CreateIfMissing = IsDesigning();
  Made->RepairMode = RepairFlag;
  AddFieldDefsForFields();
  // Only memory and temporary tables pass definitions, which lets a missing table be made on open;
  // a disk table must already exist.
  if (TemporaryFlag || InMemory()) {
    // A missing memory or temporary table can then be made on open.
    BuildEngineDefs();
    Made->OpenTable(EngineFieldDefs, EngineIndexDefs, EngineConstraintDefs);
  } else {
    Made->OpenTable();
  }
  // The dataset takes the read-only state from the cursor after open, not the value it asked for.
  SetReadOnly(Made->ReadOnly);
  ReadIndexDefsFrom(*Made);
  // SelectCursorIndex works on CursorPtr, so the new cursor is installed briefly and the old
  // pointer comes back whether selection succeeds or throws. The caller owns the returned cursor.
  TVEVLocalCursor* Saved = std::exchange(CursorPtr, Made.get());
  try {
    SelectCursorIndex();
  } catch (...) {
    CursorPtr = Saved;
    throw;
  }
  CursorPtr = Saved;
  return Made;
}

void TVEVTable::CursorOpened() {
  MasterValues.clear();
  MasterLinked = false;
  TDataSet* MasterData = Master ? Master->DataSet() : nullptr;
  // The link is made only with an active master and a nonempty MasterFields; otherwise
  // MasterValues stays empty and every record passes. Values are stored in MasterFields order,
  // which AcceptRecord pairs with DetailKeyFields.
  if (MasterData != nullptr && MasterData->Active() && !MasterFieldsText.empty()) {
    for (const std::string& Name : SplitFieldNames(MasterFieldsText)) {
      MasterValues.push_back(std::make_unique<TVEVVariant>());
      MasterData->FieldByName(Name).GetValue(*MasterValues.back());
    }
    MasterLinked = true;
  }
  ApplyCursorConditions();
}

// Definitions.

void TVEVTable::AddFieldDefsForFields() {
  for (int32_t i = 0; i < FieldCount(); ++i) {
    TField& Field = Fields(i);
    // Only data fields without a definition are added; existing definitions keep their type and
    // size.
    if (Field.FieldKind() != fkData || FieldDefs().Find(Field.FieldName()) != nullptr) continue;
    FieldDefs().Add(Field.FieldName(), Field.DataType(), Field.Size(), Field.Required);
  }
}

void TVEVTable::BuildEngineDefs() {
  EngineFieldDefs.Clear();
  EngineIndexDefs.Clear();
  EngineConstraintDefs.Clear();
  // All three lists are rebuilt from scratch, so the result reflects only the current FieldDefs
  // and IndexDefinitions.
  for (const TFieldDef& Def : FieldDefs()) {
    TVEVFieldDef& Field = EngineFieldDefs.InternalAddCreated();
    Field.SetName(Def.Name);
    Field.SetDataType(GetDataTypeOfFieldType(Def.DataType), IsTextFieldType(Def.DataType) ? Def.Size : 0);
  }
  for (const TIndexDef& Def : IndexDefinitions) {
    TVEVIndexDef& Index = EngineIndexDefs.InternalAddCreated();
    Index.SetName(Def.Name);
    const std::vector<std::string> Names = SplitFieldNames(Def.Fields);
    Index.SetColumnCount(static_cast<int32_t>(Names.size()));
    for (size_t i = 0; i < Names.size(); ++i) {
      Index.Columns[i].FieldName = Names[i];
      // An index's options apply to every one of its columns.
      Index.Columns[i].Descending = (Def.Options & ixDescending) ? 1 : 0;
      Index.Columns[i].CaseInsensitive = (Def.Options & ixCaseInsensitive) ? 1 : 0;
    }
    // A primary index counts as unique. For example, Fields "A;B" with ixPrimary gives two
    // columns, Unique 1, Primary 1 and a key constraint.
    Index.Unique = (Def.Options & (ixUnique | ixPrimary)) ? 1 : 0;
    Index.Primary = (Def.Options & ixPrimary) ? 1 : 0;
    // A unique index is kept unique by its key constraint; without one a
    // disk table would take duplicate keys.
    if (Index.Unique) EngineConstraintDefs.InternalAdd(KeyConstraintFor(Index));
  }
}

void TVEVTable::ReadIndexDefsFrom(const TVEVLocalCursor& From) {
  IndexDefinitions.Clear();
  for (int32_t i = 0; i < From.IndexDefs.Count(); ++i) {
    const TVEVIndexDef& Index = From.IndexDefs.GetItem(i);
    if (Index.Temporary) continue;
    std::string Names;
    uint8_t Options = 0;
    // ixDescending is set only when there is at least one column and all columns are descending;
    // ixCaseInsensitive is set if any column is. Columns A descending and B ascending therefore
    // give no ixDescending, so mixed per-column settings do not survive a round trip.
    bool AllDescending = Index.ColumnCount() > 0;
    bool AnyCaseInsensitive = false;
    for (const TVEVIndexColumn& Column : Index.Columns) {
      if (!Names.empty()) Names += ';';
      Names += Column.FieldName;
      AllDescending = AllDescending && Column.Descending;
      AnyCaseInsensitive = AnyCaseInsensitive || Column.CaseInsensitive;
    }
    if (Index.Primary) Options |= ixPrimary;
    if (Index.Unique) Options |= ixUnique;
    if (AllDescending) Options |= ixDescending;
    if (AnyCaseInsensitive) Options |= ixCaseInsensitive;
    IndexDefinitions.Add(Index.Name(), Names, Options);
  }
}

void TVEVTable::UpdateFieldDefs() {
  // On an open table the field definitions are left as they are.
  if (Active()) return;
  CheckTableName();
  TUsage Using(*this, ubFieldDefs);
  // A read-only, non-exclusive cursor opened only for reading definitions.
  std::unique_ptr<TVEVLocalCursor> Reader = NewCursor(true, false);
  Reader->OpenTable();
  ReadFieldDefsFrom(*Reader);
}

void TVEVTable::UpdateIndexDefs() {
  if (Active()) {
    // On an open table the definitions are fetched again from its own cursor, with no second
    // cursor.
    CursorPtr->FetchIndexDefs();
    ReadIndexDefsFrom(*CursorPtr);
    return;
  }
  CheckTableName();
  TUsage Using(*this, ubIndexDefs);
  std::unique_ptr<TVEVLocalCursor> Reader = NewCursor(true, false);
  Reader->OpenTable();
  ReadIndexDefsFrom(*Reader);
}

// Index and master link.

void TVEVTable::SelectCursorIndex() {
  TVEVLocalCursor& Engine = CheckedCursor(10063);
  // IndexName takes precedence over IndexFieldNames. A named index must exist on the cursor. Field
  // names select an index made for those fields, and neither selects "", the default order.
  if (!IndexNameText.empty()) {
    if (Engine.IndexDefs.FindByName(IndexNameText) == nullptr)
      DatabaseError("Index '" + IndexNameText + "' not found", this);
    Engine.SelectIndex(IndexNameText);
  } else if (!IndexFieldNamesText.empty()) {
    Engine.SelectIndex(Engine.AddIndexForFields(SplitFieldNames(IndexFieldNamesText)));
  } else {
    Engine.SelectIndex("");
  }
}

void TVEVTable::IndexChanged() {
  if (!Active()) return;
  // Pending edits are resolved and the position is saved before the index changes. CursorOpened
  // then takes the master values again and reapplies conditions, and Resync reloads the buffers in
  // the new order.
  CheckBrowseMode();
  UpdateCursorPos();
  SelectCursorIndex();
  CursorOpened();
  Resync(false, false);
}

void TVEVTable::SetIndexName(const std::string& Value) {
  if (Active()) CheckBrowseMode();
  IndexNameText = Value;
  // Each index setter clears the other property, so at most one of them is set.
  IndexFieldNamesText.clear();
  IndexChanged();
}

void TVEVTable::SetIndexFieldNames(const std::string& Value) {
  if (Active()) CheckBrowseMode();
  IndexFieldNamesText = Value;
  IndexNameText.clear();
  IndexChanged();
}

void TVEVTable::SetMasterSource(TDataSource* Value) {
  if (Value == Master) return;
  if (Master != nullptr) {
    Master->RemoveListener(MasterListener);
    RemoveFreeNotification(Master);
  }
  Master = Value;
  MasterListener = 0;
  if (Master != nullptr) {
    FreeNotification(Master);
    // A field change re-links only when the changed field is one of MasterFields; the listed
    // dataset events always re-link.
    MasterListener = Master->AddListener([this](TDataEvent Event, TField* Field) {
      switch (Event) {
        case deFieldChange:
          for (const std::string& Name : SplitFieldNames(MasterFieldsText))
            if (Field != nullptr && SameName(Field->FieldName(), Name)) MasterChanged();
          break;
        case deDataSetChange:
        case deDataSetScroll:
        case deRecordChange:
        case deUpdateState:
        case deLayoutChange:
          MasterChanged();
          break;
        default:
          break;
      }
    });
  }
  // Runs even when the source is cleared, so an open table drops or adopts the link at once.
  MasterChanged();
}

void TVEVTable::SetMasterFields(const std::string& Value) {
  MasterFieldsText = Value;
  MasterChanged();
}

void TVEVTable::MasterChanged() {
  // Does nothing while closed; CursorOpened sets the link up at the next open.
  if (!Active() || CursorPtr == nullptr) return;
  CheckBrowseMode();
  CursorOpened();
  First();
}

std::vector<std::string> TVEVTable::DetailKeyFields() const {
  const std::vector<std::string> MasterNames = SplitFieldNames(MasterFieldsText);
  std::vector<std::string> Keys;
  // The detail fields come from the leading fields of IndexFieldNames or of the named index, cut
  // to the number of master fields. MasterFields "CustNo" with IndexFieldNames "CustNo;OrderDate"
  // gives ["CustNo"].
  if (!IndexFieldNamesText.empty()) {
    Keys = SplitFieldNames(IndexFieldNamesText);
  } else if (const TIndexDef* Index = IndexDefinitions.Find(IndexNameText); Index && !IndexNameText.empty()) {
    Keys = SplitFieldNames(Index->Fields);
  }
  // With fewer keys than master fields, including no index or an unknown IndexName, the master
  // field names themselves are the detail fields.
  if (Keys.size() < MasterNames.size()) return MasterNames;
  Keys.resize(MasterNames.size());
  return Keys;
}

bool TVEVTable::HasRecordCondition() const { return MasterLinked; }

bool TVEVTable::AcceptRecord() {
  if (!MasterLinked) return true;
  const std::vector<std::string> Keys = DetailKeyFields();
  for (size_t i = 0; i < Keys.size() && i < MasterValues.size(); ++i) {
    TVEVVariant Value;
    FieldByName(Keys[i]).GetValue(Value);
    const TVEVVariant& Wanted = *MasterValues[i];
    // Null matches only null; any other pair must compare equal.
    if (Value.IsNull() || Wanted.IsNull()) {
      if (Value.IsNull() != Wanted.IsNull()) return false;
      continue;
    }
    if (Value.Compare(Wanted, false, false, false) != 0) return false;
  }
  return true;
}

// Table maintenance.

void TVEVTable::CheckNotInTransaction(int32_t Code, const char* Operation) {
  if (Database() != nullptr && Database()->InTransaction())
    throw EVEVException(Code, "Cannot perform '%s' operation on a database in transaction", {std::string(Operation)});
}

bool TVEVTable::Exists() {
  try {
    // Any exception from the check, or from taking the usage, answers false.
    if (Database() != nullptr) return Database()->TableExistsInDatabase(TableNameText);
    TUsage Using(*this, ubTableMaintenance);
    return Database()->TableExistsInDatabase(TableNameText);
  } catch (...) {
    return false;
  }
}

void TVEVTable::EmptyAllRecords() {
  CheckInactive();
  CheckTableName();
  TUsage Using(*this, ubTableMaintenance);
  // Emptying uses a writable, exclusive cursor.
  std::unique_ptr<TVEVLocalCursor> Emptier = NewCursor(false, true);
  Emptier->EmptyTable();
}

void TVEVTable::CreateTable() {
  CheckInactive();
  CheckTableName();
  AddFieldDefsForFields();
  BuildEngineDefs();
  TUsage Using(*this, ubTableMaintenance);
  // The transaction check comes after the usage is taken; if it throws, TUsage's destructor still
  // gives the usage back.
  CheckNotInTransaction(20182, "CreateTable");
  std::unique_ptr<TVEVLocalCursor> Creator = NewCursor(false, true);
  Creator->CreateTable(EngineFieldDefs, EngineIndexDefs, EngineConstraintDefs);
}

void TVEVTable::DeleteTable() {
  // Unlike the other maintenance calls, DeleteTable closes the table itself instead of refusing an
  // open one.
  Close();
  CheckTableName();
  TUsage Using(*this, ubTableMaintenance);
  CheckNotInTransaction(20183, "DeleteTable");
  std::unique_ptr<TVEVLocalCursor> Deleter = NewCursor(false, true);
  Deleter->DeleteTable();
}

void TVEVTable::RepairTable() {
  CheckInactive();
  CheckTableName();
  TUsage Using(*this, ubRepair);
  std::unique_ptr<TVEVLocalCursor> Repairer = NewCursor(false, ExclusiveFlag);
  Repairer->RepairMode = true;
  // Opening with RepairMode set is the repair itself; the cursor is freed on return.
  Repairer->OpenTable();
}

bool TVEVTable::Refuse(const EVEVException& Error, bool IgnoreErrors, std::string& Message) {
  // Without IgnoreErrors a copy of Error is thrown. Otherwise its text is appended on a new line.
  // It returns false either way, for callers to return directly.
  if (!IgnoreErrors) throw Error;
  if (!Message.empty()) Message += '\n';
  Message += Error.what();
  return false;
}

// The copy runs in these steps:
//   1. the table is closed and opened again (its position is remembered);
//   2. the target database: an auxiliary database component on TargetFile,
//      connected with Password, or this table's own; copying a table onto
//      itself is refused (30447);
//   3. every field definition needs a field object (20297);
//   4. a target table component with the field and, with CopyIndexes, the
//      index definitions;
//   5. an existing target is replaced with Overwrite, else refused (30448,
//      10515 in memory); a missing one is created (30450 when that fails);
//   6. the records are copied, with progress between the two bounds;
//   7. in every case the table returns to its former state.
bool TVEVTable::CopyTableTo(const std::string& TargetTable, const std::string& TargetFile,
                            const std::string& Password, bool CopyIndexes, bool Overwrite, bool IgnoreErrors,
                            int32_t ProgressMin, int32_t ProgressMax, std::string& Message, bool& Continue) {
  // Shared by every copy, so auxiliary names run "TempDb1", "TempDb2" and so on, and never repeat
  // within a run.
  static std::atomic<int32_t> AuxiliaryCount{0};
  Continue = true;
  const bool WasActive = Active();
  const TBookmark Mark = WasActive ? GetBookmark() : TBookmark();
  std::unique_ptr<TVEVDatabase> Auxiliary;
  std::unique_ptr<TVEVTable> Target;
  // The target closes before the auxiliary database disconnects, because the target uses it.
  // Disconnect errors are ignored so that this table always returns to its former state and
  // position.
  auto Restore = [&]() {
    if (Target) {
      Target->CloseForDestruction();
      Target.reset();
    }
    if (Auxiliary) {
      try {
        Auxiliary->SetConnected(false);
      } catch (...) {
      }
      Auxiliary.reset();
    }
    if (!WasActive) {
      Close();
      return;
    }
    if (!Active()) Open();
    if (!Mark.empty() && BookmarkValid(Mark)) GotoBookmark(Mark);
  };
  try {
    // Reopening puts the table into a known open state before copying.
    Close();
    Open();
    if (BeforeCopy) BeforeCopy(*this);
    // 2. The target database.
    std::string TargetDatabase = DatabaseName();
    if (!TargetFile.empty() && !SameName(TargetFile, "MEMORY")) {
      Auxiliary = std::make_unique<TVEVDatabase>();
      TargetDatabase = "TempDb" + std::to_string(++AuxiliaryCount);
      try {
        Auxiliary->SetDatabaseName(TargetDatabase);
        Auxiliary->SetSessionName(SessionName());
        Auxiliary->SetDatabaseFileName(TargetFile);
        Auxiliary->SetPassword(Password);
        Auxiliary->SetConnected(true);
      } catch (const EVEVException& Error) {
        // The auxiliary is reset here, so Restore does not disconnect a component that never
        // connected.
        Auxiliary.reset();
        if (!IgnoreErrors) throw;
        Refuse(Error, true, Message);
        Restore();
        return false;
      }
    } else if (SameName(TargetFile, "MEMORY")) {
      TargetDatabase = "MEMORY";
    }
    // Names are compared in upper case, so "Orders" onto "ORDERS" in the same database is refused.
    // Without IgnoreErrors, Refuse throws, and the outer catch restores and rethrows.
    if (Upper(TargetDatabase) == Upper(DatabaseName()) && Upper(TargetTable) == Upper(TableNameText)) {
      Refuse(EVEVException(30447, "Cannot copy table '%s.%s' into it self", {TargetDatabase, TargetTable}),
             IgnoreErrors, Message);
      Restore();
      return false;
    }
    // 3. Field objects for every field.
    for (const TFieldDef& Def : FieldDefs())
      if (FindField(Def.Name) == nullptr)
        throw EVEVException(20297, "Cannot copy table \"" + TableNameText + "\". Field object for field \"" +
                                       Def.Name + "\" is not created.");
    // 4. The target component.
    Target = std::make_unique<TVEVTable>();
    Target->SetSessionName(SessionName());
    Target->SetDatabaseName(TargetDatabase);
    // Temporary and in-memory settings carry over only when there is no target file.
    if (TargetFile.empty()) {
      if (TemporaryFlag) Target->SetTemporary(true);
      if (InMemory()) Target->SetInMemory(true);
    }
    Target->SetTableName(TargetTable);
    for (const TFieldDef& Def : FieldDefs()) Target->FieldDefs().Add(Def.Name, Def.DataType, Def.Size, Def.Required);
    if (CopyIndexes)
      for (const TIndexDef& Def : IndexDefinitions) Target->IndexDefs().Add(Def.Name, Def.Fields, Def.Options);
    // 5. Existing, replaced or new.
    if (Target->Exists()) {
      if (!Overwrite) {
        const bool Memory = SameName(TargetDatabase, "MEMORY");
        Refuse(EVEVException(Memory ? 10515 : 30448, "Table '%s.%s' already exists", {TargetDatabase, TargetTable}),
               IgnoreErrors, Message);
        Restore();
        return false;
      }
      // Overwrite replaces the target with a new, empty table built from the copied definitions.
      Target->DeleteTable();
      Target->CreateTable();
    } else {
      try {
        Target->CreateTable();
      } catch (const std::exception& Error) {
        // Any exception from creating the table is turned into 30450, with its text included in
        // the message.
        Refuse(EVEVException(30450, "Create table '%s.%s' error: '%s'",
                             {TargetDatabase, TargetTable, std::string(Error.what())}),
               IgnoreErrors, Message);
        Restore();
        return false;
      }
    }
    // 6. The records.
    Target->Open();
    // If the first progress call sets Continue false, no records are copied, but the target is
    // still closed and the call returns true.
    if (OnCopyProgress) OnCopyProgress(this, ProgressMin, Continue);
    if (Continue) {
      CheckedCursor(10064).CopyRecordsTo(*Target->Cursor());
      if (OnCopyProgress) OnCopyProgress(this, ProgressMax, Continue);
    }
    Target->Close();
    if (AfterCopy) AfterCopy(*this);
  } catch (...) {
    Restore();
    throw;
  }
  Restore();
  return true;
}

}  // namespace vev
