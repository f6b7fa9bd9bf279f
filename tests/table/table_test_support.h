// A memory table for the table layer tests, and a cursor with its own record buffer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/base/memory_manager.h"
#include "engine/memory/memory_database_data.h"
#include "engine/memory/memory_table_data.h"
#include "engine/table/base_session.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_cursor.h"

namespace vev::test {

// Adds a field of Type and Size to Defs and returns it.
inline TVEVFieldDef& AddField(TVEVFieldDefs& Defs, const std::string& Name, TDataType Type, int32_t Size = 0) {
  TVEVFieldDef& Field = Defs.InternalAddCreated();
  Field.SetName(Name);
  Field.SetDataType(Type, Size);
  return Field;
}

// A cursor with a record buffer of its own, once the table is known.
class TTestCursor : public TVEVCursor {
 public:
  TTestCursor(const std::string& Table, TVEVBaseSession* Through) {
    TableName = Table;
    Session = Through;
  }
  void MakeBuffers(int32_t RecordSize) {
    Record = TVEVMemBlock(RecordSize, true);
    Old = TVEVMemBlock(RecordSize, true);
    CurrentRecord = Record.Data();
    OldRecord = Old.Data();
  }

  TVEVMemBlock Record;
  TVEVMemBlock Old;
};

// A memory database of its own (outside the process-wide list) with one
// table made from the given definitions, and a cursor on it.
class TTableFixture {
 public:
  using TBuild = std::function<void(TVEVFieldDefs&, TVEVIndexDefs&, TVEVConstraintDefs&)>;
  TTableFixture(const std::string& Name, const TBuild& Build);

  // Clears the cursor's record buffer and applies the defaults.
  uint8_t* NewRecord();
  // Posts the cursor's record buffer as a new record, with the cursor's
  // steps before it: automatic values, then the constraints.
  bool Post();

  TVEVBaseSession Session;
  TVEVMemoryDatabaseData Database;
  TTestCursor Cursor;
  TVEVMemoryTableData* Table = nullptr;
};

inline TTableFixture::TTableFixture(const std::string& Name, const TBuild& Build) : Cursor(Name, &Session) {
  Session.SessionID = 1;
  TVEVFieldDefs Fields;
  TVEVIndexDefs Indexes;
  TVEVConstraintDefs Constraints;
  Build(Fields, Indexes, Constraints);
  Table = static_cast<TVEVMemoryTableData*>(Database.GetTableData(&Cursor));
  Table->CreateTable(&Cursor, Fields, Indexes, Constraints);
  Cursor.MakeBuffers(Table->RecordManager->RecordBufferSize);
}

inline uint8_t* TTableFixture::NewRecord() {
  ClearRecordBuffer(Table->FieldManager->FieldDefs, Cursor.CurrentRecord);
  Table->FieldManager->ApplyDefaults(Cursor.CurrentRecord);
  return Cursor.CurrentRecord;
}

inline bool TTableFixture::Post() {
  Table->FieldManager->AssignAutoincValues(&Session, Cursor.CurrentRecord);
  Table->ConstraintManager->CheckRecord(Cursor.CurrentRecord, true, true, &Session, {}, nullptr);
  return Table->InsertRecord(&Cursor);
}

}  // namespace vev::test
