// Cursors over field lists: indexes for a field list, ordering by the current index, locating by value, copying fields between tables of different types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/base/vev_exception.h"
#include "engine/value/variant.h"
#include "session/session_test_support.h"
#include "support/error_code.h"

namespace vev::test {
namespace {

const TDatabaseKind Disk{"Disk", ""};
const TDatabaseKind Memory{"Memory", "MEMORY"};

// MEMBERS with Cor, Anna, Bram as IDs 1, 2, 3.
void FillMembers(TMembersCursor& M) {
  for (const auto& [ID, Name] : std::vector<std::pair<int32_t, const char*>>{{1, "Cor"}, {2, "Anna"}, {3, "Bram"}})
    ASSERT_EQ(M.Insert(ID, Name), 0);
}

std::vector<std::string> NamesInOrder(TMembersCursor& M) {
  std::vector<std::string> Names;
  M.Cursor.GoBeforeFirst();
  while (M.Cursor.FetchRecord(grmNext) == frOk) Names.push_back(M.NameOf());
  return Names;
}

class CursorFieldLists : public ::testing::TestWithParam<TDatabaseKind> {};

TEST_P(CursorFieldLists, IndexForFieldsIsAServingStoredIndexOrANewTemporaryOne) {
  TSessionOn On(GetParam());
  CreateMembers(On.Session);
  TMembersCursor M(On.Session);
  M.Open();
  FillMembers(M);
  EXPECT_EQ(M.Cursor.IndexForFieldsOperation({"NAME"}), "");

  M.Cursor.SetRangeIndex({"NAME"});
  const std::string ByName = M.Cursor.CurrentIndexName;
  EXPECT_EQ(ByName.rfind("TEMPORARY_INDEX_", 0), 0u) << ByName;
  EXPECT_EQ(NamesInOrder(M), (std::vector<std::string>{"Anna", "Bram", "Cor"}));
  EXPECT_EQ(M.Cursor.IndexForFieldsOperation({"name"}), ByName);
  // The temporary index follows the records posted after it was built.
  ASSERT_EQ(M.Insert(4, "Berend"), 0);
  EXPECT_EQ(NamesInOrder(M), (std::vector<std::string>{"Anna", "Berend", "Bram", "Cor"}));

  M.Cursor.SetRangeIndex({"NAME"}, {"DESC"});
  EXPECT_NE(M.Cursor.CurrentIndexName, ByName);
  EXPECT_EQ(NamesInOrder(M), (std::vector<std::string>{"Cor", "Bram", "Berend", "Anna"}));

  TVEVIndexDef ById;
  ById.SetName("BY_ID");
  ById.Columns.emplace_back();
  ById.Columns.back().FieldName = "ID";
  M.Cursor.AddIndex(ById);
  EXPECT_EQ(M.Cursor.AddIndexForFields({"ID"}), "BY_ID");

  // Visible names stand for the stored fields they show.
  M.Cursor.SetProjection({"ID", "NAME"}, {"NUMMER", "NAAM"});
  EXPECT_EQ(M.Cursor.AddIndexForFields({"NAAM"}), ByName);
  ExpectError(20320, "Cannot find field NAME", [&] { M.Cursor.AddIndexForFields({"NAME"}); });
}

TEST_P(CursorFieldLists, ComparePositionsFollowsTheCurrentIndex) {
  TSessionOn On(GetParam());
  CreateMembers(On.Session);
  TMembersCursor M(On.Session);
  M.Open();
  FillMembers(M);
  uint8_t* Cor = M.Cursor.AllocateBuffer();
  ASSERT_TRUE(M.Find(1));
  std::memcpy(Cor, M.Buffer, static_cast<size_t>(M.Cursor.RecordBufferSize));
  ASSERT_TRUE(M.Find(2));
  const uint8_t* Anna = M.Buffer;
  // Natural order: Cor was stored first.
  EXPECT_EQ(M.Cursor.ComparePositions(Anna, Cor), 1);
  M.Cursor.SetRangeIndex({"NAME"});
  EXPECT_EQ(M.Cursor.ComparePositions(Anna, Cor), -1);
  EXPECT_EQ(M.Cursor.ComparePositions(Cor, Anna), 1);
  EXPECT_EQ(M.Cursor.ComparePositions(Cor, Cor), 0);
  M.Cursor.ReleaseBuffer(Cor);
}

TEST_P(CursorFieldLists, LocateByValueStandsOnTheFirstMatchOrStaysPut) {
  TSessionOn On(GetParam());
  CreateMembers(On.Session);
  TMembersCursor M(On.Session);
  M.Open();
  FillMembers(M);
  ASSERT_EQ(M.Insert(4, "Bram"), 0);
  TVEVVariant Bram(bdtString);
  Bram.SetValue("Bram", bdtString);
  ASSERT_TRUE(M.Cursor.LocateByValue("name", Bram));
  EXPECT_EQ(M.IdOf(), 3);
  ASSERT_TRUE(M.Cursor.LocateNext());
  EXPECT_EQ(M.IdOf(), 4);
  EXPECT_FALSE(M.Cursor.LocateNext());
  // In the order of an index on the ID, descending: 4 first, then 3.
  M.Cursor.SetRangeIndex({"ID"}, {"DESC"});
  ASSERT_TRUE(M.Cursor.LocateByValue("NAME", Bram));
  EXPECT_EQ(M.IdOf(), 4);
  ASSERT_TRUE(M.Cursor.LocateNext());
  EXPECT_EQ(M.IdOf(), 3);

  TVEVVariant Missing(bdtInteger);
  const int32_t Nine = 9;
  Missing.SetValue(&Nine, bdtInteger);
  EXPECT_FALSE(M.Cursor.LocateByValue("ID", Missing));
  EXPECT_EQ(M.IdOf(), 3);
  EXPECT_EQ(M.Cursor.CurrentRecordNumber(), 2);  // of 4, 3, 2, 1
}

INSTANTIATE_TEST_SUITE_P(Kinds, CursorFieldLists, ::testing::Values(Disk, Memory),
                         [](const auto& Info) { return Info.param.Name; });

// Field name, type and size.
using TFieldList = std::vector<std::tuple<std::string, TDataType, int32_t>>;

// A cursor on a table of the given fields, created first, with one buffer.
class TTableOf {
 public:
  TTableOf(TVEVLocalSession& Session, const std::string& Table, const TFieldList& List) : Cursor(&Session, Table) {
    TVEVFieldDefs Fields;
    for (const auto& [Name, Type, Size] : List) AddField(Fields, Name, Type, Size);
    Cursor.CreateTable(Fields, {}, {});
    Cursor.OpenTable();
    Buffer = Cursor.AllocateBuffer();
    Cursor.CurrentRecord = Buffer;
  }
  ~TTableOf() { Cursor.ReleaseBuffer(Buffer); }

  void Post(const std::vector<const char*>& Texts) {
    Cursor.ClearRecord(Buffer, false);
    for (size_t I = 0; I < Texts.size(); ++I)
      if (Texts[I]) WriteText(static_cast<int32_t>(I), Texts[I]);
    Cursor.PostRecord(true);
    ASSERT_EQ(Cursor.LastErrorCode, 0) << Cursor.LastErrorText;
  }
  // A field of the buffer written from text, in the field's own type.
  void WriteText(int32_t FieldNo, const std::string& Text) {
    const TVEVFieldDef& Field = Cursor.PhysicalField(FieldNo);
    if (IsBlobBaseType(Field.BaseDataType)) {
      Cursor.OpenBlobStream(FieldNo, bmWrite).Write(Text.data(), static_cast<int64_t>(Text.size()));
      Cursor.CloseBlobField(FieldNo);
      return;
    }
    TVEVVariant Value(Field.BaseDataType);
    Value.SetValue(Text.c_str(), bdtString);
    std::vector<uint8_t> Bytes(static_cast<size_t>(Field.MemorySize));
    Value.GetValue(Bytes.data(), Field.BaseDataType);
    Cursor.WriteField(Buffer, FieldNo, Bytes.data(), Field.MemorySize);
  }
  // Each record, each field as text ("<null>" for a null).
  std::vector<std::vector<std::string>> Rows() {
    std::vector<std::vector<std::string>> All;
    Cursor.GoBeforeFirst();
    while (Cursor.FetchRecord(grmNext) == frOk) {
      std::vector<std::string>& Row = All.emplace_back();
      for (int32_t FieldNo = 0; FieldNo < Cursor.PhysicalFieldDefs.Count(); ++FieldNo) Row.push_back(Text(FieldNo));
      // The BLOB values read for this record go before the next is read into the buffer.
      Cursor.FreeBlobStreams(false);
      Cursor.Table()->ReleaseRecord(Buffer);
    }
    return All;
  }
  std::string Text(int32_t FieldNo) {
    const TVEVFieldDef& Field = Cursor.PhysicalField(FieldNo);
    if (IsFieldNull(Buffer, FieldNo)) return "<null>";
    if (IsBlobBaseType(Field.BaseDataType)) {
      TVEVLocalBLOBStream& Stream = Cursor.OpenBlobStream(FieldNo, bmRead);
      std::string Bytes(static_cast<size_t>(Stream.GetSize()), '\0');
      Stream.Read(Bytes.data(), static_cast<int64_t>(Bytes.size()));
      return Bytes;
    }
    TVEVVariant Value;
    Value.SetRawData(Buffer + Field.MemoryOffset, Field.MemorySize, Field.BaseDataType, false);
    char Out[64] = {};
    Value.GetValue(Out, bdtString);
    return Out;
  }

  TVEVLocalCursor Cursor;
  uint8_t* Buffer = nullptr;
};

// A memory table copied into a disk table whose fields of the same names
// have other types (and one field the source lacks).
TEST(CursorCopy, RecordsCopiedBetweenDatabasesConvertEachFieldOfTheSameName) {
  TSessionOn Target(Disk);
  TSessionOn Source(Memory);
  TTableOf From(Source.Session, "SOURCE",
                TFieldList{{"ID", dtInteger, 0}, {"NAME", dtString, 20}, {"NOTE", dtMemo, 0}, {"AMOUNT", dtString, 10},
                           {"REMARK", dtMemo, 0}});
  TTableOf To(Target.Session, "TARGET",
              TFieldList{{"AMOUNT", dtInteger, 0}, {"ID", dtString, 10}, {"NAME", dtMemo, 0}, {"NOTE", dtString, 8},
                      {"EXTRA", dtInteger, 0}, {"REMARK", dtMemo, 0}});
  From.Post({"7", "Anna", "lang verhaal over Anna", "12", "lid sinds 1990"});
  From.Post({"8", "Bram", nullptr, "-3", nullptr});

  EXPECT_EQ(From.Cursor.CopyRecordsTo(To.Cursor), 2);
  EXPECT_EQ(To.Rows(), (std::vector<std::vector<std::string>>{{"12", "7", "Anna", "lang ver", "<null>", "lid sinds 1990"},
                                                              {"-3", "8", "Bram", "<null>", "<null>", "<null>"}}));
  // The source keeps its values, its BLOBs too.
  EXPECT_EQ(From.Rows(), (std::vector<std::vector<std::string>>{{"7", "Anna", "lang verhaal over Anna", "12", "lid sinds 1990"},
                                                                {"8", "Bram", "<null>", "-3", "<null>"}}));
  // A value that does not convert stops the copy with the conversion's error.
  From.Post({"9", "Cor", nullptr, "veel", nullptr});
  ExpectError(30051, "Cannot cast from", [&] { From.Cursor.CopyRecordsTo(To.Cursor); });
}

TEST(CursorCopy, CopyFieldFromConvertsOrLeavesTheFieldAsItWas) {
  TSessionOn On(Memory);
  TTableOf From(On.Session, "FROM_FIELDS", TFieldList{{"ID", dtInteger, 0}, {"AMOUNT", dtString, 10}});
  TTableOf To(On.Session, "TO_FIELDS", TFieldList{{"CODE", dtString, 10}, {"TOTAL", dtInteger, 0}});
  From.Post({"42", "veel"});
  From.Cursor.GoBeforeFirst();
  ASSERT_EQ(From.Cursor.FetchRecord(grmNext), frOk);
  To.Cursor.ClearRecord(To.Buffer, false);
  To.WriteText(1, "5");

  To.Cursor.CopyFieldFrom(From.Cursor, 0, 0);
  EXPECT_EQ(To.Text(0), "42");
  ExpectError(30051, "Cannot cast from", [&] { To.Cursor.CopyFieldFrom(From.Cursor, 1, 1); });
  EXPECT_EQ(To.Text(1), "5");
  ExpectError(10005, "Invalid field number", [&] { To.Cursor.CopyFieldFrom(From.Cursor, 2, 1); });
}

}  // namespace
}  // namespace vev::test
