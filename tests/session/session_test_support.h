// What the session tests share: a database of each kind opened through a session, and MEMBERS cursors on it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/meta/constraint_defs.h"
#include "engine/session/local_cursor.h"
#include "engine/table/table_blob_stream.h"
#include "engine/session/local_session.h"
#include "engine/table/record_layout.h"
#include "support/temp_file.h"
#include "table/table_test_support.h"

namespace vev::test {

// A database kind: the file name a session opens it by ("" for a new file).
struct TDatabaseKind {
  std::string Name;
  std::string FileName;
};

// MEMBERS (ID INTEGER, NAME STRING(20) NOT NULL, NOTE MEMO).
inline void MemberDefs(TVEVFieldDefs& Fields, TVEVConstraintDefs& Constraints, uint8_t NoteAlgorithm = 1) {
  AddField(Fields, "ID", dtInteger);
  AddField(Fields, "NAME", dtString, 20);
  TVEVFieldDef& Note = AddField(Fields, "NOTE", dtMemo);
  Note.BlobCompressionAlgorithm = NoteAlgorithm;
  Note.BlobCompressionMode = 5;
  Note.BlobBlockSize = 512;
  auto NotNull = std::make_unique<TVEVConstraintDefNotNull>();
  NotNull->SetName("NAME_REQUIRED");
  NotNull->TargetName = "NAME";
  Constraints.InternalAdd(std::move(NotNull));
}

// Creates MEMBERS through a cursor (replacing one left by an earlier test).
inline void CreateMembers(TVEVLocalSession& Session, uint8_t NoteAlgorithm = 1,
                          const std::string& Table = "MEMBERS") {
  TVEVLocalCursor Creator(&Session, Table);
  TVEVFieldDefs Fields;
  TVEVConstraintDefs Constraints;
  MemberDefs(Fields, Constraints, NoteAlgorithm);
  Creator.CreateTable(Fields, {}, Constraints);
}

// A cursor on MEMBERS with a dataset record buffer and an old-record buffer.
class TMembersCursor {
 public:
  TMembersCursor(TVEVLocalSession& Session, const std::string& Table = "MEMBERS") : Cursor(&Session, Table) {}
  ~TMembersCursor() {
    Cursor.ReleaseBuffer(Buffer);
    Cursor.ReleaseBuffer(Old);
  }
  void Open() {
    Cursor.OpenTable();
    Buffer = Cursor.AllocateBuffer();
    Old = Cursor.AllocateBuffer();
    Cursor.CurrentRecord = Buffer;
    Cursor.OldRecord = Old;
  }
  // Builds a new record in the buffer and posts it; the result code.
  int32_t Insert(int32_t ID, const char* Name) {
    Cursor.ClearRecord(Buffer, true);
    Cursor.BeginInsert();
    Cursor.WriteField(Buffer, 0, &ID, 4);
    if (Name) Cursor.WriteField(Buffer, 1, Name, static_cast<int32_t>(std::strlen(Name)) + 1);
    Cursor.PostRecord(true);
    return Cursor.LastErrorCode;
  }
  // Stands on the record with ID; false when there is none.
  bool Find(int32_t ID) {
    Cursor.GoBeforeFirst();
    while (Cursor.FetchRecord(grmNext) == frOk)
      if (IdOf() == ID) return true;
    return false;
  }
  // BeginEdit, the new name, PostRecord; the result code.
  int32_t Rename(const char* Name) {
    std::memcpy(Old, Buffer, static_cast<size_t>(Cursor.RecordBufferSize));
    Cursor.BeginEdit();
    if (Cursor.LastErrorCode != 0) return Cursor.LastErrorCode;
    Cursor.WriteField(Buffer, 1, Name, static_cast<int32_t>(std::strlen(Name)) + 1);
    Cursor.PostRecord(false);
    return Cursor.LastErrorCode;
  }
  int32_t IdOf() const {
    int32_t ID = 0;
    Cursor.ReadField(Buffer, 0, &ID, 4);
    return ID;
  }
  std::string NameOf() const {
    char Name[21] = {};
    if (!Cursor.ReadField(Buffer, 1, Name, 20)) return "<null>";
    return Name;
  }

  TVEVLocalCursor Cursor;
  uint8_t* Buffer = nullptr;
  uint8_t* Old = nullptr;
};

// The IDs of MEMBERS in the file FileName, in the cursor's order, read through a new engine session.
inline std::vector<int32_t> StoredMemberIds(const std::string& FileName, const std::string& Password = "") {
  TVEVLocalSession Session;
  Session.DatabaseFileName = FileName;
  Session.Password.Password = Password;
  Session.SetOpen(true);
  TMembersCursor Members(Session);
  Members.Open();
  std::vector<int32_t> Ids;
  Members.Cursor.GoBeforeFirst();
  while (Members.Cursor.FetchRecord(grmNext) == frOk) Ids.push_back(Members.IdOf());
  return Ids;
}

// A session on a database of the kind (a new file in a folder of its own).
class TSessionOn {
 public:
  explicit TSessionOn(const TDatabaseKind& Kind, bool MultiUser = false) {
    Session.DatabaseFileName = Kind.FileName.empty() ? Folder.File("members.vev") : Kind.FileName;
    Session.MultiUser = MultiUser;
    Session.MaxConnections = 8;
    if (Kind.FileName.empty()) Session.CreateDatabase();
    Session.SetOpen(true);
  }
  TTempFolder Folder;
  TVEVLocalSession Session;
};

}  // namespace vev::test
