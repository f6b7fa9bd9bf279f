// A small table over memory for the table layer tests: record, index, table and database data doubles.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/table/base_session.h"
#include "engine/table/database_data.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_cursor.h"
#include "engine/table/table_data.h"

namespace vev::test {

// Adds a field of Type and Size to Defs and returns it.
inline TVEVFieldDef& AddField(TVEVFieldDefs& Defs, const std::string& Name, TDataType Type, int32_t Size = 0) {
  TVEVFieldDef& Field = Defs.InternalAddCreated();
  Field.SetName(Name);
  Field.SetDataType(Type, Size);
  return Field;
}

// Keeps stored records in a vector; the record ID is the slot number in PageNo.
class TMemoryRecordManager : public TVEVBaseRecordManager {
 public:
  explicit TMemoryRecordManager(const TVEVBaseFieldManager& Manager)
      : TVEVBaseRecordManager(Manager.FieldDefs.MemoryRecordSize()), Fields(Manager) {}

  void EmptyAllRecords(TVEVBaseSession*) override {
    Stored.clear();
    RecordCount = 0;
    ++ChangeCount;
  }
  bool InsertRecord(TVEVBaseSession*, const uint8_t* Record, TVEVRecordID& RecordID) override {
    Stored.emplace_back(Fields.FieldDefs.StoredRecordSize());
    Fields.MemoryToStored(Record, Stored.back().data());
    RecordID = {static_cast<int32_t>(Stored.size() - 1), 0};
    ++RecordCount;
    ++ChangeCount;
    return true;
  }
  bool UpdateRecord(TVEVBaseSession*, const uint8_t* Record, const TVEVRecordID& RecordID) override {
    if (!Holds(RecordID)) return false;
    Fields.MemoryToStored(Record, Stored[RecordID.PageNo].data());
    ++ChangeCount;
    return true;
  }
  bool DeleteRecord(TVEVBaseSession*, const TVEVRecordID& RecordID) override {
    if (!Holds(RecordID)) return false;
    Stored[RecordID.PageNo].clear();
    --RecordCount;
    ++ChangeCount;
    return true;
  }
  void GetRecord(TVEVBaseSession*, TVEVNavigationRequest& Request) override {
    if (!Holds(Request.RecordID)) {
      Request.ResultCode = grNotFound;
      return;
    }
    Fields.StoredToMemory(Stored[Request.RecordID.PageNo].data(), Request.RecordBuffer);
    Request.ResultCode = grOk;
  }
  int32_t CompareRecordIDs(const TVEVRecordID& Left, const TVEVRecordID& Right) override {
    return Left.PageNo == Right.PageNo ? 0 : (Left.PageNo > Right.PageNo ? 1 : -1);
  }
  int64_t GetApproxRecordNo(TVEVBaseSession*, const TVEVRecordID& RecordID) override { return RecordID.PageNo + 1; }

  bool Holds(const TVEVRecordID& RecordID) const {
    return RecordID.PageNo >= 0 && RecordID.PageNo < static_cast<int32_t>(Stored.size()) &&
           !Stored[RecordID.PageNo].empty();
  }

  const TVEVBaseFieldManager& Fields;
  // Deleted records leave an empty slot.
  std::vector<std::vector<uint8_t>> Stored;
};

// Answers uniqueness by scanning the stored records on the index's columns.
class TScanIndexManager : public TVEVBaseIndexManager {
 public:
  using TVEVBaseIndexManager::TVEVBaseIndexManager;

  void EmptyAllIndexes(TVEVBaseSession*) override { ++EmptyCalls; }
  bool IsKeyUnique(TVEVBaseSession*, int32_t IndexID, const uint8_t* Record, const TVEVRecordID& RecordID,
                   const uint8_t* OldRecord) override;

  int32_t EmptyCalls = 0;

 private:
  bool SameKey(const TVEVIndexDef& Index, const uint8_t* Left, const uint8_t* Right) const;
};

// A cursor with a record buffer of its own.
class TTestCursor : public TVEVCursor {
 public:
  TTestCursor(const std::string& Table, TVEVBaseSession* Through) {
    TableName = Table;
    Session = Through;
  }
  TVEVMemBlock Record;
  TVEVRecordID RecordID;
};

class TTestTableData : public TVEVTableData {
 public:
  TTestTableData(TVEVDatabaseData* Owner, const std::string& Name);

  void CreateRecordManager() override;
  void CreateTable(TVEVCursor* Cursor, const TVEVFieldDefs& Fields, const TVEVIndexDefs& Indexes,
                   const TVEVConstraintDefs& Constraints) override;
  // Posting a new record: automatic values, constraints, then the record manager.
  bool InsertRecord(TVEVCursor* Cursor) override;

  void CreateIndex(TVEVIndexDef&, TVEVCursor*) override { Unused(); }
  void DropIndex(int32_t, TVEVCursor*) override { Unused(); }
  int64_t GetRecordPositionCount(TVEVBaseSession*) override { return Records().Stored.size(); }
  int64_t RecordIDToPosition(const TVEVRecordID& RecordID) override { return RecordID.PageNo; }
  void PositionToRecordID(int64_t Position, TVEVRecordID& RecordID) override {
    RecordID = {static_cast<int32_t>(Position), 0};
  }
  uint8_t GetRecord(TVEVCursor*, uint8_t) override { return Unused(), 0; }
  bool FindKey(TVEVCursor*, const uint8_t*) override { return Unused(), false; }
  bool FindNearest(TVEVCursor*, int32_t) override { return Unused(), false; }
  void WriteBlob(uint8_t*, int32_t, TVEVStream&) override { Unused(); }
  void FreeBlob(uint8_t*, int32_t FieldNo) override { FreedBlobs.push_back(FieldNo); }
  std::unique_ptr<TVEVStream> OpenBlobStream(uint8_t*, bool, int32_t, int32_t) override { return Unused(), nullptr; }
  void* ReadBlobData(const uint8_t*, int32_t, int64_t&) override { return Unused(), nullptr; }
  void WriteBlobData(uint8_t*, int32_t, const void*, int64_t) override { Unused(); }
  void FreeBlobData(void*&) override { Unused(); }
  bool DeleteRecord(TVEVCursor*) override { return Unused(), false; }
  bool UpdateRecord(TVEVCursor*) override { return Unused(), false; }
  void SetRecNo(TVEVCursor*, int64_t) override { Unused(); }
  int64_t GetRecNo(TVEVCursor*) override { return Unused(), 0; }
  void SetRecNoNatural(TVEVCursor*, int64_t) override { Unused(); }
  int64_t GetRecNoNatural(TVEVCursor*) override { return Unused(), 0; }
  int64_t GetRecordCount(TVEVCursor*) override { return RecordManager->RecordCount; }
  void RefreshSessionCursors(TVEVBaseSession*) override { ++RefreshCalls; }

  TMemoryRecordManager& Records() { return static_cast<TMemoryRecordManager&>(*RecordManager); }

  int32_t Commits = 0;
  int32_t Rollbacks = 0;
  int32_t RefreshCalls = 0;
  std::vector<int32_t> FreedBlobs;

 protected:
  void CommitPageChanges(TVEVBaseSession*) override { ++Commits; }
  void RollbackPageChanges(TVEVBaseSession*) override { ++Rollbacks; }

 private:
  [[noreturn]] static void Unused() { throw std::logic_error("not used by these tests"); }
};

class TTestDatabaseData : public TVEVDatabaseData {
 public:
  TVEVTableData* CreateTableData(TVEVCursor* Cursor) override {
    return AddTableData(std::make_unique<TTestTableData>(this, Cursor->TableName));
  }
  int32_t NextObjectID() override { return ++LastObjectID; }

  int32_t LastObjectID = 0;
  int32_t Commits = 0;
  int32_t Rollbacks = 0;

 protected:
  void CommitPageChanges(TVEVBaseSession*, bool) override { ++Commits; }
  void RollbackPageChanges(TVEVBaseSession*) override { ++Rollbacks; }
};

// A database with one open table made from the given definitions, and a
// cursor with a cleared record buffer on it.
class TTableFixture {
 public:
  using TBuild = std::function<void(TVEVFieldDefs&, TVEVIndexDefs&, TVEVConstraintDefs&)>;
  TTableFixture(const std::string& Name, const TBuild& Build);

  // Clears the cursor's record buffer and applies the defaults.
  uint8_t* NewRecord();
  // Posts the cursor's record buffer as a new record.
  bool Post() { return Table->InsertRecord(&Cursor); }

  TVEVBaseSession Session;
  TTestDatabaseData Database;
  TTestCursor Cursor;
  TTestTableData* Table = nullptr;
};

}  // namespace vev::test
