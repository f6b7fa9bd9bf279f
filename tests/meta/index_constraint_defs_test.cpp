// Index and constraint definitions, the definition lists and the index lookup for a column list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/meta/def_lists.h"
#include "meta/def_test_support.h"

namespace vev {
namespace {

using test::BytesOf;
using test::ErrorCodeOf;
using test::ErrorMessageOf;
using test::Fill;
using test::Put32;
using test::PutText;

// Creates the index through the list's InternalAddCreated, so the list owns it, and returns a
// reference to the list's item. Each brace entry in Columns gives FieldName, Descending,
// CaseInsensitive and MaxIndexedSize in that order. For example, {"NAME", 0, 1, 20} reads back as
// ascending, case-insensitive and size 20.
TVEVIndexDef& AddIndex(TVEVIndexDefs& Indexes, const std::string& Name, int32_t ID,
                       std::vector<TVEVIndexColumn> Columns) {
  TVEVIndexDef& Index = Indexes.InternalAddCreated();
  Index.SetName(Name);
  Index.ObjectID = ID;
  Index.Columns = std::move(Columns);
  return Index;
}

// The saved layout is the list count, then a one-byte name length and the name. Next come
// ObjectID, three flag bytes, the column count and RootPageNo. Each column follows as a
// length-prefixed name, two flag bytes and a four-byte MaxIndexedSize.
TEST(IndexDef, GoldenBytesAndRoundTrip) {
  TVEVIndexDefs Indexes;
  TVEVIndexDef& Index = AddIndex(Indexes, "IDX_NAME", 5, {{"NAME", 0, 1, 20}, {"CITY", 1, 0, 0}});
  Index.Unique = 1;
  Index.RootPageNo = 12;
  Index.Reserved = 77;          // never stored
  Index.IndexChangeCount = 4;   // never stored
  TVEVMemoryStream Stream;
  Indexes.SaveToStream(Stream);

  std::vector<uint8_t> Expected;
  Put32(Expected, 1);                        // list count
  Expected.push_back(8);                     // name length
  PutText(Expected, "IDX_NAME");
  Put32(Expected, 5);                        // ObjectID
  Expected.insert(Expected.end(), {0, 1, 0});  // IndexKind, Unique, Primary
  Put32(Expected, 2);                        // columns
  Put32(Expected, 12);                       // RootPageNo
  Expected.push_back(4);
  PutText(Expected, "NAME");
  Expected.insert(Expected.end(), {0, 1});   // ascending, case-insensitive
  Put32(Expected, 20);
  Expected.push_back(4);
  PutText(Expected, "CITY");
  Expected.insert(Expected.end(), {1, 0});
  Put32(Expected, 0);
  EXPECT_EQ(BytesOf(Stream), Expected);

  // Saving leaves the stream at its end, so the position is rewound before the same bytes are
  // loaded back.
  Stream.SetPosition(0);
  TVEVIndexDefs Loaded;
  Loaded.LoadFromStream(Stream);
  ASSERT_EQ(Loaded.Count(), 1);
  const TVEVIndexDef& Back = Loaded.GetItem(0);
  EXPECT_EQ(Back.Name(), "IDX_NAME");
  EXPECT_EQ(Back.ObjectID, 5);
  EXPECT_EQ(Back.Unique, 1);
  EXPECT_EQ(Back.Primary, 0);
  EXPECT_EQ(Back.RootPageNo, 12);
  EXPECT_EQ(Back.Temporary, 0);
  ASSERT_EQ(Back.ColumnCount(), 2);
  EXPECT_EQ(Back.Columns[0].FieldName, "NAME");
  EXPECT_EQ(Back.Columns[0].CaseInsensitive, 1);
  EXPECT_EQ(Back.Columns[0].MaxIndexedSize, 20);
  EXPECT_EQ(Back.Columns[1].Descending, 1);
}

// SaveToStream skips temporary definitions: the list holds two items, but the stored count is 1
// and only IDX loads back.
TEST(IndexDefs, TemporaryIndexesAreNotStored) {
  TVEVIndexDefs Indexes;
  AddIndex(Indexes, "TMP", 1, {{"NAME", 0, 0, 20}}).Temporary = 1;
  AddIndex(Indexes, "IDX", 2, {{"NAME", 0, 0, 0}});
  TVEVMemoryStream Stream;
  Indexes.SaveToStream(Stream);
  Stream.SetPosition(0);
  TVEVIndexDefs Loaded;
  Loaded.LoadFromStream(Stream);
  ASSERT_EQ(Loaded.Count(), 1);
  EXPECT_EQ(Loaded.GetItem(0).Name(), "IDX");
  EXPECT_EQ(BytesOf(Stream)[0], 1);
}

// Assign copies the members that SaveToStream leaves out as well, so an in-memory copy keeps
// session ownership and change counts. SetColumnCount resizes Columns in either direction.
TEST(IndexDef, CopyCarriesTheMembersThatAreNeverStored) {
  TVEVIndexDef Source;
  Source.SetName("I");
  Source.Temporary = 1;
  Source.OwnerSessionID = 3;
  Source.IndexChangeCount = 8;
  Source.Reserved = 77;
  Source.IndexKind = 2;
  Source.SetColumnCount(3);
  TVEVIndexDef Copy;
  Copy.Assign(Source);
  EXPECT_EQ(Copy.Temporary, 1);
  EXPECT_EQ(Copy.OwnerSessionID, 3);
  EXPECT_EQ(Copy.IndexChangeCount, 8);
  EXPECT_EQ(Copy.Reserved, 77);
  EXPECT_EQ(Copy.IndexKind, 2);
  EXPECT_EQ(Copy.ColumnCount(), 3);
  Copy.SetColumnCount(1);
  EXPECT_EQ(Copy.ColumnCount(), 1);
}

// The constraint list of one not-null, one unique and one primary constraint.
void AddSampleConstraints(TVEVConstraintDefs& Constraints) {
  auto NotNull = std::make_unique<TVEVConstraintDefNotNull>();
  NotNull->SetName("NN");
  NotNull->ObjectID = 9;
  NotNull->TableName = "PERSON";
  NotNull->TableID = 1;
  NotNull->TargetName = "CITY";
  NotNull->TargetID = 2;
  Constraints.InternalAdd(std::move(NotNull));
  auto Unique = std::make_unique<TVEVConstraintDefUnique>();
  Unique->SetName("U");
  Unique->ObjectID = 11;
  Unique->TableName = "PERSON";
  Unique->TableID = 1;
  Unique->TargetName = "IDX";
  Unique->TargetID = 5;
  // Each unique column pairs a field name with a number. In the stored form the number comes
  // first, then the name in the four-byte L + 1 form.
  Unique->UniqueColumns = {{"CITY", 2}, {"NAME", 3}};
  Constraints.InternalAdd(std::move(Unique));
  auto Primary = std::make_unique<TVEVConstraintDefPrimary>();
  Primary->SetName("PK");
  Primary->ObjectID = 12;
  Primary->ReservedName = "R";
  Primary->ReservedID = 44;
  Constraints.InternalAdd(std::move(Primary));
}

// After ObjectID every form stores three four-byte IDs in the order ReservedID, TableID, TargetID.
// The names follow in the order ReservedName, TableName, TargetName. The one-byte form writes L +
// 1 and then L as bytes, so an empty name is {1, 0}. The four-byte form writes L + 1 as four
// bytes, followed by the L byte.
TEST(ConstraintDefs, GoldenBytesOfTheOneByteAndFourByteForms) {
  TVEVConstraintDefs Constraints;
  AddSampleConstraints(Constraints);
  TVEVMemoryStream Stream;
  Constraints.SaveToStream(Stream);

  std::vector<uint8_t> Expected;
  Put32(Expected, 3);
  // Not null: type, head, three IDs, names with one-byte L + 1.
  Expected.push_back(3);
  Expected.push_back(2);
  PutText(Expected, "NN");
  Put32(Expected, 9);
  Put32(Expected, 0);
  Put32(Expected, 1);
  Put32(Expected, 2);
  Expected.insert(Expected.end(), {1, 0});
  Expected.insert(Expected.end(), {7, 6});
  PutText(Expected, "PERSON");
  Expected.insert(Expected.end(), {5, 4});
  PutText(Expected, "CITY");
  // Unique: names with four-byte L + 1, then the columns.
  Expected.push_back(2);
  Expected.push_back(1);
  PutText(Expected, "U");
  Put32(Expected, 11);
  Put32(Expected, 0);
  Put32(Expected, 1);
  Put32(Expected, 5);
  Put32(Expected, 1);
  Expected.push_back(0);
  Put32(Expected, 7);
  Expected.push_back(6);
  PutText(Expected, "PERSON");
  Put32(Expected, 4);
  Expected.push_back(3);
  PutText(Expected, "IDX");
  Put32(Expected, 2);
  Put32(Expected, 2);
  Put32(Expected, 5);
  Expected.push_back(4);
  PutText(Expected, "CITY");
  Put32(Expected, 3);
  Put32(Expected, 5);
  Expected.push_back(4);
  PutText(Expected, "NAME");
  // Primary: type 0, the unique form.
  Expected.push_back(0);
  Expected.push_back(2);
  PutText(Expected, "PK");
  Put32(Expected, 12);
  // Primary's ReservedID is 44. TableID and TargetID were never set and are stored as -1, unlike
  // the not-null item that set them.
  Put32(Expected, 44);
  Put32(Expected, -1);
  Put32(Expected, -1);
  Put32(Expected, 2);
  Expected.push_back(1);
  PutText(Expected, "R");
  Put32(Expected, 1);
  Expected.push_back(0);
  Put32(Expected, 1);
  Expected.push_back(0);
  // The primary form ends with a column count of 0, since no unique columns were given.
  Put32(Expected, 0);
  EXPECT_EQ(BytesOf(Stream), Expected);
}

// Loaded items are rebuilt as the subclass their stored type names. AssignDefs keeps that class as
// well, which the dynamic_casts check for both lists in turn.
TEST(ConstraintDefs, RoundTripAndCopyKeepClassAndMembers) {
  TVEVConstraintDefs Constraints;
  AddSampleConstraints(Constraints);
  TVEVMemoryStream Stream;
  Constraints.SaveToStream(Stream);
  Stream.SetPosition(0);
  TVEVConstraintDefs Loaded;
  Loaded.LoadFromStream(Stream);
  TVEVConstraintDefs Copied;
  Copied.AssignDefs(Loaded);
  for (const TVEVConstraintDefs* List : {&Loaded, &Copied}) {
    ASSERT_EQ(List->Count(), 3);
    const auto* NotNull = dynamic_cast<const TVEVConstraintDefNotNull*>(&List->Item(0));
    ASSERT_NE(NotNull, nullptr);
    EXPECT_EQ(NotNull->TableName, "PERSON");
    EXPECT_EQ(NotNull->TargetName, "CITY");
    EXPECT_EQ(NotNull->TargetID, 2);
    const auto* Unique = dynamic_cast<const TVEVConstraintDefUnique*>(&List->Item(1));
    ASSERT_NE(Unique, nullptr);
    EXPECT_EQ(Unique->ConstraintType, ctUnique);
    EXPECT_EQ(Unique->UniqueColumns, (std::vector<TVEVUniqueColumn>{{"CITY", 2}, {"NAME", 3}}));
    EXPECT_EQ(Unique->TargetID, 5);
    const auto* Primary = dynamic_cast<const TVEVConstraintDefPrimary*>(&List->Item(2));
    ASSERT_NE(Primary, nullptr);
    EXPECT_EQ(Primary->ReservedName, "R");
    EXPECT_EQ(Primary->ReservedID, 44);
    // FindByName ignores case: "pk" finds the item named PK and returns the same object the cast
    // reached.
    EXPECT_EQ(List->FindByName("pk"), Primary);
  }
}

// Check uses type byte 4 and the not-null layout, followed by two values. Each value is a type
// byte and a null byte; only a non-null value adds a four-byte size and its bytes.
TEST(ConstraintDefs, CheckIsTheNotNullFormFollowedByItsBounds) {
  TVEVConstraintDefs Constraints;
  auto Check = std::make_unique<TVEVConstraintDefCheck>();
  Check->SetName("CK");
  Check->ObjectID = 13;
  Check->TableName = "T";
  Check->TableID = 1;
  Check->TargetName = "AGE";
  Check->TargetID = 7;
  Check->MinValue.SetAsInteger(18);
  Check->MaxValue.Clear(bdtInteger);  // no upper bound
  Constraints.InternalAdd(std::move(Check));
  TVEVMemoryStream Stream;
  Constraints.SaveToStream(Stream);

  std::vector<uint8_t> Expected;
  Put32(Expected, 1);
  Expected.push_back(4);
  Expected.push_back(2);
  PutText(Expected, "CK");
  Put32(Expected, 13);
  Put32(Expected, 0);
  Put32(Expected, 1);
  Put32(Expected, 7);
  Expected.insert(Expected.end(), {1, 0});
  Expected.insert(Expected.end(), {2, 1});
  PutText(Expected, "T");
  Expected.insert(Expected.end(), {4, 3});
  PutText(Expected, "AGE");
  Expected.insert(Expected.end(), {bdtInteger, 0});  // MinValue: type, not null, size, bytes
  Put32(Expected, 4);
  Put32(Expected, 18);
  Expected.insert(Expected.end(), {bdtInteger, 0xFF});  // MaxValue: null
  EXPECT_EQ(BytesOf(Stream), Expected);

  Stream.SetPosition(0);
  TVEVConstraintDefs Loaded;
  Loaded.LoadFromStream(Stream);
  TVEVConstraintDefs Copied;
  Copied.AssignDefs(Loaded);
  const auto& Back = dynamic_cast<const TVEVConstraintDefCheck&>(Copied.Item(0));
  EXPECT_EQ(Back.TargetName, "AGE");
  EXPECT_EQ(Back.MinValue.AsInteger(), 18);
  EXPECT_TRUE(Back.MaxValue.IsNull());
  EXPECT_EQ(Back.MaxValue.BaseType(), bdtInteger);
}

// A 255-character target name comes back with 254 characters. In the one-byte form L + 1 must also
// fit in a byte.
TEST(ConstraintDefs, LongNamesStayReadableInTheOneByteForm) {
  TVEVConstraintDefs Constraints;
  auto NotNull = std::make_unique<TVEVConstraintDefNotNull>();
  NotNull->TargetName = std::string(255, 'F');
  Constraints.InternalAdd(std::move(NotNull));
  TVEVMemoryStream Stream;
  Constraints.SaveToStream(Stream);
  Stream.SetPosition(0);
  TVEVConstraintDefs Loaded;
  Loaded.LoadFromStream(Stream);
  EXPECT_EQ(Loaded.Item(0).TargetName, std::string(254, 'F'));
}

TEST(ConstraintDefs, BadStoredFormsAndTypes) {
  TVEVMemoryStream Stream;
  TVEVConstraintDefs Constraints;
  std::vector<uint8_t> Bytes;
  Put32(Bytes, 1);
  // The list count is 1 and the type byte is 1, which no constraint class loads, so LoadFromStream
  // fails with code 30316 at once.
  Bytes.push_back(1);  // type 1 has no class
  Fill(Stream, Bytes);
  EXPECT_EQ(ErrorMessageOf([&] { Constraints.LoadFromStream(Stream); }),
            "Unknown Constraint Type: '1' - Native error: 30316");

  // A unique form whose L + 1 disagrees with its length byte.
  Bytes.clear();
  Put32(Bytes, 1);
  // Unique type with an empty name, then ObjectID 1 and the three IDs as zeros.
  Bytes.insert(Bytes.end(), {2, 0});
  Put32(Bytes, 1);
  for (int I = 0; I < 3; ++I) Put32(Bytes, 0);
  // ReservedName's four-byte L + 1 is 9, but the length byte after it is 2. The mismatch raises
  // ReservedName.Read, and the half-read item is not kept, so Count stays 0.
  Put32(Bytes, 9);
  Bytes.push_back(2);
  Fill(Stream, Bytes);
  EXPECT_EQ(ErrorCodeOf([&] { Constraints.LoadFromStream(Stream); }), DefCodes::ReservedName.Read);
  EXPECT_EQ(Constraints.Count(), 0);
}

TEST(ConstraintDefs, CopyingATypeWithoutAClassIsNotImplemented) {
  // A local subclass built with type 1 is a type with no stored class. AssignDefs refuses to copy
  // it with code 30035, and CheckTypesImplemented raises whatever code it is given.
  class TVEVConstraintDefOther : public TVEVConstraintDef {
   public:
    TVEVConstraintDefOther() : TVEVConstraintDef(1) {}
    std::unique_ptr<TVEVMetaObjectDef> CreateEmpty() const override {
      return std::make_unique<TVEVConstraintDefOther>();
    }
  };
  TVEVConstraintDefs Source;
  Source.InternalAdd(std::make_unique<TVEVConstraintDefOther>());
  Source.InternalAdd(std::make_unique<TVEVConstraintDefNotNull>());
  TVEVConstraintDefs Target;
  EXPECT_EQ(ErrorMessageOf([&] { Target.AssignDefs(Source); }), "Not implemented yet - Native error: 30035");
  EXPECT_EQ(ErrorCodeOf([&] { Source.CheckTypesImplemented(30058); }), 30058);
  // Once the classless item is deleted, CheckTypesImplemented passes. SetTableName then reaches
  // the remaining not-null item.
  Source.Delete(0);
  Source.CheckTypesImplemented(30058);
  Source.SetTableName("PERSON");
  EXPECT_EQ(Source.Item(0).TableName, "PERSON");
}

TEST(MetaObjectDefs, NewObjectIDsAreDrawnInListOrder) {
  TVEVIndexDefs Indexes;
  for (const char* Name : {"A", "B", "C"}) AddIndex(Indexes, Name, -1, {});
  int32_t Counter = 40;
  // The generator is called once per item in list order: starting from 40, the items get 41, 42
  // and 43.
  Indexes.AssignNewObjectIDs([&] { return ++Counter; });
  EXPECT_EQ(Indexes.GetItem(0).ObjectID, 41);
  EXPECT_EQ(Indexes.GetItem(2).ObjectID, 43);
}

TEST(MetaObjectDefs, TruncatedListKeepsTheWholeItemsReadSoFar) {
  TVEVIndexDefs Indexes;
  AddIndex(Indexes, "A", 1, {{"X", 0, 0, 0}});
  AddIndex(Indexes, "B", 2, {{"Y", 0, 0, 0}});
  TVEVMemoryStream Stream;
  Indexes.SaveToStream(Stream);
  std::vector<uint8_t> Bytes = BytesOf(Stream);
  // The last byte dropped belongs to B's MaxIndexedSize, so loading fails there. A was read whole
  // and stays in the list.
  Bytes.resize(Bytes.size() - 1);
  Fill(Stream, Bytes);
  TVEVIndexDefs Loaded;
  EXPECT_EQ(ErrorCodeOf([&] { Loaded.LoadFromStream(Stream); }), DefCodes::MaxIndexedSize.Read);
  ASSERT_EQ(Loaded.Count(), 1);
  EXPECT_EQ(Loaded.GetItem(0).Name(), "A");
}

TEST(MetaObjectDefs, ListOperationsAndLookups) {
  TVEVIndexDefs Indexes;
  for (int32_t ID : {10, 20, 30}) AddIndex(Indexes, "IDX" + std::to_string(ID), ID, {});
  // Move(0, 2) leaves the order 20, 30, 10, which the lookups below rely on. IndexOfName ignores
  // case and returns -1 when nothing matches.
  Indexes.Move(0, 2);
  EXPECT_EQ(Indexes.GetItem(2).ObjectID, 10);
  EXPECT_EQ(Indexes.IndexOfName("idx10"), 2);
  EXPECT_EQ(Indexes.IndexOfName("IDX99"), -1);
  EXPECT_EQ(Indexes.IndexOfID(30), 1);
  EXPECT_EQ(Indexes.FindByID(99), nullptr);
  // Deleting item 0 removes IDX20. SetItem(1) then replaces IDX10, the second remaining item, with
  // the new definition.
  Indexes.Delete(0);
  EXPECT_EQ(Indexes.FindByName("IDX20"), nullptr);
  auto Replacement = std::make_unique<TVEVIndexDef>();
  Replacement->ObjectID = 40;
  Indexes.SetItem(1, std::move(Replacement));
  EXPECT_EQ(Indexes.GetItem(1).ObjectID, 40);
  Indexes.Insert(0, std::make_unique<TVEVIndexDef>());
  EXPECT_EQ(Indexes.Count(), 3);
  Indexes.Clear();
  EXPECT_EQ(Indexes.Count(), 0);
}

TEST(MetaObjectDefs, DuplicateNamesAndTheBaseListRefuseToCopyOrCreate) {
  TVEVIndexDefs Source;
  AddIndex(Source, "NAME", 1, {});
  // The two names differ only in case. AssignDefs rejects the second one, and its message quotes
  // that spelling.
  AddIndex(Source, "name", 2, {});
  TVEVIndexDefs Target;
  EXPECT_EQ(ErrorMessageOf([&] { Target.AssignDefs(Source); }), "Duplicate field name name - Native error: 10424");
  // The base list has no item class, so InternalAddCreated raises 30339 there instead of creating
  // an item.
  TVEVMetaObjectDefs Base;
  EXPECT_EQ(ErrorMessageOf([&] { Base.InternalAddCreated(); }),
            "The method 'InternalAddCreated' not overrided in class 'TVEVMetaObjectDefs' - Native error: 30339");
}

// SetName keeps the first 255 characters. The saved length byte is 255, the text fills offsets 1
// to 255, and ObjectID starts at offset 256.
TEST(MetaObjectDef, NameOf300CharactersIsCutTo255) {
  TVEVIndexDef Index;
  Index.SetName(std::string(300, 'N'));
  EXPECT_EQ(Index.Name().size(), 255u);
  TVEVMemoryStream Stream;
  Index.SaveToStream(Stream);
  std::vector<uint8_t> Bytes = BytesOf(Stream);
  EXPECT_EQ(Bytes[0], 255);
  EXPECT_EQ(Bytes[255], 'N');
  EXPECT_EQ(Bytes[256], 0xFF);  // ObjectID -1 follows at once
}

// Fields NAME and CITY (STRING) and AGE (INTEGER); indexes in list order.
class IndexLookup : public ::testing::Test {
 protected:
  // Each field gets size 20 from SetDataType. The index list is TMP-owned by session 2 and placed
  // before BY_NAME_CITY, so the lookups depend on list order and session.
  void SetUp() override {
    for (auto [Name, Type] : {std::pair{"NAME", dtString}, {"CITY", dtString}, {"AGE", dtInteger}}) {
      TVEVFieldDef& Field = Fields.InternalAddCreated();
      Field.SetName(Name);
      Field.SetDataType(Type, 20);
    }
    AddIndex(Indexes, "BY_NAME_DESC", 100, {{"NAME", 1, 1, 0}, {"CITY", 0, 1, 0}});
    TVEVIndexDef& Temporary = AddIndex(Indexes, "TMP", 101, {{"NAME", 0, 1, 20}});
    Temporary.Temporary = 1;
    Temporary.OwnerSessionID = 2;
    // The column's field name is lower case, yet it serves requests for NAME, so field names match
    // without regard to case.
    AddIndex(Indexes, "BY_NAME_CITY", 102, {{"name", 0, 1, 0}, {"CITY", 0, 0, 0}});
    AddIndex(Indexes, "BY_AGE", 103, {{"AGE", 0, 0, 0}});
  }
  // The session defaults to 1, which does not own TMP.
  int32_t Find(std::vector<std::string> Names, std::vector<std::string> Directions,
               std::vector<std::string> Cases, int32_t SessionID = 1) {
    return Indexes.FindIndexForColumns(Names, Directions, Cases, Fields, SessionID);
  }

  TVEVFieldDefs Fields;
  TVEVIndexDefs Indexes;
};

TEST_F(IndexLookup, FindsTheFirstIndexThatServesTheColumns) {
  // TMP comes first but belongs to session 2, so session 1 gets 102. The request only names NAME,
  // so an index whose columns begin with the requested ones serves it.
  EXPECT_EQ(Find({"NAME"}, {"ASC"}, {"NO_CASE"}), 102);
  EXPECT_EQ(Find({"NAME"}, {"ASC"}, {"NO_CASE"}, 2), 101);  // the session's own temporary index
  EXPECT_EQ(Find({"NAME"}, {"DESC"}, {"NO_CASE"}), 100);
  // No index holds NAME case-sensitively, so the result is -1.
  EXPECT_EQ(Find({"NAME"}, {"ASC"}, {"CASE"}), -1);
  EXPECT_EQ(Find({"NAME", "CITY"}, {"ASC", "ASC"}, {"NO_CASE", "CASE"}), 102);
  // No index has three columns, and CITY alone fails because it is never an index's first column.
  EXPECT_EQ(Find({"NAME", "CITY", "AGE"}, {"ASC", "ASC", "ASC"}, {"NO_CASE", "CASE", "CASE"}), -1);
  EXPECT_EQ(Find({"CITY"}, {"ASC"}, {"CASE"}), -1);
  // Case options do not matter for a field that is not text.
  EXPECT_EQ(Find({"AGE"}, {"ASC"}, {"NO_CASE"}), 103);
  EXPECT_EQ(Find({"AGE"}, {"ASC"}, {"CASE"}), 103);
  // The field name "age" matches the field AGE without regard to case.
  EXPECT_TRUE(Indexes.HasIndexForColumns({"age"}, {"ASC"}, {"CASE"}, Fields, 1));
  // An empty directions list raises 10276. Lists of different lengths raise 10277, and the message
  // gives both lengths.
  EXPECT_EQ(ErrorCodeOf([&] { Find({"NAME"}, {}, {"CASE"}); }), 10276);
  EXPECT_EQ(ErrorMessageOf([&] { Find({"NAME"}, {"ASC"}, {"CASE", "CASE"}); }),
            "Error - different list lengths. L1 = 1, L2 = 2 - Native error: 10277");
}

TEST_F(IndexLookup, FillsANewIndexDefinitionFromTheColumns) {
  TVEVIndexDef Index;
  // DESC sets Descending and NO_CASE sets CaseInsensitive. ASC and CASE leave both at 0.
  FillIndexDefFromColumns(Index, {"NAME", "AGE"}, {"DESC", "ASC"}, {"NO_CASE", "CASE"});
  ASSERT_EQ(Index.ColumnCount(), 2);
  EXPECT_EQ(Index.Columns[0].FieldName, "NAME");
  EXPECT_EQ(Index.Columns[0].Descending, 1);
  EXPECT_EQ(Index.Columns[0].CaseInsensitive, 1);
  EXPECT_EQ(Index.Columns[1].Descending, 0);
  EXPECT_EQ(Index.Columns[1].CaseInsensitive, 0);
  EXPECT_EQ(Index.Columns[1].MaxIndexedSize, 20);
  // More directions than names raise 10278. An empty case list against one name raises 10279.
  EXPECT_EQ(ErrorCodeOf([&] { FillIndexDefFromColumns(Index, {"NAME"}, {"ASC", "ASC"}, {"CASE"}); }), 10278);
  EXPECT_EQ(ErrorCodeOf([&] { FillIndexDefFromColumns(Index, {"NAME"}, {"ASC"}, {}); }), 10279);
}

}  // namespace
}  // namespace vev
