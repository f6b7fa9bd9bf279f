// The engine's table component over real database files: the transfer tool's tables end to end, and the edge cases of the component.
#include "engine/components/vev_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/converts.h"
#include "engine/components/data_source.h"
#include "engine/components/database_error.h"
#include "engine/components/vev_database.h"
#include "engine/disk/database_checker.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/session/local_session.h"
#include "support/destination_database.h"
#include "support/error_code.h"
#include "support/temp_file.h"

namespace vev {
namespace {

using enum TFieldType;
using test::DestinationTables;
using test::ErrorCodeOf;
using test::ExpectError;
using test::TTableShape;
using test::TTempFolder;

// A new database file, and a database component named "quil" on it.
class TDatabaseFile {
 public:
  // A local session first creates the file with this password and cipher number; then a connected
  // database component named "quil" opens it, which is how every table made by MakeTable reaches
  // this file.
  explicit TDatabaseFile(const std::string& Password = "", uint8_t Cipher = 0) : FileName(Folder.File("reruvovi.vev")) {
    PasswordRecord.Password = Password;
    PasswordRecord.CryptoAlgorithm = Cipher;
    TVEVLocalSession Creator;
    Creator.DatabaseFileName = FileName;
    Creator.Password = PasswordRecord;
    Creator.CreateDatabase();
    Database = std::make_unique<TVEVDatabase>();
    Database->SetName("Database1");
    Database->SetDatabaseName("quil");
    Database->SetDatabaseFileName(FileName);
    Database->SetPassword(Password);
    Database->SetConnected(true);
  }
  // The checker's findings on the file, read by a page manager of its own.
  std::string Violations() {
    // The checker reads the file through a separate read-only page manager, so callers disconnect
    // the database component first; each finding becomes one "page N: text" line and an empty
    // result means no findings.
    TVEVDiskPageManager Manager;
    TVEVPassword Record = PasswordRecord;
    bool MultiUser = false;
    bool NeedRepair = false;
    bool ReadOnly = true;
    Manager.OpenDatabaseFile(FileName, Record, MultiUser, false, NeedRepair, ReadOnly);
    std::string Text;
    for (const TVEVCheckViolation& V : TVEVDatabaseChecker(Manager).Run().Violations)
      Text += "page " + std::to_string(V.PageNo) + ": " + V.Text + "\n";
    Manager.CloseDatabaseFile();
    return Text;
  }

  TTempFolder Folder;
  std::string FileName;
  TVEVPassword PasswordRecord;
  std::unique_ptr<TVEVDatabase> Database;
};

// The table is bound only by the database name "quil", so it works with whichever TDatabaseFile is
// alive; nothing is opened or created here.
std::unique_ptr<TVEVTable> MakeTable(const std::string& Component, const std::string& Table) {
  auto Made = std::make_unique<TVEVTable>();
  Made->SetName(Component);
  Made->SetDatabaseName("quil");
  Made->SetTableName(Table);
  return Made;
}

// What one record gets: per field name, the value written (and expected back).
using TRow = std::map<std::string, std::string>;

// The value to write into field Def of record Index, as text of its kind.
std::string SampleValue(const TFieldDef& Def, int32_t Index) {
  // Values depend on the record index and the field name's length, so records differ and fields of
  // one record differ; a float field with a 5-letter name gets "2005.25" in record 2.
  switch (Def.DataType) {
    case ftBoolean:
      // Parity of index plus name length: a 3-letter name gives "1", "0", "1" for records 0, 1, 2.
      return (Index + static_cast<int32_t>(Def.Name.size())) % 2 ? "1" : "0";
    case ftFloat:
      return std::to_string(Index * 1000 + static_cast<int32_t>(Def.Name.size())) + ".25";
    case ftDate:
      // Record 0 stores day zero, which must come back as the value 0 and not as null.
      return std::to_string(Index == 0 ? 0 : 45000 + Index);  // day 0: 30 December 1899
    case ftDateTime:
      return std::to_string(45000 + Index) + ".5";
    case ftMemo:
      // Memo values are 3000 + Index copies of one letter plus a CR LF line, so both the length
      // and the line break must survive the round trip.
      return std::string(3000 + Index, static_cast<char>('a' + Index % 26)) + "\r\nregel twee";
    default:
      // A field named "Sel" gets empty text, which is never written and must read back null;
      // others get "name index" cut to the field size, so a 4-wide field "Code" reads "Code" in
      // every record.
      return Def.Name == "Sel" ? "" : (Def.Name + " " + std::to_string(Index)).substr(0, static_cast<size_t>(Def.Size));
  }
}

// The text form is parsed back into the field's own kind; dates and date-times both go in as day
// numbers through SetAsDateTime.
void WriteValue(TField& Field, const TFieldDef& Def, const std::string& Value) {
  switch (Def.DataType) {
    case ftBoolean: Field.SetAsBoolean(Value == "1"); break;
    case ftFloat: Field.SetAsFloat(std::stod(Value)); break;
    case ftDate:
    case ftDateTime: Field.SetAsDateTime(std::stod(Value)); break;
    default: Field.SetAsString(Value); break;
  }
}

// Matches compares without any EXPECT, so it can try every record index against a row without
// failing the test on the misses.
bool Matches(const TField& Field, const TFieldDef& Def, const std::string& Value) {
  switch (Def.DataType) {
    case ftBoolean: return Field.AsBoolean() == (Value == "1");
    case ftFloat: return Field.AsFloat() == std::stod(Value);
    case ftDate:
    case ftDateTime: return Field.AsDateTime() == std::stod(Value);
    default: return Field.AsString() == Value;
  }
}

// The unsigned char cast keeps std::toupper defined for bytes above 127.
std::string Upper(std::string Text) {
  for (char& C : Text) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Text;
}

// Floats and day numbers use EXPECT_DOUBLE_EQ; the trace names the field in any failure.
void ExpectValue(const TField& Field, const TFieldDef& Def, const std::string& Value) {
  SCOPED_TRACE(Def.Name);
  switch (Def.DataType) {
    case ftBoolean: EXPECT_EQ(Field.AsBoolean(), Value == "1"); break;
    case ftFloat: EXPECT_DOUBLE_EQ(Field.AsFloat(), std::stod(Value)); break;
    case ftDate:
    case ftDateTime: EXPECT_DOUBLE_EQ(Field.AsDateTime(), std::stod(Value)); break;
    default: EXPECT_EQ(Field.AsString(), Value); break;
  }
}

// The parameter is the database password; an empty one makes a plain file.
class TableTransferTest : public ::testing::TestWithParam<std::string> {};

// The transfer tool's road: create the tables, then per table close, empty,
// open, edit (an empty table: starts an insert), insert and post each record
// through field objects by name; close, reopen and read everything back.
TEST_P(TableTransferTest, FillsAndReadsBackTheDestinationTables) {
  // Cipher number 4 goes with the parameter's password.
  TDatabaseFile File(GetParam(), 4);
  const std::vector<TTableShape> Shapes = DestinationTables();
  constexpr int32_t RecordsPerTable = 3;
  for (const TTableShape& Shape : Shapes) {
    SCOPED_TRACE(Shape.Table);
    std::unique_ptr<TVEVTable> Table = MakeTable(Shape.Component, Shape.Table);
    // The definitions come from the shape before CreateTable, which stores both fields and
    // indexes.
    for (const TFieldDef& Def : Shape.Fields) Table->FieldDefs().Add(Def.Name, Def.DataType, Def.Size);
    for (const TIndexDef& Def : Shape.Indexes) Table->IndexDefs().Add(Def.Name, Def.Fields, Def.Options);
    EXPECT_FALSE(Table->Exists());
    Table->CreateTable();
    EXPECT_TRUE(Table->Exists());
    // The "hulp" table is only created, never filled nor read back.
    if (Shape.Table == "hulp") continue;

    // Run the fill twice: emptying first gives the same contents.
    for (int32_t Run = 0; Run < 2; ++Run) {
      Table->Close();
      // EmptyAllRecords refuses an open table, so the Close above must come first.
      Table->EmptyAllRecords();
      Table->Open();
      // On the empty table Edit starts an insert, which the first Insert below then discards
      // without storing.
      Table->Edit();
      for (int32_t Index = 0; Index < RecordsPerTable; ++Index) {
        Table->Insert();
        // Names ignore case: write through upper-case names.
        for (const TFieldDef& Def : Shape.Fields) {
          const std::string Value = SampleValue(Def, Index);
          // Empty sample values are skipped, leaving those fields null.
          if (!Value.empty()) WriteValue(Table->FieldByName(Upper(Def.Name)), Def, Value);
        }
        // Post stores the record; an insert that is never posted is dropped on Close.
        Table->Post();
      }
      Table->Close();
    }
  }
  // Disconnecting closes every table on the database; reconnecting makes the read-back go through
  // a new connection to the file.
  File.Database->SetConnected(false);
  File.Database->SetConnected(true);

  for (const TTableShape& Shape : Shapes) {
    if (Shape.Table == "hulp") continue;
    SCOPED_TRACE(Shape.Table);
    std::unique_ptr<TVEVTable> Table = MakeTable(Shape.Component, Shape.Table);
    Table->Open();
    // Exactly three records after two fill runs shows the emptying removed the first run's
    // records.
    ASSERT_EQ(Table->RecordCount(), RecordsPerTable);
    ASSERT_EQ(Table->FieldCount(), static_cast<int32_t>(Shape.Fields.size()));
    // The key: the first field whose values differ from record to record.
    size_t Key = 0;
    while (SampleValue(Shape.Fields[Key], 0) == SampleValue(Shape.Fields[Key], 1)) ++Key;
    std::vector<int32_t> Seen;
    for (Table->First(); !Table->Eof(); Table->Next()) {
      int32_t Index = -1;
      // Index stays -1 when no sample value matches the row, which ASSERT_GE then reports.
      for (int32_t i = 0; i < RecordsPerTable; ++i)
        if (Matches(Table->FieldByName(Shape.Fields[Key].Name), Shape.Fields[Key], SampleValue(Shape.Fields[Key], i)))
          Index = i;
      ASSERT_GE(Index, 0);
      Seen.push_back(Index);
      for (const TFieldDef& Def : Shape.Fields) {
        const std::string Value = SampleValue(Def, Index);
        if (Value.empty())
          EXPECT_TRUE(Table->FieldByName(Def.Name).IsNull()) << Def.Name;
        else
          ExpectValue(Table->FieldByName(Def.Name), Def, Value);
      }
    }
    std::sort(Seen.begin(), Seen.end());
    // Sorting makes the check independent of the order the table returns records in, and each
    // index 0, 1, 2 must appear exactly once.
    EXPECT_EQ(Seen, (std::vector<int32_t>{0, 1, 2}));
    Table->Close();
  }
  File.Database->SetConnected(false);
  // The check runs after the disconnect, so the checker sees the file as written.
  EXPECT_EQ(File.Violations(), "");
}

// The naming lambda gives the two instances the names Plain and Encrypted.
INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, TableTransferTest, ::testing::Values("", "geheim"),
                         [](const auto& Info) { return Info.param.empty() ? std::string("Plain") : std::string("Encrypted"); });

// A small MEMBERS table for the edge cases.
class VEVTableTest : public ::testing::Test {
 protected:
  // The fixture creates MEMBERS and leaves it closed, so each test opens it; BYNAME indexes Name
  // with no options.
  VEVTableTest() {
    Members = MakeTable("members", "MEMBERS");
    Members->FieldDefs().Add("Id", ftInteger);
    Members->FieldDefs().Add("Name", ftString, 20);
    Members->FieldDefs().Add("Joined", ftDate);
    Members->IndexDefs().Add("BYNAME", "Name", 0);
    Members->CreateTable();
  }
  // Add needs the table open; Joined stays unset.
  void Add(int32_t Id, const std::string& Name) {
    Members->Append();
    Members->FieldByName("Id").SetAsInteger(Id);
    Members->FieldByName("Name").SetAsString(Name);
    Members->Post();
  }
  // Ids moves the cursor from First to Eof and returns the Ids in the table's current order, so
  // any active index or filter shows in the result.
  std::vector<int32_t> Ids() {
    std::vector<int32_t> Result;
    for (Members->First(); !Members->Eof(); Members->Next()) Result.push_back(Members->FieldByName("Id").AsInteger());
    return Result;
  }

  TDatabaseFile File;
  std::unique_ptr<TVEVTable> Members;
};

// A unique or primary index made by the component keeps its keys unique, on
// disk as in memory; an ordinary index takes any key twice.
TEST_F(VEVTableTest, UniqueIndexesRefuseADuplicateKey) {
  // The same refusals are checked for a table on disk and one in memory.
  for (const bool InMemory : {false, true}) {
    SCOPED_TRACE(InMemory ? "memory" : "disk");
    std::unique_ptr<TVEVTable> Codes = MakeTable("codes", "CODES");
    if (InMemory) Codes->SetInMemory(true);
    Codes->FieldDefs().Add("Code", ftInteger);
    Codes->FieldDefs().Add("Alias", ftString, 10);
    Codes->FieldDefs().Add("Group", ftInteger);
    Codes->IndexDefs().Add("PK", "Code", ixPrimary);
    Codes->IndexDefs().Add("BYALIAS", "Alias", ixUnique);
    Codes->IndexDefs().Add("BYGROUP", "Group", 0);
    Codes->CreateTable();
    Codes->Open();
    auto Add = [&](int32_t Code, const std::string& Alias) {
      Codes->Append();
      Codes->FieldByName("Code").SetAsInteger(Code);
      Codes->FieldByName("Alias").SetAsString(Alias);
      Codes->FieldByName("Group").SetAsInteger(1);
      Codes->Post();
    };
    ASSERT_NO_THROW(Add(1, "een"));
    ASSERT_NO_THROW(Add(2, "twee"));
    // A second Code 1 breaks the primary index; the failed Post leaves the append pending, so
    // Cancel drops it before the next Add.
    EXPECT_THROW(Add(1, "drie"), EVEVException) << InMemory;
    Codes->Cancel();
    // A new Code with an existing Alias breaks BYALIAS, while Group is 1 in every record and
    // BYGROUP accepts that.
    EXPECT_THROW(Add(3, "een"), EVEVException) << InMemory;
    Codes->Cancel();
    EXPECT_EQ(Codes->RecordCount(), 2) << InMemory;
    Codes->Close();
    // Deleting CODES lets the second pass create it anew.
    Codes->DeleteTable();
  }
}

TEST_F(VEVTableTest, EmptyAllRecordsRefusesAnOpenTable) {
  Members->Open();
  Add(1, "Jansen");
  try {
    Members->EmptyAllRecords();
    // Reaching FAIL means EmptyAllRecords did not throw.
    FAIL() << "an open table was emptied";
  } catch (const EDatabaseError& Error) {
    EXPECT_STREQ(Error.what(), "members: Cannot perform this operation on an open dataset");
  }
  // The refused call left the record in place.
  EXPECT_EQ(Members->RecordCount(), 1);
  Members->Close();
  Members->EmptyAllRecords();
  Members->Open();
  EXPECT_EQ(Members->RecordCount(), 0);
}

TEST_F(VEVTableTest, UnpostedRecordsAreNeverStored) {
  Members->Open();
  // Edit on an empty table starts an insert that the next insert discards.
  Members->Edit();
  EXPECT_EQ(Members->State(), dsInsert);
  Members->Insert();
  Members->FieldByName("Id").SetAsInteger(1);
  Members->Post();
  EXPECT_EQ(Members->RecordCount(), 1);
  // Closing in insert state discards the record.
  Members->Insert();
  Members->FieldByName("Id").SetAsInteger(2);
  // Closing while inserting Id 2 drops it unposted.
  Members->Close();
  // Closing in edit state keeps the stored values.
  Members->Open();
  Members->Edit();
  Members->FieldByName("Id").SetAsInteger(3);
  // Closing while editing drops the change to 3, so the stored Id stays 1.
  Members->Close();
  Members->Open();
  EXPECT_EQ(Ids(), std::vector<int32_t>{1});
}

TEST_F(VEVTableTest, ReadOnlyTableRefusesChangesBeforeTheEngine) {
  Members->Open();
  Add(1, "Jansen");
  Members->Insert();
  Members->FieldByName("Id").SetAsInteger(2);
  // ReadOnly is set while an insert is pending; Post is then refused with native error 10032 and
  // the state stays dsInsert, so Cancel can still drop the record.
  Members->SetReadOnly(true);
  try {
    Members->Post();
    FAIL() << "a read-only table posted";
  } catch (const EVEVException& Error) {
    EXPECT_EQ(Error.NativeError(), 10032);
  }
  EXPECT_EQ(Members->State(), dsInsert);
  Members->Cancel();
  // Insert, Delete and opening a blob stream for writing are each refused, each with its own
  // error.
  EXPECT_THROW(Members->Insert(), EDatabaseError);
  Members->First();
  EXPECT_EQ(ErrorCodeOf([&] { Members->Delete(); }), 10069);
  EXPECT_EQ(ErrorCodeOf([&] { Members->CreateBlobStream(Members->FieldByName("Name"), TBlobStreamMode::bmWrite); }), 10107);
  Members->Close();
  // After ReadOnly is cleared and the table reopened, only Id 1 turns out stored.
  Members->SetReadOnly(false);
  Members->Open();
  EXPECT_EQ(Ids(), std::vector<int32_t>{1});
}

TEST_F(VEVTableTest, DatesRoundTripIncludingDayZero) {
  Members->Open();
  // Day zero, dates before it and a far negative date; EXPECT_EQ demands exact day numbers back.
  const std::vector<double> Dates = {0.0, 1.0, -1.0, 2.0, 45292.0, -693593.0};
  for (size_t i = 0; i < Dates.size(); ++i) {
    Members->Append();
    Members->FieldByName("Id").SetAsInteger(static_cast<int32_t>(i));
    Members->FieldByName("Joined").SetAsDateTime(Dates[i]);
    Members->Post();
  }
  Members->Close();
  Members->Open();
  std::vector<double> Read;
  for (Members->First(); !Members->Eof(); Members->Next()) Read.push_back(Members->FieldByName("Joined").AsDateTime());
  EXPECT_EQ(Read, Dates);
}

TEST_F(VEVTableTest, OrdersFiltersAndFollowsAMaster) {
  Members->Open();
  Add(3, "Bakker");
  Add(1, "Jansen");
  Add(2, "Aalders");
  // Without an index, records come back in append order.
  EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 1, 2}));
  Members->SetIndexName("BYNAME");
  // BYNAME orders by Name: Aalders (2), Bakker (3), Jansen (1).
  EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 3, 1}));
  Members->SetIndexFieldNames("Id");
  EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3}));
  // An unknown index name throws; the empty name then returns to append order.
  EXPECT_THROW(Members->SetIndexName("MISSING"), EDatabaseError);
  Members->SetIndexName("");

  // Filter text counts only once Filtered is on; "Id > 1" keeps 3 and 2 in append order.
  Members->SetFilter("Id > 1");
  Members->SetFiltered(true);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 2}));
  // Filter text and handler both apply: the handler drops Bakker (3), leaving 2.
  Members->SetOnFilterRecord([](TDataSet& Data, bool& Accept) { Accept = Data.FieldByName("Name").AsString() != "Bakker"; });
  EXPECT_EQ(Ids(), (std::vector<int32_t>{2}));
  Members->SetFiltered(false);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 1, 2}));

  // A detail table over the same records follows the master's Id.
  TDataSource Source;
  Source.SetDataSet(Members.get());
  // A second component on the same MEMBERS, linked through Source: its Id must equal the master's
  // current Id.
  std::unique_ptr<TVEVTable> Detail = MakeTable("detail", "MEMBERS");
  Detail->SetMasterFields("Id");
  Detail->SetMasterSource(&Source);
  Detail->Open();
  Members->First();
  // With the filter off the master's first record is Id 3, Bakker; the next is Id 1, Jansen.
  EXPECT_EQ(Detail->RecordCount(), 1);
  EXPECT_EQ(Detail->FieldByName("Name").AsString(), "Bakker");
  Members->Next();
  EXPECT_EQ(Detail->FieldByName("Name").AsString(), "Jansen");
  // Without a master source the detail shows all three records.
  Detail->SetMasterSource(nullptr);
  EXPECT_EQ(Detail->RecordCount(), 3);
}

// The journal's lookup fields: the account name of an account number, read
// from the accounts table while it is open, null while it is closed.
TEST_F(VEVTableTest, LookupFieldsFollowTheLookupTable) {
  Members->Open();
  Add(101, "Kas");
  Add(102, "Bank");
  std::unique_ptr<TVEVTable> Journal = MakeTable("journaaltabel", "JOURNAAL");
  Journal->FieldDefs().Add("Vanrekening", ftFloat);
  Journal->FieldDefs().Add("Naarrekening", ftFloat);
  Journal->CreateTable();
  // The key fields get field objects of their own before the lookup fields are added beside them.
  Journal->AddField(std::make_unique<TField>("Vanrekening", ftFloat));
  Journal->AddField(std::make_unique<TField>("Naarrekening", ftFloat));
  for (auto [Name, Key] : {std::pair{"van", "Vanrekening"}, std::pair{"naar", "Naarrekening"}}) {
    // Each lookup matches its journal key field against Members' Id and shows that member's Name.
    TField& Lookup = Journal->AddField(std::make_unique<TField>(Name, ftString, 40, fkLookup));
    Lookup.LookupDataSet = Members.get();
    Lookup.KeyFields = Key;
    Lookup.LookupKeyFields = "Id";
    Lookup.LookupResultField = "Name";
  }
  Journal->Open();
  Journal->Append();
  Journal->FieldByName("Vanrekening").SetAsFloat(102);
  Journal->FieldByName("Naarrekening").SetAsFloat(101);
  Journal->Post();
  Journal->Append();
  // No member has Id 103, so the "van" lookup of this record is null.
  Journal->FieldByName("Vanrekening").SetAsFloat(103);
  Journal->Post();
  Journal->First();
  EXPECT_EQ(Journal->FieldByName("van").AsString(), "Bank");
  EXPECT_EQ(Journal->FieldByName("naar").AsString(), "Kas");
  Journal->Next();
  EXPECT_TRUE(Journal->FieldByName("van").IsNull());
  // With the lookup table closed, lookups are null while the stored key still reads 102.
  Members->Close();
  Journal->First();
  EXPECT_TRUE(Journal->FieldByName("van").IsNull());
  EXPECT_DOUBLE_EQ(Journal->FieldByName("Vanrekening").AsFloat(), 102);
}

TEST_F(VEVTableTest, MemoryAndTemporaryTables) {
  // SetInMemory sets the database name to "MEMORY", SetTemporary to "TEMP"; neither needs the
  // fixture's database.
  for (bool Memory : {true, false}) {
    SCOPED_TRACE(Memory ? "MEMORY" : "TEMP");
    auto Table = std::make_unique<TVEVTable>();
    Table->SetName("scratch");
    if (Memory)
      Table->SetInMemory(true);
    else
      Table->SetTemporary(true);
    EXPECT_EQ(Table->DatabaseName(), Memory ? "MEMORY" : "TEMP");
    Table->SetTableName("SCRATCH");
    Table->FieldDefs().Add("Id", ftInteger);
    Table->FieldDefs().Add("Note", ftMemo);
    // Opening before CreateTable fails with error 10028.
    EXPECT_EQ(ErrorCodeOf([&] { Table->Open(); }), 10028);
    Table->CreateTable();
    EXPECT_TRUE(Table->Exists());
    Table->Open();
    Table->Append();
    Table->FieldByName("Id").SetAsInteger(1);
    // A 5000-character memo must survive close and reopen in both kinds.
    Table->FieldByName("Note").SetAsString(std::string(5000, 'x'));
    Table->Post();
    Table->Close();
    Table->Open();
    EXPECT_EQ(Table->RecordCount(), 1);
    EXPECT_EQ(Table->FieldByName("Note").AsString(), std::string(5000, 'x'));
    Table->DeleteTable();
    EXPECT_FALSE(Table->Exists());
  }
  auto Named = std::make_unique<TVEVTable>();
  // Any case of "memory" as database name makes the table in-memory.
  Named->SetDatabaseName("memory");
  EXPECT_TRUE(Named->InMemory());
}

TEST_F(VEVTableTest, ClosesWhenTheDatabaseDisconnects) {
  Members->Open();
  Add(1, "Jansen");
  EXPECT_EQ(Members->Database(), File.Database.get());
  // Disconnecting closes the table and clears its Database link; the Open below reconnects the
  // database by name.
  File.Database->SetConnected(false);
  EXPECT_FALSE(Members->Active());
  EXPECT_EQ(Members->Database(), nullptr);
  Members->Open();
  EXPECT_TRUE(File.Database->Connected());
  EXPECT_EQ(Members->RecordCount(), 1);
}

TEST_F(VEVTableTest, BookmarksAndRecordNumbers) {
  Members->Open();
  for (int32_t Id = 1; Id <= 4; ++Id) Add(Id, "N" + std::to_string(Id));
  Members->First();
  Members->Next();
  // RecNo counts from 1.
  EXPECT_EQ(Members->RecNo(), 2);
  const TBookmark Second = Members->GetBookmark();
  Members->Last();
  EXPECT_EQ(Members->RecNo(), 4);
  // CompareBookmarks gives -1 when the first bookmark lies before the second.
  EXPECT_EQ(Members->CompareBookmarks(Second, Members->GetBookmark()), -1);
  Members->GotoBookmark(Second);
  EXPECT_EQ(Members->FieldByName("Id").AsInteger(), 2);
  Members->SetRecNo(3);
  EXPECT_EQ(Members->FieldByName("Id").AsInteger(), 3);
  // SetRecNo(3) stood on Id 3, so Delete removes it.
  Members->Delete();
  // A made-up bookmark is invalid, while the bookmark of Id 2 stays valid after another record is
  // deleted.
  EXPECT_FALSE(Members->BookmarkValid(TBookmark{0xFF, 0xFF, 0xFF, 0x7F, 0, 0}));
  EXPECT_TRUE(Members->BookmarkValid(Second));
  EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 4}));
}

TEST_F(VEVTableTest, PropertyErrors) {
  // A table name of spaces counts as missing.
  std::unique_ptr<TVEVTable> Nameless = MakeTable("nameless", "  ");
  EXPECT_THROW(
      {
        try {
          // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the
          // EDatabaseError.
          Nameless->Open();
        } catch (const EDatabaseError& Error) {
          EXPECT_STREQ(Error.what(), "nameless: Missing TableName property");
          throw;
        }
      },
      EDatabaseError);
  std::unique_ptr<TVEVTable> NoDatabase = MakeTable("nodb", "MEMBERS");
  NoDatabase->SetDatabaseName("");
  EXPECT_THROW(
      {
        try {
          NoDatabase->Open();
        } catch (const EDatabaseError& Error) {
          EXPECT_STREQ(Error.what(), "nodb: DatabaseName property is blank");
          throw;
        }
      },
      EDatabaseError);
  EXPECT_FALSE(NoDatabase->Active());
  // Exists on an unknown table returns false without throwing.
  EXPECT_FALSE(MakeTable("missing", "NOSUCH")->Exists());

  // Field definitions of an inactive table come from the stored table.
  std::unique_ptr<TVEVTable> Reader = MakeTable("reader", "MEMBERS");
  // On an inactive table this reads the stored MEMBERS definitions, types and sizes included, yet
  // leaves ubFieldDefs unset and no database bound.
  Reader->UpdateFieldDefs();
  ASSERT_EQ(Reader->FieldDefs().Count(), 3);
  EXPECT_EQ(Reader->FieldDefs()[1].Name, "Name");
  EXPECT_EQ(Reader->FieldDefs()[1].DataType, ftString);
  EXPECT_EQ(Reader->FieldDefs()[1].Size, 20);
  EXPECT_EQ(Reader->FieldDefs()[2].DataType, ftDate);
  EXPECT_FALSE(Reader->UsageBit(ubFieldDefs));
  EXPECT_EQ(Reader->Database(), nullptr);

  // Create and delete are refused inside a transaction.
  File.Database->BeginTransaction();
  std::unique_ptr<TVEVTable> Other = MakeTable("other", "OTHER");
  Other->FieldDefs().Add("Id", ftInteger);
  EXPECT_EQ(ErrorCodeOf([&] { Other->CreateTable(); }), 20182);
  EXPECT_EQ(ErrorCodeOf([&] { Members->DeleteTable(); }), 20183);
  File.Database->RollbackTransaction();
  Members->DeleteTable();
  EXPECT_FALSE(Members->Exists());
}

TEST_F(VEVTableTest, CopiesATableWithItsRecords) {
  Members->Open();
  Add(1, "Jansen");
  Add(2, "Bakker");
  // The cursor stands on Id 2 before the copy.
  Members->Next();
  std::string Message;
  bool Continue = false;
  std::vector<int32_t> Progress;
  // Go set to true lets the copy go on after each report.
  Members->OnCopyProgress = [&](TComponent*, int32_t Percent, bool& Go) {
    Progress.push_back(Percent);
    Go = true;
  };
  // Progress comes back only as the two bounds given, 10 and 20, and the table stays open on Id 2
  // afterwards.
  EXPECT_TRUE(Members->CopyTableTo("COPY", "", "", true, false, false, 10, 20, Message, Continue));
  EXPECT_EQ(Progress, (std::vector<int32_t>{10, 20}));
  EXPECT_TRUE(Members->Active());
  EXPECT_EQ(Members->FieldByName("Id").AsInteger(), 2);

  std::unique_ptr<TVEVTable> Copy = MakeTable("copy", "COPY");
  Copy->Open();
  EXPECT_EQ(Copy->RecordCount(), 2);
  Copy->Close();
  Copy->UpdateIndexDefs();
  // The copy carries the BYNAME index, found here by its lower-case name.
  ASSERT_NE(Copy->IndexDefs().Find("byname"), nullptr);

  // Onto itself, or onto an existing table without overwrite: refused.
  EXPECT_EQ(ErrorCodeOf([&] { Members->CopyTableTo("members", "", "", false, false, false, 0, 100, Message, Continue); }),
            30447);
  EXPECT_EQ(ErrorCodeOf([&] { Members->CopyTableTo("COPY", "", "", false, false, false, 0, 100, Message, Continue); }),
            30448);
  // With the third flag set the same clash returns false and puts the text in Message instead of
  // throwing; the second flag set overwrites COPY.
  EXPECT_FALSE(Members->CopyTableTo("COPY", "", "", false, false, true, 0, 100, Message, Continue));
  EXPECT_NE(Message.find("Table 'quil.COPY' already exists"), std::string::npos);
  EXPECT_TRUE(Members->CopyTableTo("COPY", "", "", false, true, false, 0, 100, Message, Continue));

  // Into another database file.
  TTempFolder Other;
  TVEVLocalSession Creator;
  Creator.DatabaseFileName = Other.File("other.vev");
  Creator.CreateDatabase();
  Members->Close();
  // The second argument names another database file; a closed table can be copied and stays
  // closed.
  EXPECT_TRUE(Members->CopyTableTo("MEMBERS", Creator.DatabaseFileName, "", true, false, false, 0, 100, Message, Continue));
  EXPECT_FALSE(Members->Active());
  {
    // The block scope disconnects and frees the target database component before the test goes on.
    TVEVDatabase Target;
    Target.SetDatabaseName("other");
    Target.SetDatabaseFileName(Creator.DatabaseFileName);
    Target.SetConnected(true);
    TVEVTable Copied;
    Copied.SetDatabaseName("other");
    Copied.SetTableName("MEMBERS");
    // BYNAME reached the other file too: in name order the first record is Bakker.
    Copied.SetIndexName("BYNAME");
    Copied.Open();
    EXPECT_EQ(Copied.RecordCount(), 2);
    EXPECT_EQ(Copied.FieldByName("Name").AsString(), "Bakker");
  }

  // Every field needs a field object to be copied.
  std::unique_ptr<TVEVTable> Partial = MakeTable("partial", "MEMBERS");
  // Partial has a field object only for Id, so the copy fails with 20297 and the table is not left
  // active.
  Partial->AddField(std::make_unique<TField>("Id", ftInteger));
  EXPECT_EQ(ErrorCodeOf([&] { Partial->CopyTableTo("PARTIAL", "", "", false, false, false, 0, 100, Message, Continue); }),
            20297);
  EXPECT_FALSE(Partial->Active());
}

// An ORDERS table on disk with a two-field index: keys repeat in the first
// field, so a one-field key and a two-field key find different records.
class VEVTableKeyTest : public ::testing::Test {
 protected:
  VEVTableKeyTest() {
    // The fixture leaves ORDERS open with OrderNo in append order 1, 3, 2, 5, 4.
    Orders = MakeTable("orders", "ORDERS");
    Orders->FieldDefs().Add("Customer", ftString, 20);
    Orders->FieldDefs().Add("OrderNo", ftInteger);
    Orders->FieldDefs().Add("Amount", ftInteger);
    Orders->IndexDefs().Add("BYCUSTOMER", "Customer;OrderNo", 0);
    Orders->CreateTable();
    Orders->Open();
    const struct {
      const char* Customer;
      int32_t OrderNo, Amount;
    } Rows[] = {{"Aalders", 1, 10}, {"Aalders", 3, 40}, {"Bakker", 2, 25}, {"Bakker", 5, 5}, {"Jansen", 4, 60}};
    for (const auto& Row : Rows) {
      Orders->Append();
      Orders->FieldByName("Customer").SetAsString(Row.Customer);
      Orders->FieldByName("OrderNo").SetAsInteger(Row.OrderNo);
      Orders->FieldByName("Amount").SetAsInteger(Row.Amount);
      Orders->Post();
    }
  }
  std::string At() {
    return Orders->FieldByName("Customer").AsString() + " " + std::to_string(Orders->FieldByName("OrderNo").AsInteger());
  }
  // The OrderNo of every record a find walk stands on.
  std::vector<int32_t> Walk(const std::function<bool()>& Start, const std::function<bool()>& Step) {
    std::vector<int32_t> Seen;
    for (bool Hit = Start(); Hit; Hit = Step()) Seen.push_back(Orders->FieldByName("OrderNo").AsInteger());
    return Seen;
  }

  TDatabaseFile File;
  std::unique_ptr<TVEVTable> Orders;
};

// Key values for FindKey / FindNearest: a customer, then an order number.
class TKey {
 public:
  // The key holds one value, or two when an order number is given.
  explicit TKey(const std::string& Customer, std::optional<int32_t> OrderNo = std::nullopt) {
    Add().SetAsString(Customer);
    if (OrderNo) Add().SetAsInteger(*OrderNo);
  }
  const std::vector<const TVEVVariant*>& Values() const { return Pointers; }

 private:
  // Each variant lives in its own unique_ptr, so the pointers handed out by Values stay valid as
  // more are added and while the TKey lives.
  TVEVVariant& Add() {
    Owned.push_back(std::make_unique<TVEVVariant>());
    Pointers.push_back(Owned.back().get());
    return *Owned.back();
  }
  std::vector<std::unique_ptr<TVEVVariant>> Owned;
  std::vector<const TVEVVariant*> Pointers;
};

TEST_F(VEVTableKeyTest, FindsExactAndNearestKeys) {
  Orders->SetIndexName("BYCUSTOMER");
  struct TCase {
    TKey Key;
    bool Nearest;
    bool Found;
    std::string At;
  };
  // The cases run in order and each starts where the last left the cursor; "stays put" relies on
  // the case before it ending on Bakker 5.
  const TCase Cases[] = {
      {TKey("Bakker"), false, true, "Bakker 2"},       // one field: the first of its records
      {TKey("Bakker", 5), false, true, "Bakker 5"},    // both fields
      {TKey("Bakker", 4), false, false, "Bakker 5"},   // no such key: stays put
      {TKey("Bakker", 3), true, true, "Bakker 5"},     // the next key up
      {TKey("B"), true, true, "Bakker 2"},             // a partial name
      {TKey("Zeeman"), true, false, "Jansen 4"},       // above every key: the last record
      {TKey("Aalders", 0), true, true, "Aalders 1"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(At() + " -> " + Case.At);
    // FindNearest's result is not checked, only the record it stands on.
    if (Case.Nearest)
      Orders->FindNearest(Case.Key.Values());
    else
      EXPECT_EQ(Orders->FindKey(Case.Key.Values()), Case.Found);
    EXPECT_EQ(Orders->State(), dsBrowse);
    EXPECT_EQ(At(), Case.At);
  }

  // Key entry by hand: a key field count of 1 ignores the order number.
  Orders->SetKey();
  EXPECT_EQ(Orders->State(), dsSetKey);
  // The key field count starts at the index's two fields.
  EXPECT_EQ(Orders->KeyFieldCount(), 2);
  Orders->FieldByName("Customer").SetAsString("Jansen");
  Orders->FieldByName("OrderNo").SetAsInteger(99);
  // Jansen with order 99 does not exist; EditKey then shows the entered 99 kept.
  EXPECT_FALSE(Orders->GotoKey());
  Orders->EditKey();
  EXPECT_EQ(Orders->FieldByName("OrderNo").AsInteger(), 99);
  Orders->SetKeyFieldCount(1);
  EXPECT_TRUE(Orders->GotoKey());
  EXPECT_EQ(At(), "Jansen 4");

  // Cancel gives back the key from before the edit.
  Orders->EditKey();
  Orders->FieldByName("Customer").SetAsString("Aalders");
  // Cancel restores the key Jansen, so GotoKey from First lands on Jansen 4.
  Orders->Cancel();
  EXPECT_EQ(Orders->State(), dsBrowse);
  Orders->First();
  EXPECT_TRUE(Orders->GotoKey());
  EXPECT_EQ(At(), "Jansen 4");

  // Key entry is no change of the record: read-only fields and validation
  // do not stand in its way.
  Orders->FieldByName("Customer").ReadOnly = true;
  Orders->FieldByName("Customer").OnValidate = [](TField&) { throw EVEVException(30001, "not a stored value"); };
  // FindKey still fills the key though Customer is read-only and its validator throws.
  EXPECT_TRUE(Orders->FindKey(TKey("Aalders", 3).Values()));
  EXPECT_EQ(At(), "Aalders 3");
  Orders->FieldByName("Customer").ReadOnly = false;
  Orders->FieldByName("Customer").OnValidate = nullptr;

  // An index chosen by field names serves key searches too.
  Orders->SetIndexFieldNames("OrderNo");
  TVEVVariant Three;
  Three.SetAsInteger(3);
  // With the index chosen by "OrderNo", a single value 3 finds Aalders 3.
  EXPECT_TRUE(Orders->FindKey({&Three}));
  EXPECT_EQ(At(), "Aalders 3");
}

TEST_F(VEVTableKeyTest, KeyEntryRefusesFieldsOutsideTheIndex) {
  Orders->SetIndexName("BYCUSTOMER");
  Orders->Last();
  Orders->SetKey();
  // Amount is not in BYCUSTOMER, so key entry refuses it with 20019.
  ExpectError(20019, "Field Amount is not in the current index", [&] { Orders->FieldByName("Amount").SetAsInteger(1); });
  Orders->Cancel();
  // The record itself was never touched.
  EXPECT_EQ(Orders->FieldByName("Amount").AsInteger(), 60);
  EXPECT_THROW(Orders->SetKeyFieldCount(1), EDatabaseError);  // only in key entry
  Orders->SetKey();
  // Three key fields is more than BYCUSTOMER's two.
  EXPECT_THROW(Orders->SetKeyFieldCount(3), EDatabaseError);
  Orders->Cancel();
  const TKey TooLong("Bakker", 2);
  std::vector<const TVEVVariant*> ThreeValues = TooLong.Values();
  // Repeating the last value gives three values for a two-field index; FindKey throws and the
  // state stays dsBrowse.
  ThreeValues.push_back(ThreeValues.back());
  EXPECT_THROW(Orders->FindKey(ThreeValues), EDatabaseError);
  EXPECT_EQ(Orders->State(), dsBrowse);

  // Without an index no field is a key field, and the search says why.
  Orders->SetIndexName("");
  Orders->SetKey();
  ExpectError(20019, "Customer", [&] { Orders->FieldByName("Customer").SetAsString("Bakker"); });
  Orders->Cancel();
  ExpectError(20258, "No active index", [&] { Orders->FindKey(TKey("Bakker").Values()); });
  ExpectError(20258, "No active index", [&] { Orders->GotoNearest(); });
  EXPECT_EQ(Orders->State(), dsBrowse);
}

TEST_F(VEVTableKeyTest, FindsApplyTheFilterOnlyForTheSearch) {
  struct TCase {
    const char* Name;
    std::string Filter;
    TFilterRecordEvent Handler;
    std::vector<int32_t> Forward;
  };
  const TCase Cases[] = {
      {"filter text", "Amount > 20", nullptr, {3, 2, 4}},
      {"OnFilterRecord", "", [](TDataSet& Data, bool& Accept) { Accept = Data.FieldByName("Customer").AsString() == "Bakker"; }, {2, 5}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Orders->SetFilter(Case.Filter);
    Orders->SetOnFilterRecord(Case.Handler);
    EXPECT_EQ(Walk([&] { return Orders->FindFirst(); }, [&] { return Orders->FindNext(); }), Case.Forward);
    // The walk ends on a failed FindNext, which leaves Found false.
    EXPECT_FALSE(Orders->Found());
    const std::vector<int32_t> Backward(Case.Forward.rbegin(), Case.Forward.rend());
    EXPECT_EQ(Walk([&] { return Orders->FindLast(); }, [&] { return Orders->FindPrior(); }), Backward);
    // The filter applied only during the finds: Filtered stays off, all 5 records count and a
    // plain walk sees every one.
    EXPECT_FALSE(Orders->Filtered());
    EXPECT_EQ(Orders->RecordCount(), 5);
    EXPECT_EQ(Walk([&] { Orders->First(); return !Orders->Eof(); }, [&] { Orders->Next(); return !Orders->Eof(); }),
              (std::vector<int32_t>{1, 3, 2, 5, 4}));
  }

  // A filter that fails mid-search is dropped again all the same.
  Orders->SetFilter("");
  Orders->SetOnFilterRecord([](TDataSet&, bool&) { throw EVEVException(30001, "broken filter"); });
  // The handler's exception reaches the caller, yet the filter is dropped: 5 records count and
  // Last reaches Jansen 4.
  EXPECT_THROW(Orders->FindFirst(), EVEVException);
  EXPECT_EQ(Orders->RecordCount(), 5);
  Orders->Last();
  EXPECT_EQ(At(), "Jansen 4");
  Orders->SetOnFilterRecord(nullptr);
  // Malformed filter text also throws from FindFirst without leaving the filter applied.
  Orders->SetFilter("Amount >");
  EXPECT_THROW(Orders->FindFirst(), EVEVException);
  EXPECT_EQ(Orders->RecordCount(), 5);

  // With Filtered on, a find keeps the filter.
  Orders->SetFilter("Amount < 30");
  Orders->SetFiltered(true);
  // "Amount < 30" keeps OrderNo 1, 2 and 5, so FindLast lands on Bakker 5 and the count is 3.
  EXPECT_TRUE(Orders->FindLast());
  EXPECT_EQ(At(), "Bakker 5");
  EXPECT_TRUE(Orders->Filtered());
  EXPECT_EQ(Orders->RecordCount(), 3);
}

}  // namespace
}  // namespace vev
