// Record search and filtering: ranges, key searches, filters, callbacks, distinct rows, and a model check of filtered navigation.
#include "engine/table/record_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"
#include "engine/expr/expression.h"
#include "engine/memory/memory_database_data.h"
#include "engine/meta/search_condition.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_data.h"
#include "support/error_code.h"
#include "table/table_test_support.h"

namespace vev::test {
namespace {

// A database data of one storage kind, made fresh for each table.
struct TTableKind {
  std::string Name;
  std::function<std::unique_ptr<TVEVDatabaseData>()> MakeDatabase;
};

const TTableKind MemoryKind{"Memory", [] { return std::make_unique<TVEVMemoryDatabaseData>(); }};
const TTableKind TemporaryKind{"Temporary", [] { return std::make_unique<TVEVTemporaryDatabaseData>(); }};

// T (ID INTEGER, NAME STRING(8), CITY STRING(8), AGE INTEGER) with the indexes
//   PK          (ID) primary
//   BY_NAME     (NAME), keys cut short after 2 characters
//   BY_CITY_CI  (CITY without regard to case)
//   BY_CITY_AGE (CITY, AGE)
//   BY_AGE_DESC (AGE descending)
// A null ID, NAME, CITY or AGE is written as -1 or "".
struct TRow {
  int32_t ID = -1;
  std::string Name, City;
  int32_t Age = -1;
};

class TSearchTable {
 public:
  explicit TSearchTable(const TTableKind& Kind) : Database(Kind.MakeDatabase()), Cursor("T", &Session) {
    Session.SessionID = 1;
    Cursor.DisableTempFiles = true;
    TVEVFieldDefs Fields;
    TVEVIndexDefs Indexes;
    AddField(Fields, "ID", dtInteger);
    AddField(Fields, "NAME", dtString, 8);
    AddField(Fields, "CITY", dtString, 8);
    AddField(Fields, "AGE", dtInteger);
    auto AddIndex = [&](const std::string& Name, const std::vector<std::string>& Columns) -> TVEVIndexDef& {
      TVEVIndexDef& Index = Indexes.InternalAddCreated();
      Index.SetName(Name);
      Index.SetColumnCount(static_cast<int32_t>(Columns.size()));
      for (size_t I = 0; I < Columns.size(); ++I) Index.Columns[I].FieldName = Columns[I];
      return Index;
    };
    AddIndex("PK", {"ID"}).Primary = 1;
    AddIndex("BY_NAME", {"NAME"}).Columns[0].MaxIndexedSize = 2;
    AddIndex("BY_CITY_CI", {"CITY"}).Columns[0].CaseInsensitive = 1;
    AddIndex("BY_CITY_AGE", {"CITY", "AGE"});
    AddIndex("BY_AGE_DESC", {"AGE"}).Columns[0].Descending = 1;
    Table = Database->GetTableData(&Cursor);
    Table->CreateTable(&Cursor, Fields, Indexes, {});
    Cursor.MakeBuffers(Table->RecordManager->RecordBufferSize);
    Cursor.FilterRow.Attach(Table, "T");
  }

  const TVEVFieldDefs& Fields() const { return Table->FieldManager->FieldDefs; }
  int32_t IndexId(const std::string& Name) const { return Table->IndexManager->IndexDefs.FindByName(Name)->ObjectID; }

  // A record buffer holding Row.
  void Write(const TRow& Row, uint8_t* Record) const {
    ClearRecordBuffer(Fields(), Record);
    auto SetInt = [&](int32_t FieldNo, int32_t Value) {
      if (Value == -1) return;
      EncodeI32(Record + Fields().Item(FieldNo).MemoryOffset, Value);
      SetFieldNull(Record, FieldNo, false);
    };
    auto SetText = [&](int32_t FieldNo, const std::string& Value) {
      if (Value.empty()) return;
      std::memcpy(Record + Fields().Item(FieldNo).MemoryOffset, Value.c_str(), Value.size() + 1);
      SetFieldNull(Record, FieldNo, false);
    };
    SetInt(0, Row.ID);
    SetText(1, Row.Name);
    SetText(2, Row.City);
    SetInt(3, Row.Age);
  }
  void Insert(const TRow& Row) {
    Write(Row, Cursor.CurrentRecord);
    ASSERT_TRUE(Table->InsertRecord(&Cursor));
  }
  int32_t CurrentID() const {
    return IsFieldNull(Cursor.CurrentRecord, 0) ? -1
                                                : DecodeI32(Cursor.CurrentRecord + Fields().Item(0).MemoryOffset);
  }
  std::string CurrentName() const {
    return reinterpret_cast<const char*>(Cursor.CurrentRecord + Fields().Item(1).MemoryOffset);
  }
  // Binds a condition to the cursor's rows; the test keeps it alive.
  TVEVExpression* Condition(const std::string& Text) {
    Expressions.push_back(ParseExpressionText(Text, true));
    Expressions.back()->Bind(&Cursor.FilterRow);
    return Expressions.back().get();
  }
  // The IDs the cursor walks to from before the first record (Forward) or
  // from after the last; the walk must end at the far end (an empty table
  // answers "after the last" both ways).
  std::vector<int32_t> Walk(bool Forward) {
    std::vector<int32_t> IDs;
    Cursor.AtBOF = Forward;
    Cursor.AtEOF = !Forward;
    uint8_t Result;
    while ((Result = Table->GetRecord(&Cursor, Forward ? grmNext : grmPrior)) == grOk) IDs.push_back(CurrentID());
    EXPECT_EQ(Result, Forward || Table->RecordManager->RecordCount == 0 ? grAfterLast : grBeforeFirst);
    if (!Forward) std::reverse(IDs.begin(), IDs.end());
    return IDs;
  }
  void SetRange(TVEVRangeBound& Bound, const TRow& Key, int32_t Columns, bool Exclusive) {
    Bound.Key = TVEVMemBlock(Table->RecordManager->RecordBufferSize, true);
    Write(Key, Bound.Key.Data());
    Bound.KeyColumnCount = Columns;
    Bound.Exclusive = Exclusive;
  }

  TVEVBaseSession Session;
  std::unique_ptr<TVEVDatabaseData> Database;
  TTestCursor Cursor;
  TVEVTableData* Table = nullptr;
  std::vector<std::unique_ptr<TVEVExpression>> Expressions;
};

class RecordSearchTest : public ::testing::Test {
 protected:
  RecordSearchTest() {
    const char* Names[] = {"Ann", "Bob", "Cor", "Dirk", "Els", "Mia", "Nel", "Zoe"};
    const char* Cities[] = {"Ede", "Gouda", "Ede", "Breda", "Gouda", "Ede", "Breda", "Ede"};
    for (int32_t I = 0; I < 8; ++I) T.Insert({I + 1, Names[I], Cities[I], 20 + I});
  }
  TSearchTable T{MemoryKind};
};

TEST_F(RecordSearchTest, RangeFromAInclusiveToCExclusive) {
  T.Insert({9, "A", "Ede", 50});
  T.Insert({10, "C", "Ede", 51});
  T.Cursor.CurrentIndexId = T.IndexId("BY_NAME");
  T.SetRange(T.Cursor.RangeStart, {-1, "A", "", -1}, 1, false);
  T.SetRange(T.Cursor.RangeEnd, {-1, "C", "", -1}, 1, true);
  T.Cursor.AtBOF = true;
  ASSERT_EQ(T.Table->GetRecord(&T.Cursor, grmNext), grOk);
  EXPECT_EQ(T.CurrentName(), "A");
  EXPECT_EQ(T.Walk(true), (std::vector<int32_t>{9, 1, 2}));
  EXPECT_EQ(T.Walk(false), (std::vector<int32_t>{9, 1, 2}));
  EXPECT_EQ(T.Table->GetRecordCount(&T.Cursor), 3);
  // A record outside the range is not one the cursor can stand on.
  T.Cursor.CurrentBookmark = {2, 0};  // "Cor"
  T.Cursor.AtBOF = T.Cursor.AtEOF = false;
  EXPECT_EQ(T.Table->GetRecord(&T.Cursor, grmCurrent), grNotFound);
}

TEST_F(RecordSearchTest, KeySearchWithoutAnIndexIsRefused) {
  T.Write({-1, "Bob", "", -1}, T.Cursor.Old.Data());
  ExpectError(20258, "No active index is set for Key search. Set Table.IndexName to the index on search fields.",
              [&] { T.Table->FindKey(&T.Cursor, T.Cursor.Old.Data()); });
}

TEST_F(RecordSearchTest, BoundsThatExcludeEachOtherFindNothingWithoutReadingARecord) {
  for (auto [First, Second] : {std::pair{"NAME > 'M' AND NAME < 'C'", ""},
                              std::pair{"NAME > 'M'", "NAME < 'C'"},
                              std::pair{"AGE = 21 AND AGE = 22", ""}}) {
    SCOPED_TRACE(std::string(First) + " / " + Second);
    T.Cursor.Filter = T.Condition(First);
    T.Cursor.SecondFilter = *Second ? T.Condition(Second) : nullptr;
    const int64_t Reads = T.Table->RecordReads;
    T.Cursor.AtBOF = true;
    T.Cursor.AtEOF = false;
    EXPECT_EQ(T.Table->GetRecord(&T.Cursor, grmNext), grAfterLast);
    EXPECT_EQ(T.Table->RecordReads, Reads);
  }
}

TEST_F(RecordSearchTest, FilterCallbackBuildsTheBitmapOfTheRecordsItAccepts) {
  int32_t Calls = 0;
  T.Cursor.FilterCallback = [&](TVEVCursor&, uint8_t*, const TVEVRecordID&) { return Calls++ % 2 == 0; };
  T.Table->RebuildRecordBitmap(&T.Cursor);
  TVEVRecordBitmap& Bitmap = *T.Cursor.RecordBitmap;
  EXPECT_EQ(Calls, 8);
  for (int32_t Position = 0; Position < 8; ++Position)
    EXPECT_EQ(Bitmap.Bits.GetBit(Position), Position % 2 == 0) << Position;
  EXPECT_EQ(T.Table->GetRecordCount(&T.Cursor), 4);
  // Moves and record numbers follow the bits without asking again.
  EXPECT_EQ(T.Walk(true), (std::vector<int32_t>{1, 3, 5, 7}));
  T.Table->SetRecNo(&T.Cursor, 3);
  EXPECT_EQ(T.CurrentID(), 5);
  EXPECT_EQ(T.Table->GetRecNo(&T.Cursor), 3);
  EXPECT_EQ(Calls, 8);
}

TEST_F(RecordSearchTest, AnEqualityOnThePrimaryKeyReadsOneRecord) {
  for (int32_t Round = 0; Round < 2; ++Round) {
    T.Insert({100 + Round, "Bob", "Ede", 30});
    T.Insert({200 + Round, "Bob", "Ede", 30});
  }
  // A key search on the primary index.
  T.Cursor.CurrentIndexId = T.IndexId("PK");
  T.Write({5, "", "", -1}, T.Cursor.Old.Data());
  int64_t Reads = T.Table->RecordReads;
  ASSERT_TRUE(T.Table->FindKey(&T.Cursor, T.Cursor.Old.Data()));
  EXPECT_EQ(T.CurrentName(), "Els");
  EXPECT_EQ(T.Table->RecordReads - Reads, 1);
  // A filter on it in natural order and in another index's order.
  for (const char* Order : {"", "BY_NAME"}) {
    SCOPED_TRACE(Order);
    T.Cursor.CurrentIndexId = *Order ? T.IndexId(Order) : -1;
    T.Cursor.Filter = T.Condition("ID = 201");
    T.Cursor.AtBOF = true;
    T.Cursor.AtEOF = false;
    Reads = T.Table->RecordReads;
    ASSERT_EQ(T.Table->GetRecord(&T.Cursor, grmNext), grOk);
    EXPECT_EQ(T.CurrentID(), 201);
    EXPECT_EQ(T.Table->RecordReads - Reads, 1);
  }
}

TEST_F(RecordSearchTest, ComparisonsTakenOutForAWalkAreBackAfterItAndAfterAnError) {
  // ID = 3 leaves the filter while the primary index walks; the rest of the
  // filter then fails on the record found.
  TVEVExpression* Failing = T.Condition("ID = 3 AND CAST(NAME AS INTEGER) > 0 AND AGE > 0");
  TVEVExpression* Passing = T.Condition("AGE > 0 AND ID = 3");
  for (TVEVExpression* Filter : {Passing, Failing}) {
    T.Cursor.Filter = Filter;
    T.Cursor.AtBOF = true;
    T.Cursor.AtEOF = false;
    if (Filter == Failing)
      EXPECT_THROW(T.Table->GetRecord(&T.Cursor, grmNext), EVEVException);
    else
      EXPECT_EQ(T.Table->GetRecord(&T.Cursor, grmNext), grOk);
    ASSERT_EQ(Filter->Root()->Children.size(), Filter == Failing ? 3u : 2u);
  }
  // Whole again: the same filter, evaluated on a record it rejects.
  T.Cursor.Filter = Passing;
  uint8_t* Other = T.Cursor.Old.Data();
  T.Write({4, "Dirk", "Breda", 23}, Other);
  T.Cursor.FilterRow.Record = Other;
  EXPECT_FALSE(Passing->IsTrue());
}

TEST_F(RecordSearchTest, DistinctRowsShowOneRecordPerGroup) {
  T.Cursor.CurrentIndexId = T.IndexId("BY_CITY_AGE");
  T.Cursor.DistinctColumnCount = 1;
  // Breda 23, 26; Ede 20, 22, 25, 27; Gouda 21, 24.
  EXPECT_EQ(T.Walk(true), (std::vector<int32_t>{4, 1, 2}));
  EXPECT_EQ(T.Walk(false), (std::vector<int32_t>{7, 8, 5}));
  EXPECT_EQ(T.Table->GetRecordCount(&T.Cursor), 3);
  EXPECT_EQ(T.Walk(true), (std::vector<int32_t>{4, 1, 2}));
}

TEST_F(RecordSearchTest, FilteredCursorsFollowChanges) {
  T.Cursor.Filter = T.Condition("CITY = 'Ede'");
  EXPECT_EQ(T.Table->GetRecordCount(&T.Cursor), 4);
  // An insert the filter accepts, and one it rejects, keep the bitmap in step.
  T.Insert({20, "Piet", "Ede", 40});
  T.Insert({21, "Jan", "Gouda", 40});
  EXPECT_FALSE(T.Cursor.RecordBitmap->IsStale());
  EXPECT_EQ(T.Walk(true), (std::vector<int32_t>{1, 3, 6, 8, 20}));
  // Deleting moves the cursor to the next record it sees, else the prior one.
  T.Table->SetRecNo(&T.Cursor, 2);
  ASSERT_EQ(T.CurrentID(), 3);
  ASSERT_TRUE(T.Table->DeleteRecord(&T.Cursor));
  EXPECT_EQ(T.CurrentID(), 6);
  T.Table->SetRecNo(&T.Cursor, 99);
  ASSERT_EQ(T.CurrentID(), 20);
  ASSERT_TRUE(T.Table->DeleteRecord(&T.Cursor));
  EXPECT_EQ(T.CurrentID(), 8);
  // An update that leaves the filter hides the record.
  T.Write({8, "Zoe", "Gouda", 27}, T.Cursor.CurrentRecord);
  ASSERT_TRUE(T.Table->UpdateRecord(&T.Cursor));
  EXPECT_EQ(T.Table->GetRecord(&T.Cursor, grmCurrent), grNotFound);
  EXPECT_EQ(T.Walk(true), (std::vector<int32_t>{1, 6}));
}

// The model: a brute-force pass over every record decides which records a
// cursor must see, in the order of an unconditioned walk.

// Names from a few letters, some in both cases; cities from fewer still, so
// that texts equal but for case meet often.
std::string RandomText(std::mt19937& Random, bool Long = false) {
  static const char Letters[] = "aAbBcMz";
  std::string Text;
  const size_t Length = Long ? 10 : 1 + Random() % 4;
  for (size_t I = 0; I < Length; ++I) Text.push_back(Letters[Random() % 7]);
  return Text;
}

std::string RandomCity(std::mt19937& Random) {
  static const char Letters[] = "aAbB";
  std::string Text;
  for (size_t Length = 1 + Random() % 2; Length > 0; --Length) Text.push_back(Letters[Random() % 4]);
  return Text;
}

std::string RandomComparison(std::mt19937& Random) {
  static const char* Operators[] = {"=", "<", ">", "<=", ">=", "<>"};
  const std::string Operator = Operators[Random() % 6];
  switch (Random() % 4) {
    case 0: return "ID " + Operator + " " + std::to_string(Random() % 40);
    case 1: return "AGE " + Operator + " " + std::to_string(Random() % 12);
    case 2: return "'" + RandomText(Random, Random() % 10 == 0) + "' " + Operator + " NAME";
    default: return "CITY " + Operator + " '" + RandomCity(Random) + "'";
  }
}

std::string RandomCondition(std::mt19937& Random) {
  std::string Text = RandomComparison(Random);
  for (unsigned Count = Random() % 3; Count > 0; --Count) {
    const unsigned Join = Random() % 6;
    const std::string Next = RandomComparison(Random);
    if (Join == 0)
      Text = "(" + Text + ") OR " + Next;
    else if (Join == 1)
      Text += " AND NOT (" + Next + ")";
    else
      Text += " AND " + Next;
  }
  return Text;
}

class RecordSearchModel : public ::testing::TestWithParam<TTableKind> {};

TEST_P(RecordSearchModel, FilteredAndRangedCursorsSeeWhatABruteForcePassSees) {
  std::mt19937 Random(20240611);
  const char* Orders[] = {"", "PK", "BY_NAME", "BY_CITY_AGE", "BY_AGE_DESC", "BY_CITY_CI"};
  for (int32_t Case = 0; Case < 400; ++Case) {
    SCOPED_TRACE("case " + std::to_string(Case));
    TSearchTable T(GetParam());
    std::vector<int32_t> IDs(40);
    for (int32_t I = 0; I < 40; ++I) IDs[static_cast<size_t>(I)] = I;
    std::shuffle(IDs.begin(), IDs.end(), Random);
    const int32_t Count = static_cast<int32_t>(Random() % 40);
    for (int32_t I = 0; I < Count; ++I) {
      auto Maybe = [&](auto Value, auto Null) { return Random() % 6 == 0 ? Null : Value; };
      T.Insert({Maybe(IDs[static_cast<size_t>(I)], -1), Maybe(RandomText(Random), std::string()),
                Maybe(RandomCity(Random), std::string()), Maybe(static_cast<int32_t>(Random() % 12), -1)});
    }
    TVEVCursor& Cursor = T.Cursor;
    const std::string Order = Orders[Random() % 6];
    Cursor.CurrentIndexId = Order.empty() ? -1 : T.IndexId(Order);

    // The order without conditions.
    std::vector<TVEVRecordID> Unfiltered;
    Cursor.AtBOF = true;
    Cursor.AtEOF = false;
    while (T.Table->GetRecord(&Cursor, grmNext) == grOk) Unfiltered.push_back(Cursor.CurrentBookmark);
    ASSERT_EQ(static_cast<int32_t>(Unfiltered.size()), Count);

    std::string Shown = "order " + Order;
    if (Random() % 4 != 0) {
      const std::string First = RandomCondition(Random);
      Shown += " filter " + First;
      Cursor.Filter = T.Condition(First);
    }
    if (Random() % 3 == 0) {
      const std::string Second = RandomCondition(Random);
      Shown += " second " + Second;
      Cursor.SecondFilter = T.Condition(Second);
    }
    if (Random() % 4 == 0) {
      Shown += " callback";
      Cursor.FilterCallback = [&T](TVEVCursor&, uint8_t* Record, const TVEVRecordID&) {
        return IsFieldNull(Record, 0) || DecodeI32(Record + T.Fields().Item(0).MemoryOffset) % 3 != 0;
      };
    }
    TVEVIndex* CursorIndex = Order.empty() ? nullptr : &T.Table->IndexManager->GetIndex(Cursor.CurrentIndexId);
    const int32_t IndexColumns = Order == "BY_CITY_AGE" ? 2 : 1;
    if (CursorIndex && Random() % 2 == 0) {
      for (TVEVRangeBound* Bound : {&Cursor.RangeStart, &Cursor.RangeEnd}) {
        if (Random() % 3 == 0) continue;
        const TRow Key{static_cast<int32_t>(Random() % 40), RandomText(Random), RandomCity(Random),
                       static_cast<int32_t>(Random() % 12)};
        T.SetRange(*Bound, Key, 1 + static_cast<int32_t>(Random() % IndexColumns), Random() % 2 == 0);
        Shown += Bound == &Cursor.RangeStart ? " from " : " to ";
        Shown += std::to_string(Key.ID) + "/" + Key.Name + "/" + Key.City + "/" + std::to_string(Key.Age);
      }
    }
    SCOPED_TRACE(Shown);

    // The brute-force pass.
    std::vector<int32_t> Expected;
    std::vector<uint8_t> Record(static_cast<size_t>(T.Table->RecordManager->RecordBufferSize));
    for (const TVEVRecordID& RecordID : Unfiltered) {
      TVEVNavigationRequest Read;
      Read.RecordID = RecordID;
      Read.RecordBuffer = Record.data();
      T.Table->RecordManager->GetRecord(&T.Session, Read);
      bool Visible = true;
      auto InRange = [&](const TVEVRangeBound& Bound, bool Start) {
        if (!CursorIndex || !Bound.IsSet()) return true;
        const int32_t Relation = CursorIndex->CompareRecordKeys(Record.data(), Bound.Key.Data(), Bound.KeyColumnCount);
        return Start ? (Bound.Exclusive ? Relation > 0 : Relation >= 0)
                     : (Bound.Exclusive ? Relation < 0 : Relation <= 0);
      };
      Visible = InRange(Cursor.RangeStart, true) && InRange(Cursor.RangeEnd, false);
      Cursor.FilterRow.Record = Record.data();
      for (TVEVExpression* Filter : {Cursor.Filter, Cursor.SecondFilter})
        Visible = Visible && (!Filter || Filter->IsTrue());
      if (Visible && Cursor.FilterCallback) Visible = Cursor.FilterCallback(Cursor, Record.data(), RecordID);
      if (Visible)
        Expected.push_back(IsFieldNull(Record.data(), 0) ? -1
                                                         : DecodeI32(Record.data() + T.Fields().Item(0).MemoryOffset));
    }

    // Searching moves, both ways.
    EXPECT_EQ(T.Walk(true), Expected);
    EXPECT_EQ(T.Walk(false), Expected);
    // Counts and record numbers through the bitmap, then moves by its bits.
    EXPECT_EQ(T.Table->GetRecordCount(&Cursor), static_cast<int64_t>(Expected.size()));
    for (int32_t Probe = 0; Probe < 3 && !Expected.empty(); ++Probe) {
      const int64_t Number = 1 + static_cast<int64_t>(Random() % Expected.size());
      T.Table->SetRecNo(&Cursor, Number);
      EXPECT_EQ(T.CurrentID(), Expected[static_cast<size_t>(Number - 1)]);
      EXPECT_EQ(T.Table->GetRecNo(&Cursor), Number);
    }
    EXPECT_EQ(T.Walk(true), Expected);
    EXPECT_EQ(T.Walk(false), Expected);
  }
}

INSTANTIATE_TEST_SUITE_P(TableKinds, RecordSearchModel, ::testing::Values(MemoryKind, TemporaryKind),
                         [](const ::testing::TestParamInfo<TTableKind>& Info) { return Info.param.Name; });

}  // namespace
}  // namespace vev::test
