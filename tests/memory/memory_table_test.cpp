// Memory tables through the table data: record changes with two indexes and a MEMO, navigation, BLOBs, a model check.
#include "engine/memory/memory_table_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/meta/search_condition.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_blob_stream.h"
#include "support/error_code.h"
#include "table/table_test_support.h"

namespace vev::test {
namespace {

// NOTE, the MEMO column, is field number 3 in PeopleDefs.
constexpr int32_t NoteField = 3;

// PEOPLE (ID INTEGER, NAME STRING(20), CITY STRING(20), NOTE MEMO) with the
// indexes BY_NAME (NAME) and BY_CITY (CITY, ID).
void PeopleDefs(TVEVFieldDefs& Fields, TVEVIndexDefs& Indexes, TVEVConstraintDefs&) {
  AddField(Fields, "ID", dtInteger);
  AddField(Fields, "NAME", dtString, 20);
  AddField(Fields, "CITY", dtString, 20);
  AddField(Fields, "NOTE", dtMemo);
  // Creates an index definition whose columns are named by field name, in key order.
  auto AddIndex = [&](const std::string& Name, const std::vector<std::string>& Columns) {
    TVEVIndexDef& Index = Indexes.InternalAddCreated();
    Index.SetName(Name);
    Index.SetColumnCount(static_cast<int32_t>(Columns.size()));
    for (size_t I = 0; I < Columns.size(); ++I) Index.Columns[I].FieldName = Columns[I];
  };
  AddIndex("BY_NAME", {"NAME"});
  AddIndex("BY_CITY", {"CITY", "ID"});
}

class MemoryTableTest : public ::testing::Test {
 protected:
  TVEVMemoryTableData& Data() { return *Table.Table; }
  const TVEVFieldDefs& Fields() { return Data().FieldManager->FieldDefs; }
  // Resolves an index name to the ObjectID that the cursor takes as CurrentIndexId.
  int32_t IndexId(const std::string& Name) { return Data().IndexManager->IndexDefs.FindByName(Name)->ObjectID; }

  // Fills Record with the values.
  void SetValues(uint8_t* Record, int32_t ID, const std::string& Name, const std::string& City) {
    SetFieldNull(Record, 0, false);
    // ID is stored with EncodeI32 at the field's MemoryOffset.
    EncodeI32(Record + Fields().Item(0).MemoryOffset, ID);
    for (auto [FieldNo, Text] : {std::pair{1, &Name}, std::pair{2, &City}}) {
      // Clears all 21 bytes (20 characters and a terminator) first, so a shorter value keeps no
      // bytes of an older one. NOTE is left untouched.
      std::memset(Record + Fields().Item(FieldNo).MemoryOffset, 0, 21);
      std::memcpy(Record + Fields().Item(FieldNo).MemoryOffset, Text->data(), Text->size());
      SetFieldNull(Record, FieldNo, false);
    }
  }
  TVEVRecordID Insert(int32_t ID, const std::string& Name, const std::string& City) {
    // NewRecord hands out the buffer to fill. After Post, the cursor's bookmark is the new
    // record's ID.
    SetValues(Table.NewRecord(), ID, Name, City);
    EXPECT_TRUE(Table.Post());
    return Table.Cursor.CurrentBookmark;
  }
  // Decodes ID from the record the cursor last read.
  int32_t CurrentID() { return DecodeI32(Table.Cursor.CurrentRecord + Fields().Item(0).MemoryOffset); }
  // Stands the cursor on a record and reads it.
  void GoTo(const TVEVRecordID& RecordID) {
    Table.Cursor.CurrentBookmark = RecordID;
    // Clearing both flags makes the grmCurrent read go by the bookmark.
    Table.Cursor.AtBOF = Table.Cursor.AtEOF = false;
    ASSERT_EQ(Data().GetRecord(&Table.Cursor, grmCurrent), grOk);
  }
  // The IDs in an order (-1: natural), walked forward and checked against the walk back.
  std::vector<int32_t> Walk(int32_t IndexID) {
    // Walks forward from BOF until a step fails, then back from EOF. The two walks must visit the
    // same records in mirrored order.
    TVEVCursor& Cursor = Table.Cursor;
    Cursor.CurrentIndexId = IndexID;
    std::vector<int32_t> Forward, Backward;
    Cursor.AtBOF = true;
    Cursor.AtEOF = false;
    while (Data().GetRecord(&Cursor, grmNext) == grOk) Forward.push_back(CurrentID());
    EXPECT_TRUE(Cursor.AtEOF);
    while (Data().GetRecord(&Cursor, grmPrior) == grOk) Backward.push_back(CurrentID());
    EXPECT_TRUE(Cursor.AtBOF);
    std::reverse(Backward.begin(), Backward.end());
    EXPECT_EQ(Forward, Backward);
    return Forward;
  }
  std::string WriteNote(uint8_t* Record, size_t Size) {
    std::string Text;
    // Deterministic text, for example 'a' at I=0, 'h' at I=1, and 'z' at I=100, since (700+1)%26
    // is 25.
    for (size_t I = 0; I < Size; ++I) Text.push_back(static_cast<char>('a' + (I * 7 + I / 100) % 26));
    std::unique_ptr<TVEVStream> Note = Data().OpenBlobStream(Record, true, bmWrite, NoteField);
    Note->Write(Text.data(), static_cast<int64_t>(Text.size()));
    // The write stream holds the text. WriteBlob is what stores it as the record's NOTE value.
    Data().WriteBlob(Record, NoteField, *Note);
    return Text;
  }
  std::string ReadNote(uint8_t* Record) {
    std::unique_ptr<TVEVStream> Note = Data().OpenBlobStream(Record, false, bmRead, NoteField);
    // Sizes the string to the stream and expects a single read to fill it.
    std::string Text(static_cast<size_t>(Note->GetSize()), '\0');
    EXPECT_EQ(Note->Read(Text.data(), Note->GetSize()), Note->GetSize());
    return Text;
  }

  TTableFixture Table{"PEOPLE", PeopleDefs};
};

TEST_F(MemoryTableTest, NavigationFindAndRecordNumbersInEachOrder) {
  Insert(1, "dirk", "Ede");
  // Bea is ID 2. After her delete, the walks give: natural order 1, 3, 4, 5; BY_NAME anna, bea (ID
  // 5), carl, dirk; BY_CITY Alkmaar, Breda, then both Ede rows ordered by ID.
  const TVEVRecordID Bea = Insert(2, "bea", "Delft");
  Insert(3, "anna", "Ede");
  Insert(4, "carl", "Breda");
  Insert(5, "bea", "Alkmaar");
  GoTo(Bea);
  ASSERT_TRUE(Data().DeleteRecord(&Table.Cursor));
  EXPECT_EQ(Walk(-1), (std::vector<int32_t>{1, 3, 4, 5}));
  EXPECT_EQ(Walk(IndexId("BY_NAME")), (std::vector<int32_t>{3, 5, 4, 1}));
  EXPECT_EQ(Walk(IndexId("BY_CITY")), (std::vector<int32_t>{5, 4, 1, 3}));

  struct TCase {
    const char* Index;
    int64_t RecNo;
    int32_t ID;
  };
  // Out-of-range numbers clamp to 1..4. In natural order, 9 lands on the fourth record, ID 5. In
  // BY_CITY, 0 lands on ID 5 and 99 lands on ID 3. GetRecNo then returns the clamped number.
  const TCase Cases[] = {{"", 1, 1}, {"", 3, 4}, {"", 9, 5}, {"BY_NAME", 1, 3}, {"BY_NAME", 3, 4},
                         {"BY_CITY", 4, 3}, {"BY_CITY", 0, 5}, {"BY_CITY", 99, 3}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Index << " " << Case.RecNo);
    Table.Cursor.CurrentIndexId = *Case.Index ? IndexId(Case.Index) : -1;
    Data().SetRecNo(&Table.Cursor, Case.RecNo);
    EXPECT_EQ(CurrentID(), Case.ID);
    EXPECT_EQ(Data().GetRecNo(&Table.Cursor), std::clamp<int64_t>(Case.RecNo, 1, 4));
  }
  Table.Cursor.AtEOF = true;
  // A cursor at EOF has record number 0.
  EXPECT_EQ(Data().GetRecNo(&Table.Cursor), 0);

  // Key searches on BY_NAME.
  Table.Cursor.CurrentIndexId = IndexId("BY_NAME");
  // A key is laid out as a full record buffer. KeyFor clears it and sets only ID 0, NAME and an
  // empty CITY.
  std::vector<uint8_t> Key(static_cast<size_t>(Data().RecordManager->RecordBufferSize));
  auto KeyFor = [&](const std::string& Name) {
    ClearRecordBuffer(Fields(), Key.data());
    SetValues(Key.data(), 0, Name, "");
    return Key.data();
  };
  EXPECT_TRUE(Data().FindKey(&Table.Cursor, KeyFor("carl")));
  EXPECT_EQ(CurrentID(), 4);
  EXPECT_FALSE(Data().FindKey(&Table.Cursor, KeyFor("bert")));
  EXPECT_EQ(CurrentID(), 4);  // a failed search leaves the cursor
  Table.Cursor.SearchKeyBuffer = KeyFor("bat");
  // The first name not below "bat" is "bea", which is ID 5.
  EXPECT_TRUE(Data().FindNearest(&Table.Cursor, ScanCondition::GreaterOrEqual));
  EXPECT_EQ(CurrentID(), 5);
  Table.Cursor.SearchKeyBuffer = KeyFor("carl");
  EXPECT_TRUE(Data().FindNearest(&Table.Cursor, ScanCondition::Greater));
  EXPECT_EQ(CurrentID(), 1);
  Table.Cursor.SearchKeyBuffer = KeyFor("dirk");
  // Nothing sorts after "dirk", so the search fails.
  EXPECT_FALSE(Data().FindNearest(&Table.Cursor, ScanCondition::Greater));
  Table.Cursor.CurrentIndexId = -1;
  // Key searches need an index, so natural order raises error 20258.
  ExpectError(20258, "No active index is set for Key search", [&] { Data().FindKey(&Table.Cursor, Key.data()); });
}

TEST_F(MemoryTableTest, DeleteMovesTheCursorToTheNextRecordElseThePriorOne) {
  const TVEVRecordID First = Insert(1, "a", "X");
  const TVEVRecordID Second = Insert(2, "b", "X");
  const TVEVRecordID Third = Insert(3, "c", "X");
  Table.Cursor.CurrentIndexId = IndexId("BY_NAME");
  // In BY_NAME order the records are a, b, c. Deleting b moves the cursor to c, the next record.
  GoTo(Second);
  ASSERT_TRUE(Data().DeleteRecord(&Table.Cursor));
  EXPECT_EQ(Table.Cursor.CurrentBookmark, Third);
  EXPECT_EQ(CurrentID(), 3);
  // c has no next record, so the cursor falls back to the prior one, a.
  ASSERT_TRUE(Data().DeleteRecord(&Table.Cursor));
  EXPECT_EQ(Table.Cursor.CurrentBookmark, First);
  ASSERT_TRUE(Data().DeleteRecord(&Table.Cursor));
  // Deleting the last record leaves the cursor at EOF.
  EXPECT_TRUE(Table.Cursor.AtEOF);
  // Nothing is left to change.
  EXPECT_FALSE(Data().DeleteRecord(&Table.Cursor));
  Table.Cursor.AtEOF = false;
  // Clearing EOF does not help: there is no record to update.
  EXPECT_FALSE(Data().UpdateRecord(&Table.Cursor));
  EXPECT_EQ(Walk(IndexId("BY_NAME")), std::vector<int32_t>{});
  // The next insert takes slot 0 again.
  EXPECT_EQ(Insert(4, "d", "X"), (TVEVRecordID{0, 0}));
}

TEST_F(MemoryTableTest, MemoValuesAreStoredReadCopiedAndFreed) {
  // Runs once without compression and once with algorithm 1 at mode 6. EmptyTable at the end of
  // each round gives the next round an empty table.
  for (uint8_t Algorithm : {0, 1}) {
    SCOPED_TRACE(int(Algorithm));
    TVEVFieldDef& Note = Data().FieldManager->FieldDefs.Item(NoteField);
    Note.BlobCompressionAlgorithm = Algorithm;
    Note.BlobCompressionMode = Algorithm ? 6 : 0;
    // Three blocks of the default block size.
    uint8_t* Record = Table.NewRecord();
    SetValues(Record, 1, "ann", "Ede");
    const std::string Text = WriteNote(Record, 250000);
    ASSERT_TRUE(Table.Post());
    const TVEVRecordID AnnID = Table.Cursor.CurrentBookmark;
    GoTo(AnnID);
    EXPECT_EQ(ReadNote(Table.Cursor.CurrentRecord), Text);

    // The stored form copies into another record, which then has a value of its own.
    int64_t Size = 0;
    // ReadBlobData returns the stored form and sets Size to its length.
    void* Stored = Data().ReadBlobData(Table.Cursor.CurrentRecord, NoteField, Size);
    ASSERT_NE(Stored, nullptr);
    uint8_t* Copy = Table.NewRecord();
    SetValues(Copy, 2, "bob", "Ede");
    Data().WriteBlobData(Copy, NoteField, Stored, Size);
    Data().FreeBlobData(Stored);
    // FreeBlobData also sets the caller's pointer to null.
    EXPECT_EQ(Stored, nullptr);
    ASSERT_TRUE(Table.Post());
    // Each record now owns a value, so the table counts two.
    EXPECT_EQ(Data().BlobCount(), 2);
    GoTo(AnnID);
    ASSERT_TRUE(Data().DeleteRecord(&Table.Cursor));
    EXPECT_EQ(Data().BlobCount(), 1);
    // Deleting Ann frees only her value. The cursor moves to Bob, whose copy still reads as the
    // same text.
    EXPECT_EQ(ReadNote(Table.Cursor.CurrentRecord), Text);  // the cursor moved on to Bob

    // An empty value makes the field null.
    std::unique_ptr<TVEVStream> Empty = Data().OpenBlobStream(Table.Cursor.CurrentRecord, true, bmWrite, NoteField);
    Empty->SetSize(0);
    Data().WriteBlob(Table.Cursor.CurrentRecord, NoteField, *Empty);
    EXPECT_TRUE(IsFieldNull(Table.Cursor.CurrentRecord, NoteField));
    // Writing an empty value also frees Bob's value.
    EXPECT_EQ(Data().BlobCount(), 0);
    Data().EmptyTable(&Table.Session);
  }
}

TEST_F(MemoryTableTest, BlobReferencesThatNameNoValueAreRefused) {
  uint8_t* Record = Table.NewRecord();
  WriteNote(Record, 10);
  // Stale copies the record bytes, including the NOTE reference, before FreeBlob frees the value
  // that reference names.
  std::vector<uint8_t> Stale(Record, Record + Data().RecordManager->RecordBufferSize);
  Data().FreeBlob(Record, NoteField);
  ExpectError(10118, "Nil pointer occured", [&] { Data().FreeBlob(Stale.data(), NoteField); });
  ExpectError(10118, "Nil pointer occured", [&] { Data().OpenBlobStream(Stale.data(), false, bmRead, NoteField); });
  // A zero reference is refused with the same error.
  EncodeU32(Stale.data() + Fields().Item(NoteField).MemoryOffset, 0);
  ExpectError(10118, "Nil pointer occured", [&] { Data().FreeBlob(Stale.data(), NoteField); });
  // Field 1 is NAME, a string, so no BLOB stream can be opened on it.
  ExpectError(20161, "not a BLOB field", [&] { Data().OpenBlobStream(Record, false, bmRead, 1); });
  // A block size of 0 is refused when a write stream is opened.
  Data().FieldManager->FieldDefs.Item(NoteField).BlobBlockSize = 0;
  ExpectError(10420, "Stream block size = 0 is not allowed",
              [&] { Data().OpenBlobStream(Record, true, bmWrite, NoteField); });
}

TEST_F(MemoryTableTest, DeletingTheTableFreesItUnlessAnotherCursorHasItOpen) {
  TTestCursor Other("PEOPLE", &Table.Session);
  Data().AddCursor(&Other);
  // While a second cursor is registered, the delete raises error 20017.
  ExpectError(20017, "Table is open by another dataset", [&] { Data().DeleteTable(&Table.Session, false); });
  Data().RemoveCursor(&Other);
  Data().DeleteTable(&Table.Session, false);
  EXPECT_FALSE(Table.Database.TableExists("PEOPLE"));
  // The table data has been deleted, so the fixture should no longer point at it.
  Table.Table = nullptr;
}

// Random inserts, updates and deletes, checked after every batch against a
// plain list of the records in insert order.
TEST_F(MemoryTableTest, FollowsAModelUnderRandomChanges) {
  struct TRow {
    int32_t ID;
    std::string Name, City;
    TVEVRecordID RecordID;
  };
  std::vector<TRow> Model;
  // A fixed seed keeps the run reproducible.
  std::mt19937 Random(20240611);
  const std::vector<std::string> Cities = {"Alkmaar", "Breda", "Delft", "Ede", "Zwolle"};
  // Only 40 distinct names, so BY_NAME sees many equal keys.
  auto RandomName = [&] { return "name" + std::to_string(10 + Random() % 40); };
  int32_t NextID = 1;
  for (int32_t Batch = 0; Batch < 25; ++Batch) {
    for (int32_t Step = 0; Step < 40; ++Step) {
      // Choice 0-4 inserts, 5-7 updates and 8-9 deletes. An empty model always inserts.
      const uint32_t Choice = Random() % 10;
      if (Model.empty() || Choice < 5) {
        TRow Row{NextID++, RandomName(), Cities[Random() % Cities.size()], {}};
        Row.RecordID = Insert(Row.ID, Row.Name, Row.City);
        Model.push_back(Row);
      } else if (Choice < 8) {
        // An update keeps the record ID, so the model row keeps RecordID.
        TRow& Row = Model[Random() % Model.size()];
        GoTo(Row.RecordID);
        Row.Name = RandomName();
        if (Random() % 2) Row.City = Cities[Random() % Cities.size()];
        SetValues(Table.Cursor.CurrentRecord, Row.ID, Row.Name, Row.City);
        ASSERT_TRUE(Data().UpdateRecord(&Table.Cursor));
      } else {
        const size_t Pick = Random() % Model.size();
        GoTo(Model[Pick].RecordID);
        ASSERT_TRUE(Data().DeleteRecord(&Table.Cursor));
        // Model stays in insert order, which matches natural order because new records take slots
        // above all live ones.
        Model.erase(Model.begin() + static_cast<std::ptrdiff_t>(Pick));
      }
    }
    SCOPED_TRACE(testing::Message() << "batch " << Batch);
    ASSERT_EQ(Data().GetRecordCount(&Table.Cursor), static_cast<int64_t>(Model.size()));

    std::vector<int32_t> Natural;
    for (const TRow& Row : Model) Natural.push_back(Row.ID);
    ASSERT_EQ(Walk(-1), Natural);
    // Equal keys keep their records in record ID order.
    std::vector<TRow> ByName = Model;
    // A stable sort of the insert-ordered model puts equal names in record ID order, as BY_NAME
    // does.
    std::stable_sort(ByName.begin(), ByName.end(), [](const TRow& L, const TRow& R) { return L.Name < R.Name; });
    std::vector<int32_t> NameOrder;
    for (const TRow& Row : ByName) NameOrder.push_back(Row.ID);
    ASSERT_EQ(Walk(IndexId("BY_NAME")), NameOrder);
    std::vector<TRow> ByCity = Model;
    // ID is unique, so (City, ID) keys never tie and a plain sort gives one order.
    std::sort(ByCity.begin(), ByCity.end(),
              [](const TRow& L, const TRow& R) { return std::tie(L.City, L.ID) < std::tie(R.City, R.ID); });
    std::vector<int32_t> CityOrder;
    for (const TRow& Row : ByCity) CityOrder.push_back(Row.ID);
    ASSERT_EQ(Walk(IndexId("BY_CITY")), CityOrder);

    // Record numbers, both ways, in natural and in index order.
    for (size_t N = 0; N < Model.size(); N += 7) {
      Table.Cursor.CurrentIndexId = -1;
      GoTo(Model[N].RecordID);
      ASSERT_EQ(Data().GetRecNo(&Table.Cursor), static_cast<int64_t>(N) + 1);
      Data().SetRecNo(&Table.Cursor, static_cast<int64_t>(N) + 1);
      ASSERT_EQ(CurrentID(), Model[N].ID);
      Table.Cursor.CurrentIndexId = IndexId("BY_NAME");
      Data().SetRecNo(&Table.Cursor, static_cast<int64_t>(N) + 1);
      ASSERT_EQ(CurrentID(), NameOrder[N]);
      ASSERT_EQ(Data().GetRecNo(&Table.Cursor), static_cast<int64_t>(N) + 1);
    }
  }
}

}  // namespace
}  // namespace vev::test
