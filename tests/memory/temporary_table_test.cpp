// Temporary tables through the table data: append-only records, spills of records and index pages, BLOBs, the two databases.
#include "engine/memory/temporary_table_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/memory/memory_database_data.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_blob_stream.h"
#include "memory/memory_test_support.h"
#include "support/error_code.h"
#include "support/fault_file_system.h"
#include "table/table_test_support.h"

namespace vev::test {
namespace {

// Index of NOTE in the list Create builds (ID, NAME, NOTE, PAD), so it picks the field definition
// and is also the field number given to the BLOB calls.
constexpr int32_t NoteField = 2;

// WORK (ID INTEGER, NAME STRING(20), NOTE MEMO, PAD STRING(2000)) indexed on
// NAME. The wide PAD makes records spill long before index pages do.
class TemporaryTableTest : public ::testing::Test {
 protected:
  // The cursor member already holds a pointer to Session, so setting the ID here takes effect
  // before any table is created through that cursor.
  TemporaryTableTest() { Session.SessionID = 2; }

  void Create(bool DisableFiles, int64_t AvailableMemory) {
    // Each call replaces the previous table held in Table, which lets the BLOB test build a
    // memory-only table and then a file-allowed one in one run; DisableFiles and AvailableMemory
    // go straight to the table data.
    Table = std::make_unique<TVEVTemporaryTableData>(&Database, "WORK", 1000, 10, DisableFiles, AvailableMemory);
    TVEVFieldDefs Fields;
    TVEVIndexDefs Indexes;
    AddField(Fields, "ID", dtInteger);
    AddField(Fields, "NAME", dtString, 20);
    AddField(Fields, "NOTE", dtMemo);
    AddField(Fields, "PAD", dtString, 2000);
    TVEVIndexDef& Index = Indexes.InternalAddCreated();
    Index.SetName("BY_NAME");
    Index.SetColumnCount(1);
    Index.Columns[0].FieldName = "NAME";
    Table->CreateTable(&Cursor, Fields, Indexes, {});
    // The record size is only known once CreateTable has laid out the fields, so the cursor
    // buffers are made after it.
    Cursor.MakeBuffers(Table->RecordManager->RecordBufferSize);
    // The table has a single index, so item 0 is BY_NAME; its object ID is what Walk sets as the
    // cursor's index.
    ByName = Table->IndexManager->IndexDefs.GetItem(0).ObjectID;
  }
  // Appends a record whose name sorts in the reverse of its number.
  bool Append(int32_t ID) {
    const TVEVFieldDefs& Fields = Table->FieldManager->FieldDefs;
    ClearRecordBuffer(Fields, Cursor.CurrentRecord);
    SetFieldNull(Cursor.CurrentRecord, 0, false);
    EncodeI32(Cursor.CurrentRecord + Fields.Item(0).MemoryOffset, ID);
    // 900000 - ID keeps six digits for any ID used here, so text order equals numeric order
    // reversed: ID 0 gives "n900000" and ID 1 gives "n899999", which sorts first.
    const std::string Name = "n" + std::to_string(900000 - ID);
    // Copies the terminator too; the seven characters plus terminator fit the 20-character NAME.
    std::memcpy(Cursor.CurrentRecord + Fields.Item(1).MemoryOffset, Name.c_str(), Name.size() + 1);
    SetFieldNull(Cursor.CurrentRecord, 1, false);
    return Table->InsertRecord(&Cursor);
  }
  std::vector<int32_t> Walk(int32_t IndexID) {
    std::vector<int32_t> IDs;
    // -1 walks records in natural (insertion) order; an index object ID walks in that index's
    // order.
    Cursor.CurrentIndexId = IndexID;
    // Placing the cursor before the first record makes the first grmNext return record one; the
    // loop stops on the first result other than grOk.
    Cursor.AtBOF = true;
    Cursor.AtEOF = false;
    while (Table->GetRecord(&Cursor, grmNext) == grOk)
      IDs.push_back(DecodeI32(Cursor.CurrentRecord + Table->FieldManager->FieldDefs.Item(0).MemoryOffset));
    return IDs;
  }
  // What both walks must show after appending IDs 0 .. Count - 1.
  void ExpectRecords(int32_t Count) {
    std::vector<int32_t> Natural(static_cast<size_t>(Count));
    for (int32_t I = 0; I < Count; ++I) Natural[static_cast<size_t>(I)] = I;
    EXPECT_EQ(Walk(-1), Natural);
    std::reverse(Natural.begin(), Natural.end());
    // For Count 3 the natural walk is {0, 1, 2} and the NAME walk is {2, 1, 0}.
    EXPECT_EQ(Walk(ByName), Natural);
  }

  TVEVBaseSession Session;
  TVEVTemporaryDatabaseData Database;
  TTestCursor Cursor{"WORK", &Session};
  std::unique_ptr<TVEVTemporaryTableData> Table;
  int32_t ByName = -1;
};

TEST_F(TemporaryTableTest, RefusesUpdatesAndDeletes) {
  Create(true, 1048576);
  ASSERT_TRUE(Append(0));
  ASSERT_TRUE(Append(1));
  // Bookmark {0, 0} is the first record appended, ID 0.
  Cursor.CurrentBookmark = {0, 0};
  Cursor.AtBOF = Cursor.AtEOF = false;
  ASSERT_EQ(Table->GetRecord(&Cursor, grmCurrent), grOk);
  EncodeI32(Cursor.CurrentRecord + Table->FieldManager->FieldDefs.Item(0).MemoryOffset, 7);
  // The buffer now says ID 7, yet the update is refused, and ExpectRecords(2) below shows records
  // 0 and 1 unchanged by either call.
  EXPECT_FALSE(Table->UpdateRecord(&Cursor));
  EXPECT_FALSE(Table->DeleteRecord(&Cursor));
  ExpectRecords(2);
  // Natural record numbers start at 1, so 2 is the second record.
  Table->SetRecNoNatural(&Cursor, 2);
  EXPECT_EQ(Table->GetRecNoNatural(&Cursor), 2);
  ExpectError(10132, "no fields were specified", [&] { Table->CreateTable(&Cursor, {}, {}, {}); });
}

TEST_F(TemporaryTableTest, RecordsAndIndexPagesSpillAndReadBack) {
  TTempDirScope TempDir;
  // About 2 MB available: a tenth holds about a hundred records and fifty pages.
  Create(false, 2000000);
  // PAD makes each record over 2000 bytes, so the memory share holds under 150 records and 400
  // appends must reach the spill file.
  ASSERT_LT(Table->Records().MaxMemoryRecords, 150);
  for (int32_t ID = 0; ID < 400; ++ID) ASSERT_TRUE(Append(ID));
  EXPECT_TRUE(Table->Records().HasSpillFile());
  ExpectRecords(400);
  // The spill file has no name in the folder even while it holds records.
  EXPECT_EQ(TempDir.NamesInFolder(), 0);

  // Emptying drops the spill file along with the records; the table then accepts appends again
  // from an empty state.
  Table->EmptyTable(&Session);
  EXPECT_EQ(Table->GetRecordCount(&Cursor), 0);
  EXPECT_FALSE(Table->Records().HasSpillFile());
  ASSERT_TRUE(Append(0));
  ExpectRecords(1);
}

TEST_F(TemporaryTableTest, DisableTempFilesNeverMakesAFile) {
  TTempDirScope TempDir;
  // Nothing available: with files allowed every record and page would spill.
  Create(true, 0);
  for (int32_t ID = 0; ID < 300; ++ID) ASSERT_TRUE(Append(ID));
  EXPECT_FALSE(Table->Records().HasSpillFile());
  EXPECT_FALSE(Table->TemporaryPages().HasSpillFile());
  EXPECT_EQ(TempDir.OpenFiles(), 0);
  ExpectRecords(300);
}

TEST_F(TemporaryTableTest, AnInsertWhoseSpillFailsLeavesTheTableAsItWas) {
  TTempDirScope TempDir;
  TFaultFileSystem FileSystem;
  TFileSystemScope Scope(FileSystem);
  Create(false, 2000000);
  // The test shapes the file part around the memory share instead of a fixed count.
  const int64_t InMemory = Table->Records().MaxMemoryRecords;
  // Up to a full block in the file part: the next append writes it.
  int32_t Count = 0;
  while (Count < InMemory + 10) ASSERT_TRUE(Append(Count++));
  FileSystem.Fail(TFaultFileSystem::TCall::Write, 1, ENOSPC);
  // The failed append must leave neither the record nor its index entry: the count and both walks
  // below still match Count records.
  ExpectError(10128, "Cannot write to stream", [&] { Append(Count); });
  EXPECT_EQ(Table->GetRecordCount(&Cursor), Count);
  ExpectRecords(Count);
  while (Count < InMemory + 35) ASSERT_TRUE(Append(Count++));
  ExpectRecords(Count);
}

TEST_F(TemporaryTableTest, BlobValuesAreAppendedAndReadBack) {
  // Both storage modes must give back the same BLOB values.
  for (bool DisableFiles : {true, false}) {
    SCOPED_TRACE(DisableFiles);
    Create(DisableFiles, 1048576);
    TVEVFieldDef& Note = Table->FieldManager->FieldDefs.Item(NoteField);
    std::vector<std::string> Texts;
    for (int32_t ID = 0; ID < 4; ++ID) {
      // Raw and compressed values side by side in one BLOB stream.
      Note.BlobCompressionAlgorithm = ID % 2;
      // Odd IDs use algorithm 1 with mode 6 and even IDs none, so compressed and raw values
      // alternate in one stream.
      Note.BlobCompressionMode = ID % 2 ? 6 : 0;
      // Lengths 1000, 151000, 301000 and 451000 characters, filled with 'a', 'b', 'c' and 'd'.
      Texts.push_back(std::string(static_cast<size_t>(1000 + 150000 * ID), static_cast<char>('a' + ID)));
      ClearRecordBuffer(Table->FieldManager->FieldDefs, Cursor.CurrentRecord);
      std::unique_ptr<TVEVStream> Value = Table->OpenBlobStream(Cursor.CurrentRecord, true, bmWrite, NoteField);
      Value->Write(Texts.back().data(), static_cast<int64_t>(Texts.back().size()));
      // WriteBlob stores the value and leaves its reference in the NOTE slot of the record buffer,
      // which InsertRecord then keeps.
      Table->WriteBlob(Cursor.CurrentRecord, NoteField, *Value);
      SetFieldNull(Cursor.CurrentRecord, 0, false);
      ASSERT_TRUE(Table->InsertRecord(&Cursor));
    }
    for (int32_t ID = 0; ID < 4; ++ID) {
      // The field definition's algorithm is set back to the one used when that record's value was
      // written before the value is opened.
      Note.BlobCompressionAlgorithm = ID % 2;
      // Natural record ID + 1 holds the value written for ID.
      Table->SetRecNoNatural(&Cursor, ID + 1);
      std::unique_ptr<TVEVStream> Value = Table->OpenBlobStream(Cursor.CurrentRecord, false, bmRead, NoteField);
      std::string Read(static_cast<size_t>(Value->GetSize()), '\0');
      Value->Read(Read.data(), Value->GetSize());
      EXPECT_EQ(Read, Texts[static_cast<size_t>(ID)]) << ID;
    }
    // An offset beyond the stream is refused before anything is read.
    EncodeI64(Cursor.CurrentRecord + Table->FieldManager->FieldDefs.Item(NoteField).MemoryOffset, 1LL << 40);
    // Opening with the oversized offset throws 10141.
    ExpectError(10141, "Cannot set stream position", [&] { Table->OpenBlobStream(Cursor.CurrentRecord, false, bmRead, NoteField); });
  }
}

TEST(ProcessDatabases, MemoryAndTempAreInTheProcessWideListOnce) {
  TVEVMemoryDatabaseData& Memory = MemoryDatabaseData();
  TVEVTemporaryDatabaseData& Temporary = TemporaryDatabaseData();
  StartProcessDatabases();
  EXPECT_EQ(Memory.DatabaseName, "MEMORY");
  EXPECT_EQ(Temporary.DatabaseName, "TEMP");
  EXPECT_TRUE(DatabaseDataList().Contains(&Memory));
  EXPECT_TRUE(DatabaseDataList().Contains(&Temporary));
  // Each call returns the same process-wide object.
  EXPECT_EQ(&MemoryDatabaseData(), &Memory);
  EXPECT_FALSE(Memory.FreeIfUnused());
  // Object IDs are handed out one after another, each call one higher.
  const int32_t First = Memory.NextObjectID();
  EXPECT_EQ(Memory.NextObjectID(), First + 1);

  // A table of each kind, as the cursor names it.
  TVEVBaseSession Session;
  TTestCursor Cursor("Scratch", &Session);
  EXPECT_NE(dynamic_cast<TVEVMemoryTableData*>(Memory.GetTableData(&Cursor)), nullptr);
  EXPECT_NE(dynamic_cast<TVEVTemporaryTableData*>(Temporary.GetTableData(&Cursor)), nullptr);
  // The cursor names the table "Scratch", and it is found as "SCRATCH".
  EXPECT_TRUE(Memory.TableExists("SCRATCH"));
  // Both tables are freed so the process-wide databases keep no table from this test.
  Memory.FreeTableData(Memory.FindTableData(&Cursor));
  Temporary.FreeTableData(Temporary.FindTableData(&Cursor));
}

}  // namespace
}  // namespace vev::test
