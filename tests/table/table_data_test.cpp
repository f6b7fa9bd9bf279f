// Tests for the table data, its constraint manager, the database data and the record bitmap, over a table in memory.
#include "engine/table/table_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/vev_exception.h"
#include "engine/table/database_data.h"
#include "engine/table/record_bitmap.h"
#include "engine/table/table_blob_stream.h"
#include "support/error_code.h"
#include "table/table_test_support.h"

namespace vev::test {

namespace {

// PERSON (ID INTEGER, NAME STRING(20), CITY STRING(20), AGE INTEGER, NOTE MEMO)
// with a unique index on NAME and a primary index on ID.
void PersonFields(TVEVFieldDefs& Defs) {
  AddField(Defs, "ID", dtInteger);
  AddField(Defs, "NAME", dtString, 20);
  AddField(Defs, "CITY", dtString, 20);
  AddField(Defs, "AGE", dtInteger);
  AddField(Defs, "NOTE", dtMemo);
}

void PersonIndexes(TVEVIndexDefs& Defs) {
  auto AddIndex = [&](const std::string& Name, const std::string& Column, bool Primary) {
    TVEVIndexDef& Index = Defs.InternalAddCreated();
    Index.SetName(Name);
    Index.SetColumnCount(1);
    Index.Columns[0].FieldName = Column;
    Index.Unique = !Primary;
    Index.Primary = Primary;
  };
  AddIndex("BY_NAME", "NAME", false);
  AddIndex("PK", "ID", true);
}

TVEVConstraintDef& AddConstraint(TVEVConstraintDefs& Defs, uint8_t Type, const std::string& Name,
                                 const std::string& Target) {
  std::unique_ptr<TVEVConstraintDef> Constraint = CreateConstraintDef(Type);
  Constraint->SetName(Name);
  Constraint->TargetName = Target;
  TVEVConstraintDef& Added = *Constraint;
  Defs.InternalAdd(std::move(Constraint));
  return Added;
}

void PersonConstraints(TVEVConstraintDefs& Defs) {
  AddConstraint(Defs, ctNotNull, "", "city");
  auto& Age = static_cast<TVEVConstraintDefCheck&>(AddConstraint(Defs, ctCheck, "AGE_RANGE", "AGE"));
  // Each bound is cleared to an integer value and then set. The violations test shows that 17 and
  // 100 are refused, and that 18 and a null AGE pass.
  Age.MinValue.Clear(bdtInteger);
  Age.MinValue.SetAsInteger(18);
  Age.MaxValue.Clear(bdtInteger);
  Age.MaxValue.SetAsInteger(99);
  // Unique columns are given by name with FieldID -1, and linking fills in the ID. The first test
  // expects FieldID 1 for PERSON_PK's column, which is the ObjectID of field ID.
  static_cast<TVEVConstraintDefUnique&>(AddConstraint(Defs, ctUnique, "UNIQUE_NAME", "BY_NAME"))
      .UniqueColumns.push_back({"NAME", -1});
  static_cast<TVEVConstraintDefUnique&>(AddConstraint(Defs, ctPrimaryKey, "PERSON_PK", "PK"))
      .UniqueColumns.push_back({"ID", -1});
}

class PersonTable : public ::testing::Test {
 protected:
  // A record with every field given; -1 for ID or AGE, or "" for a text, leaves it null.
  uint8_t* Person(int32_t ID, const std::string& Name, const std::string& City, int32_t Age) {
    // NewRecord always returns the cursor's CurrentRecord, so each call to Person clears and
    // refills the same buffer. A pointer kept from an earlier call then sees the newer values.
    uint8_t* Record = Table.NewRecord();
    const TVEVFieldDefs& Fields = Table.Table->FieldManager->FieldDefs;
    auto SetInt = [&](int32_t FieldNo, int32_t Value) {
      if (Value == -1) return;
      std::memcpy(Record + Fields.Item(FieldNo).MemoryOffset, &Value, 4);
      // The value bytes and the null flag are set separately, so a field counts as given only
      // after both steps.
      SetFieldNull(Record, FieldNo, false);
    };
    auto SetText = [&](int32_t FieldNo, const std::string& Value) {
      if (Value.empty()) return;
      // The copy includes the terminating zero, so a text of up to 20 characters fits the field's
      // 21 bytes.
      std::memcpy(Record + Fields.Item(FieldNo).MemoryOffset, Value.c_str(), Value.size() + 1);
      SetFieldNull(Record, FieldNo, false);
    };
    // Field numbers 0 to 3 follow the order in PersonFields. NOTE, field 4, is only ever set
    // through WriteNote.
    SetInt(0, ID);
    SetText(1, Name);
    SetText(2, City);
    SetInt(3, Age);
    return Record;
  }
  // Writes Text as the NOTE of the cursor's record buffer.
  void WriteNote(const std::string& Text) {
    // Opens a write stream on field 4 (NOTE) of the cursor's buffer. WriteBlob then stores what
    // was written into the record, and the blob count goes from 0 to 1.
    std::unique_ptr<TVEVStream> Note = Table.Table->OpenBlobStream(Table.Cursor.CurrentRecord, true, bmWrite, 4);
    Note->Write(Text.data(), static_cast<int64_t>(Text.size()));
    Table.Table->WriteBlob(Table.Cursor.CurrentRecord, 4, *Note);
  }
  // Post runs CheckRecord with raising on, so a violation comes out as an exception, and this
  // returns its message.
  std::string PostError() { return ErrorMessageOf([&] { Table.Post(); }); }
  TVEVBaseConstraintManager& Constraints() { return *Table.Table->ConstraintManager; }

  // The fixture builds fields, then indexes, then constraints. Object IDs are given in that order:
  // fields 1 to 5, BY_NAME 6, PK 7 and constraints 8 to 11.
  TTableFixture Table{"PERSON", [](TVEVFieldDefs& Fields, TVEVIndexDefs& Indexes, TVEVConstraintDefs& Checks) {
                        PersonFields(Fields);
                        PersonIndexes(Indexes);
                        PersonConstraints(Checks);
                      }};
};

TEST_F(PersonTable, CreatingGivesObjectIDsInOrderAndLinksConstraints) {
  const TVEVFieldDefs& Fields = Table.Table->FieldManager->FieldDefs;
  const TVEVIndexDefs& Indexes = Table.Table->IndexManager->IndexDefs;
  const TVEVConstraintDefs& Defs = Constraints().ConstraintDefs;
  for (int32_t I = 0; I < 5; ++I) EXPECT_EQ(Fields.Item(I).ObjectID, I + 1);
  EXPECT_EQ(Indexes.GetItem(0).ObjectID, 6);
  EXPECT_EQ(Indexes.GetItem(1).ObjectID, 7);
  for (int32_t I = 0; I < 4; ++I) {
    EXPECT_EQ(Defs.Item(I).ObjectID, I + 8);
    EXPECT_EQ(Defs.Item(I).TableName, "PERSON");
  }
  // Each TargetID is the ObjectID of the field or index the constraint names. The lower-case
  // target "city" still links to CITY.
  EXPECT_EQ(Defs.Item(0).TargetID, 3);  // CITY
  EXPECT_EQ(Defs.Item(1).TargetID, 4);  // AGE
  EXPECT_EQ(Defs.Item(2).TargetID, 6);  // BY_NAME
  EXPECT_EQ(static_cast<const TVEVConstraintDefUnique&>(Defs.Item(3)).UniqueColumns[0].FieldID, 1);
  // The new indexes' roots are committed.
  EXPECT_FALSE(Table.Table->PageManager->HasSessionChanges(Table.Session.SessionID));

  // Both values come back through reference parameters.
  int32_t Size = 0, First = 0;
  Table.Table->GetRecordInfo(Size, First);
  // The five fields take 4 + 21 + 21 + 4 + 10 bytes, plus 1 more, for a record of 61 bytes.
  EXPECT_EQ(Size, 1 + 4 + 21 + 21 + 4 + 10);
  EXPECT_EQ(First, 1);
}

TEST_F(PersonTable, UnnamedConstraintsAreNamedAfterTableAndField) {
  const TVEVConstraintDefs& Defs = Constraints().ConstraintDefs;
  EXPECT_EQ(Defs.Item(0).Name(), "$C_NotNull$PERSON$CITY");

  // A second unnamed not-null on CITY and an unnamed check on AGE.
  AddConstraint(Constraints().ConstraintDefs, ctNotNull, "", "CITY");
  AddConstraint(Constraints().ConstraintDefs, ctCheck, "", "AGE");
  // The new definitions are linked and then named. Item(0) already had a name and keeps it.
  Constraints().LinkConstraints();
  Constraints().NameConstraints();
  // The second not-null on CITY clashes with the existing base name, so it gets a number appended.
  // The test bounds that number between 0 and 65534 but does not fix it.
  const std::string Again = Defs.Item(4).Name();
  const std::string Base = "$C_NotNull$PERSON$CITY";
  ASSERT_GT(Again.size(), Base.size());
  EXPECT_EQ(Again.substr(0, Base.size()), Base);
  const int32_t Suffix = std::stoi(Again.substr(Base.size()));
  EXPECT_GE(Suffix, 0);
  EXPECT_LE(Suffix, 65534);
  // The unnamed check on AGE clashes with no other name, so it gets the plain form.
  EXPECT_EQ(Defs.Item(5).Name(), "$C_Check$PERSON$AGE");

  AddConstraint(Constraints().ConstraintDefs, ctUnique, "", "BY_NAME");
  // Naming an unnamed unique constraint on BY_NAME fails with code 30038.
  EXPECT_EQ(ErrorCodeOf([&] { Constraints().NameConstraints(); }), 30038);
}

TEST_F(PersonTable, ViolationsAreReportedWithTheirMessagesAndLeaveTheTableUnchanged) {
  Person(1, "Ann", "Delft", 30);
  ASSERT_TRUE(Table.Post());

  struct TCase {
    int32_t ID;
    const char* Name;
    const char* City;
    int32_t Age;
    const char* Message;
  };
  const TCase Cases[] = {
      {2, "Bob", "", 30,
       "Constraint '$C_NotNull$PERSON$CITY' violated. Value in field 'CITY' cannot be null - Native error: 30026"},
      {2, "Bob", "Ede", 17,
       "Constraint 'AGE_RANGE' violated. Value in field 'AGE' cannot be lower than '18' - Native error: 30029"},
      {2, "Bob", "Ede", 100,
       "Constraint 'AGE_RANGE' violated. Value in field 'AGE' cannot be greater than '99' - Native error: 30030"},
      {2, "Ann", "Ede", 30, "Constraint unique 'UNIQUE_NAME' violated. Duplicate found. - Native error: 30320"},
      {-1, "Bob", "Ede", 30,
       "Constraint 'PERSON_PK' violated. Value in field 'ID' cannot be null - Native error: 30330"},
      {1, "Bob", "Ede", 30, "Primary Key constraint 'PERSON_PK' violated. Duplicate found. - Native error: 30319"},
  };
  // Each case reuses the cursor's buffer and must be refused with exactly its message. The count
  // check after the loop shows that none of them was inserted.
  for (const TCase& Case : Cases) {
    Person(Case.ID, Case.Name, Case.City, Case.Age);
    EXPECT_EQ(PostError(), Case.Message);
  }
  EXPECT_EQ(Table.Table->RecordManager->RecordCount, 1);

  // A null AGE is not checked against its bounds; bounds themselves pass.
  Person(2, "Bob", "Ede", -1);
  // The check lets a null AGE through, and 18, the lower bound itself, passes as well.
  EXPECT_TRUE(Table.Post());
  Person(3, "Cor", "Ede", 18);
  EXPECT_TRUE(Table.Post());
}

TEST_F(PersonTable, CheckRecordOptions) {
  Person(1, "Ann", "Delft", 30);
  ASSERT_TRUE(Table.Post());
  // The posted record is copied out here, because each later call to Person overwrites the
  // cursor's buffer.
  std::vector<uint8_t> Old(Table.Cursor.Record.Data(), Table.Cursor.Record.Data() + Table.Cursor.Record.Size());

  uint8_t* Duplicate = Person(2, "Ann", "Ede", 30);
  // The second argument turns uniqueness checks on and the third turns raising on. Here a
  // duplicate NAME passes because uniqueness is off.
  EXPECT_TRUE(Constraints().CheckRecord(Duplicate, false, true, &Table.Session, {}, nullptr));  // no uniqueness
  // With uniqueness on but raising off, the duplicate is reported as false and nothing is thrown.
  EXPECT_FALSE(Constraints().CheckRecord(Duplicate, true, false, &Table.Session, {}, nullptr));  // no raising

  // An update that keeps its own key is no duplicate of itself.
  const TVEVRecordID AnnID = Table.Cursor.CurrentBookmark;
  uint8_t* Moved = Person(1, "Ann", "Ede", 31);
  // Ann's own ID and old record are passed in, so keeping her key and name is not counted as a
  // duplicate of herself.
  EXPECT_TRUE(Constraints().CheckRecord(Moved, true, true, &Table.Session, AnnID, Old.data()));
  // Taking another record's key is a duplicate.
  Person(2, "Bob", "Ede", 30);
  ASSERT_TRUE(Table.Post());
  uint8_t* Renamed = Person(1, "Bob", "Ede", 31);
  // Ann's update now takes the name "Bob", which the posted record with ID 2 holds, so the check
  // fails even with Ann's own ID passed.
  EXPECT_FALSE(Constraints().CheckRecord(Renamed, true, false, &Table.Session, AnnID, Old.data()));
}

TEST_F(PersonTable, LinkingRefusesUnknownTargets) {
  struct TCase {
    uint8_t Type;
    const char* Target;
    const char* Column;
    int32_t Code;
  };
  // Unknown fields give 30027 for not-null and check constraints. An unknown index gives 30326 for
  // unique and 30325 for primary key. An unknown column on a known index gives 30332 for unique
  // and 30331 for primary key.
  const TCase Cases[] = {{ctNotNull, "TOWN", "", 30027},     {ctCheck, "TOWN", "", 30027},
                         {ctUnique, "NO_INDEX", "", 30326},  {ctPrimaryKey, "NO_INDEX", "", 30325},
                         {ctUnique, "BY_NAME", "NAAM", 30332}, {ctPrimaryKey, "PK", "IDENT", 30331}};
  for (const TCase& Case : Cases) {
    // Each case starts from fresh definitions that hold only the one constraint named "C".
    TVEVConstraintDefs Defs;
    TVEVConstraintDef& Added = AddConstraint(Defs, Case.Type, "C", Case.Target);
    if (*Case.Column) static_cast<TVEVConstraintDefUnique&>(Added).UniqueColumns.push_back({Case.Column, -1});
    EXPECT_EQ(ErrorCodeOf([&] { Table.Table->SetConstraintDefs(Defs); }), Case.Code) << Case.Target;
  }

  TVEVConstraintDefs Unknown;
  Unknown.InternalAdd(std::make_unique<TVEVConstraintDefUnique>());
  // The const_cast overwrites the definition's type byte with 1, which SetConstraintDefs refuses
  // with 30058.
  const_cast<uint8_t&>(static_cast<TVEVConstraintDef&>(Unknown.Item(0)).ConstraintType) = 1;
  EXPECT_EQ(ErrorCodeOf([&] { Table.Table->SetConstraintDefs(Unknown); }), 30058);
}

TEST_F(PersonTable, IndexConstraintsAreAddedWithAnIDAndDroppedByIndex) {
  auto Constraint = std::make_unique<TVEVConstraintDefUnique>();
  Constraint->SetName("UNIQUE_NAME_2");
  Constraint->TargetName = "BY_NAME";
  Constraint->UniqueColumns.push_back({"NAME", -1});
  // Next is read before the add, because AddIndexConstraint takes the database's next object ID.
  const int32_t Next = Table.Database.LastObjectID + 1;
  Constraints().AddIndexConstraint(std::move(Constraint));
  const TVEVConstraintDefs& Defs = Constraints().ConstraintDefs;
  ASSERT_EQ(Defs.Count(), 5);
  EXPECT_EQ(Defs.Item(4).ObjectID, Next);
  // The new constraint links to BY_NAME, ObjectID 6, just as UNIQUE_NAME does.
  EXPECT_EQ(Defs.Item(4).TargetID, 6);

  Constraints().DropIndexConstraint(6);  // the first constraint on BY_NAME goes
  // Only UNIQUE_NAME is removed. PERSON_PK and UNIQUE_NAME_2 each move up one place.
  ASSERT_EQ(Defs.Count(), 4);
  EXPECT_EQ(Defs.Item(2).Name(), "PERSON_PK");
  EXPECT_EQ(Defs.Item(3).Name(), "UNIQUE_NAME_2");
}

TEST_F(PersonTable, RenameAndDeleteAreRefusedWhileAnotherCursorHasTheTableOpen) {
  TTestCursor Second("PERSON", &Table.Session);
  Table.Table->AddCursor(&Table.Cursor);
  Table.Table->AddCursor(&Second);
  // The renaming cursor closes its own use of the table first.
  Table.Table->RemoveCursor(&Table.Cursor);
  EXPECT_EQ(ErrorMessageOf([&] { Table.Table->RenameTable("PEOPLE", &Table.Session); }),
            "Cannot rename table 'PERSON'. Table is open by another dataset - Native error: 10150");
  EXPECT_EQ(ErrorMessageOf([&] { Table.Table->DeleteTable(&Table.Session, false); }),
            "Cannot delete table 'PERSON'. Table is open by another dataset - Native error: 20017");
  // With its second argument true, DeleteTable raises nothing even though Second is still
  // registered.
  EXPECT_NO_THROW(Table.Table->DeleteTable(&Table.Session, true));

  Table.Table->RemoveCursor(&Second);
  Table.Table->RenameTable("PEOPLE", &Table.Session);
  EXPECT_EQ(Table.Table->TableName, "PEOPLE");
  // A cursor naming "people" in lower case finds the renamed table, while Second, which still
  // names PERSON, finds nothing.
  TTestCursor Renamed("people", &Table.Session);
  EXPECT_EQ(Table.Database.FindTableData(&Renamed), Table.Table);
  EXPECT_EQ(Table.Database.FindTableData(&Second), nullptr);
}

TEST_F(PersonTable, RenameFieldFollowsIntoIndexColumns) {
  // An unknown source field gives 30343.
  EXPECT_EQ(ErrorCodeOf([&] { Table.Table->RenameField("TOWN", "PLACE"); }), 30343);
  // The new name is compared to existing field names without regard to case, so "city" clashes
  // with CITY.
  EXPECT_EQ(ErrorMessageOf([&] { Table.Table->RenameField("NAME", "city"); }),
            "Cannot rename field 'NAME'. Field 'city' already exists - Native error: 30344");
  // The source name is also matched without regard to case, and the BY_NAME index column follows
  // the rename.
  Table.Table->RenameField("name", "FULLNAME");
  EXPECT_EQ(Table.Table->FieldManager->FieldDefs.Item(1).Name(), "FULLNAME");
  EXPECT_EQ(Table.Table->IndexManager->IndexDefs.GetItem(0).Columns[0].FieldName, "FULLNAME");
  // A new name that differs only in case is accepted rather than reported as an existing field.
  Table.Table->RenameField("FULLNAME", "FullName");  // a change of case only
  EXPECT_EQ(Table.Table->FieldManager->FieldDefs.Item(1).Name(), "FullName");
}

TEST_F(PersonTable, EmptyTableResetsCountersEmptiesIndexesAndFreesBlobs) {
  Person(1, "Ann", "Delft", 30);
  WriteNote("a note");
  ASSERT_TRUE(Table.Post());
  Person(2, "Bob", "Ede", 40);
  ASSERT_TRUE(Table.Post());
  ASSERT_EQ(Table.Table->BlobCount(), 1);
  // The counter is set to a nonzero value so that the reset to 0 by EmptyTable can be seen.
  Table.Table->FieldManager->AutoincValues[0] = 9;

  Table.Table->EmptyTable(&Table.Session);
  EXPECT_EQ(Table.Table->FieldManager->AutoincValues[0], 0);
  EXPECT_EQ(Table.Table->RecordManager->RecordCount, 0);
  EXPECT_EQ(Table.Table->BlobCount(), 0);
  // The index on NAME is empty: walking it finds nothing, and Ann's key is free again.
  Table.Cursor.CurrentIndexId = Table.Table->IndexManager->IndexDefs.GetItem(0).ObjectID;
  Table.Cursor.AtBOF = true;
  EXPECT_EQ(Table.Table->GetRecord(&Table.Cursor, grmNext), grAfterLast);
  Person(1, "Ann", "Delft", 30);
  // Ann's name posts again, which shows her key was removed from the unique index.
  EXPECT_TRUE(Table.Post());
}

TEST_F(PersonTable, FreeRecordBlobsFreesTheBlobFields) {
  uint8_t* Record = Person(1, "Ann", "Delft", 30);
  WriteNote("a note");
  ASSERT_FALSE(IsFieldNull(Record, 4));
  ASSERT_EQ(Table.Table->BlobCount(), 1);
  // The record was never posted. Freeing its blobs sets NOTE back to null and brings the table's
  // blob count to 0.
  Table.Table->FreeRecordBlobs(Record);
  EXPECT_TRUE(IsFieldNull(Record, 4));
  EXPECT_EQ(Table.Table->BlobCount(), 0);
}

TEST_F(PersonTable, ChangesAreCommittedOnlyOutsideATransaction) {
  TVEVPageManager& Pages = *Table.Table->PageManager;
  Table.Session.InTransaction = true;
  Person(1, "Ann", "Delft", 30);
  ASSERT_TRUE(Table.Post());
  EXPECT_TRUE(Pages.HasSessionChanges(Table.Session.SessionID));
  // With the session in a transaction and the second argument true, neither commit nor rollback
  // settles the pending page changes.
  Table.Table->CommitChanges(&Table.Session, true);
  Table.Table->RollbackChanges(&Table.Session, true);
  EXPECT_TRUE(Pages.HasSessionChanges(Table.Session.SessionID));
  // Called with false, the commit clears the session's changes even though InTransaction is still
  // set.
  Table.Table->CommitChanges(&Table.Session, false);
  EXPECT_FALSE(Pages.HasSessionChanges(Table.Session.SessionID));

  Person(2, "Bob", "Ede", 40);
  ASSERT_TRUE(Table.Post());
  EXPECT_TRUE(Pages.HasSessionChanges(Table.Session.SessionID));
  // The rollback with false likewise clears them.
  Table.Table->RollbackChanges(&Table.Session, false);
  EXPECT_FALSE(Pages.HasSessionChanges(Table.Session.SessionID));
}

TEST_F(PersonTable, RecordBitmapFollowsRecordsAndTheChangeCount) {
  for (int32_t ID = 1; ID <= 3; ++ID) {
    Person(ID, "P" + std::to_string(ID), "Ede", 30);
    ASSERT_TRUE(Table.Post());
  }
  TVEVRecordBitmap Bitmap(Table.Table);
  // A new bitmap is stale until it is sized to the table's positions and marked in step with its
  // change count.
  EXPECT_TRUE(Bitmap.IsStale());
  Bitmap.SizeToPositionCount(&Table.Session);
  Bitmap.MarkInStep();
  EXPECT_EQ(Bitmap.Bits.BitCount(), 3);
  Bitmap.SetRecordBit({0, 0}, true);
  Bitmap.SetRecordBit({2, 0}, true);
  // Setting bit 9 grows the array from 3 to 10 bits.
  Bitmap.SetRecordBit({9, 0}, true);  // beyond the array: it grows
  EXPECT_EQ(Bitmap.Bits.BitCount(), 10);
  // Positions 0, 2 and 9 are set, which gives a count of 3.
  EXPECT_EQ(Bitmap.CountSetBits(), 3);
  // The set bit at index 1, counting from 0, is the one at position 2, so its record is {2, 0}.
  EXPECT_EQ(Bitmap.RecordAtSetBit(1), (TVEVRecordID{2, 0}));
  EXPECT_EQ(Bitmap.NextSetBit(0), 2);
  EXPECT_EQ(Bitmap.PriorSetBit(9), 2);
  EXPECT_FALSE(Bitmap.RecordBit({1, 0}));
  // A position past the array reads as false.
  EXPECT_FALSE(Bitmap.RecordBit({50, 0}));
  EXPECT_FALSE(Bitmap.IsStale());

  Person(4, "P4", "Ede", 30);
  ASSERT_TRUE(Table.Post());
  // Posting a fourth record changes the table, so the bitmap becomes stale again.
  EXPECT_TRUE(Bitmap.IsStale());
}

// A database data of no storage kind of its own: its tables are memory tables.
class TPlainDatabaseData : public TVEVDatabaseData {
 public:
  TVEVTableData* CreateTableData(TVEVCursor* Cursor) override {
    // AddTableData takes ownership of the new memory table and returns it.
    return AddTableData(std::make_unique<TVEVMemoryTableData>(this, Cursor->TableName, 10));
  }
  // IDs start at 1 because LastObjectID starts at 0.
  int32_t NextObjectID() override { return ++LastObjectID; }

  int32_t LastObjectID = 0;

 protected:
  // Both page hooks do nothing, so this database stores nothing beyond memory.
  void CommitPageChanges(TVEVBaseSession*, bool) override {}
  void RollbackPageChanges(TVEVBaseSession*) override {}
};

TEST(DatabaseData, HandlesTablesAndTheProcessWideList) {
  // Add moves ownership into the process-wide list and returns a raw pointer. The end of the test
  // checks that pointer against the list but never dereferences it once it is freed.
  TVEVDatabaseData* Data = DatabaseDataList().Add(std::make_unique<TPlainDatabaseData>());
  TVEVBaseSession Session;
  Data->AttachHandle(&Session);
  ASSERT_EQ(Data->Handles.size(), 1u);
  EXPECT_EQ(Data->Handles[0].UseCount, 0);

  TTestCursor Cursor("Orders", &Session);
  TVEVTableData* Table = Data->GetTableData(&Cursor);
  // A second lookup returns the same table rather than creating another.
  EXPECT_EQ(Data->GetTableData(&Cursor), Table);
  // The name lookup ignores case: "ORDERS" finds the table opened as "Orders".
  EXPECT_TRUE(Data->TableExists("ORDERS"));
  EXPECT_FALSE(Data->TableExists("LINES"));

  // The attached handle keeps the data alive. Once it is detached, FreeIfUnused succeeds and
  // removes the data from the list.
  EXPECT_FALSE(Data->FreeIfUnused());
  Data->DetachHandle(&Session);
  EXPECT_TRUE(Data->FreeIfUnused());
  EXPECT_FALSE(DatabaseDataList().Contains(Data));
}

}  // namespace
}  // namespace vev::test
