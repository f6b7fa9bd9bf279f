// Shared fixture of the disk table tests: a database file with the table MEMBERS, cursors on it and readers of its records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "disk/disk_test_support.h"
#include "engine/base/byte_coding.h"
#include "engine/disk/database_checker.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/disk/free_space_manager.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_blob_stream.h"
#include "table/table_test_support.h"

namespace vev::test {

// One record of MEMBERS.
struct TMember {
  int32_t ID = 0;
  std::string Name;
  std::string Note;
  bool operator==(const TMember&) const = default;
};

inline void PrintTo(const TMember& Member, std::ostream* Out) {
  *Out << "{" << Member.ID << ", " << Member.Name << ", note of " << Member.Note.size() << " bytes}";
}

// A note of Size bytes that compresses somewhat, different per Seed.
inline std::string NoteText(size_t Size, uint32_t Seed) {
  std::string Text;
  uint32_t X = Seed;
  while (Text.size() < Size) {
    X = X * 1103515245 + 12345;
    Text += "contributie " + std::to_string((X >> 8) % 9000) + (X % 3 ? " voldaan; " : " open; ");
  }
  Text.resize(Size);
  return Text;
}

class DiskTableFile : public DiskFile {
 protected:
  using DiskFile::Open;
  static constexpr int32_t IdField = 0;
  static constexpr int32_t NameField = 1;
  static constexpr int32_t NoteField = 2;
  static constexpr const char* Members = "MEMBERS";

  // MEMBERS (ID AUTOINC, NAME STRING(30), NOTE MEMO) with the unique index
  // BY_NAME and its constraint.
  static void MemberDefs(TVEVFieldDefs& Fields, TVEVIndexDefs& Indexes, TVEVConstraintDefs& Constraints) {
    AddField(Fields, "ID", dtAutoInc);
    AddField(Fields, "NAME", dtString, 30);
    TVEVFieldDef& Note = AddField(Fields, "NOTE", dtMemo);
    Note.BlobCompressionAlgorithm = 1;
    Note.BlobCompressionMode = 5;
    Note.BlobBlockSize = 4096;
    TVEVIndexDef& ByName = Indexes.InternalAddCreated();
    ByName.SetName("BY_NAME");
    ByName.SetColumnCount(1);
    ByName.Columns[0].FieldName = "NAME";
    ByName.Unique = 1;
    std::unique_ptr<TVEVConstraintDef> Unique = CreateConstraintDef(ctUnique);
    Unique->SetName("UNIQUE_NAME");
    Unique->TargetName = "BY_NAME";
    static_cast<TVEVConstraintDefUnique&>(*Unique).UniqueColumns.push_back({"NAME", -1});
    Constraints.InternalAdd(std::move(Unique));
  }

  // A new database file (left closed by creation) that Session attaches to.
  void MakeDatabase(const TVEVPassword& Password = {}, bool MultiUser = false, uint16_t PageSize = 4096) {
    Db = std::make_unique<TVEVDiskDatabaseData>(Name);
    Db->Password = Password;
    Db->PageSize = PageSize;
    Db->MaxConnections = 8;
    Db->CreateDatabase();
    Session.MultiUser = MultiUser;
    Db->AttachHandle(&Session);
  }

  // Detaches (which closes the database) and attaches again.
  void Reattach() {
    Db->DetachHandle(&Session);
    ASSERT_FALSE(Db->IsOpen());
    Db->AttachHandle(&Session);
  }

  TVEVDiskTableData& Table(TVEVCursor& Cursor) {
    return static_cast<TVEVDiskTableData&>(*Db->GetTableData(&Cursor));
  }

  void CreateMembers(const std::string& TableName = Members) {
    TTestCursor Creator(TableName, &Session);
    TVEVFieldDefs Fields;
    TVEVIndexDefs Indexes;
    TVEVConstraintDefs Constraints;
    MemberDefs(Fields, Indexes, Constraints);
    Table(Creator).CreateTable(&Creator, Fields, Indexes, Constraints);
  }

  // Opens the cursor's table and gives it record buffers.
  TVEVDiskTableData& Open(TTestCursor& Cursor) {
    TVEVDiskTableData& Data = Table(Cursor);
    Data.AddCursor(&Cursor);
    Cursor.MakeBuffers(Data.RecordManager->RecordBufferSize);
    return Data;
  }

  int32_t IndexId(TVEVDiskTableData& Data, const std::string& IndexName) {
    return Data.IndexManager->IndexDefs.FindByName(IndexName)->ObjectID;
  }

  // Fills the cursor's buffer as a dataset does for a new record: defaults,
  // the name, the note through a BLOB stream.
  void Fill(TVEVDiskTableData& Data, TTestCursor& Cursor, const std::string& MemberName, const std::string& Note) {
    const TVEVFieldDefs& Defs = Data.FieldManager->FieldDefs;
    uint8_t* Record = Cursor.CurrentRecord;
    std::memset(Record + Defs.Item(NameField).MemoryOffset, 0, Defs.Item(NameField).MemorySize);
    std::memcpy(Record + Defs.Item(NameField).MemoryOffset, MemberName.data(), MemberName.size());
    SetFieldNull(Record, NameField, false);
    if (Note.empty()) return;
    std::unique_ptr<TVEVStream> Stream = Data.OpenBlobStream(&Session, Record, true, bmWrite, NoteField);
    Stream->Write(Note.data(), static_cast<int64_t>(Note.size()));
    Data.WriteBlob(Record, NoteField, *Stream);
  }

  // Inserts a member as a dataset posts it; returns the record's ID.
  TVEVRecordID Insert(TTestCursor& Cursor, const std::string& MemberName, const std::string& Note = "") {
    TVEVDiskTableData& Data = Table(Cursor);
    ClearRecordBuffer(Data.FieldManager->FieldDefs, Cursor.CurrentRecord);
    Data.FieldManager->ApplyDefaults(Cursor.CurrentRecord);
    Fill(Data, Cursor, MemberName, Note);
    Data.FieldManager->AssignAutoincValues(Cursor.Session, Cursor.CurrentRecord);
    Data.ConstraintManager->CheckRecord(Cursor.CurrentRecord, true, true, Cursor.Session, {}, nullptr);
    EXPECT_TRUE(Data.InsertRecord(&Cursor));
    return Cursor.CurrentBookmark;
  }

  TMember Current(TVEVDiskTableData& Data, TTestCursor& Cursor) {
    const TVEVFieldDefs& Defs = Data.FieldManager->FieldDefs;
    uint8_t* Record = Cursor.CurrentRecord;
    TMember Member;
    Member.ID = DecodeI32(Record + Defs.Item(IdField).MemoryOffset);
    Member.Name = reinterpret_cast<const char*>(Record + Defs.Item(NameField).MemoryOffset);
    if (!IsFieldNull(Record, NoteField)) {
      std::unique_ptr<TVEVStream> Stream = Data.OpenBlobStream(Cursor.Session, Record, false, bmRead, NoteField);
      Member.Note.resize(static_cast<size_t>(Stream->GetSize()));
      EXPECT_EQ(Stream->Read(Member.Note.data(), Stream->GetSize()), Stream->GetSize());
      Data.FreeBlob(Record, NoteField);
    }
    return Member;
  }

  // Every member in the order of the index (-1: natural order).
  std::vector<TMember> ReadAll(TTestCursor& Cursor, int32_t IndexID = -1) {
    TVEVDiskTableData& Data = Table(Cursor);
    Cursor.CurrentIndexId = IndexID;
    Cursor.AtBOF = true;
    Cursor.AtEOF = false;
    std::vector<TMember> Result;
    while (Data.GetRecord(&Cursor, grmNext) == grOk) Result.push_back(Current(Data, Cursor));
    return Result;
  }

  // Stands the cursor on the member named MemberName.
  void GoTo(TTestCursor& Cursor, const std::string& MemberName) {
    TVEVDiskTableData& Data = Table(Cursor);
    Cursor.CurrentIndexId = -1;
    Cursor.AtBOF = true;
    Cursor.AtEOF = false;
    while (Data.GetRecord(&Cursor, grmNext) == grOk)
      if (Current(Data, Cursor).Name == MemberName) return;
    FAIL() << MemberName << " not found";
  }

  // What the checker reports on the file, read by a page manager of its own.
  TVEVDatabaseReport Check(const TVEVPassword& Password = {}) {
    TVEVDiskPageManager Manager;
    Open(Manager, Password, false, true);
    return TVEVDatabaseChecker(Manager).Run();
  }
  static std::string ViolationsOf(const TVEVDatabaseReport& Report) {
    std::string Text;
    for (const TVEVCheckViolation& V : Report.Violations)
      Text += "page " + std::to_string(V.PageNo) + ": " + V.Text + "\n";
    return Text;
  }
  static int64_t UsedPages(const TVEVDatabaseReport& Report) {
    return std::accumulate(Report.PageTypeCounts.begin(), Report.PageTypeCounts.end(), int64_t{0});
  }

  // Pages the free space map of the open database marks used.
  int64_t MarkedUsed() {
    TVEVDatabaseFreeSpaceManager& Map = *Db->DiskPages().FreeSpaceManager();
    int64_t Used = 0;
    for (int32_t PageNo = 0; PageNo < Map.TotalPageCount(); ++PageNo) Used += Map.IsPageUsed(PageNo) ? 1 : 0;
    return Used;
  }

  std::unique_ptr<TVEVDiskDatabaseData> Db;
  TVEVBaseSession Session;
};

}  // namespace vev::test
