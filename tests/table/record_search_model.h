// What the record search tests share: a table of each storage kind, and the model check of filtered navigation.
// Included by one test file per test program, which instantiates the model for its storage kinds.
#pragma once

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
#include "engine/table/record_search.h"
#include "support/error_code.h"
#include "table/table_test_support.h"

namespace vev::test {
namespace {

// A database data of one storage kind, made fresh for each table. A kind
// whose tables live in a database that sessions attach to (a file) attaches
// the session, which gives it its number, and opens the table for the cursor.
struct TTableKind {
  std::string Name;
  std::function<std::unique_ptr<TVEVDatabaseData>()> MakeDatabase;
  std::function<void(TVEVDatabaseData&, TVEVBaseSession&)> Attach = nullptr;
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
    if (Kind.Attach) Kind.Attach(*Database, Session);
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
    // A table kept in a file is closed after creation.
    if (!Table->RecordManager) {
      Table->AddCursor(&Cursor);
      Opened = true;
    }
    Cursor.MakeBuffers(Table->RecordManager->RecordBufferSize);
    Cursor.FilterRow.Attach(Table, "T");
  }
  ~TSearchTable() {
    if (Opened) Table->RemoveCursor(&Cursor);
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
  bool Opened = false;
  std::vector<std::unique_ptr<TVEVExpression>> Expressions;
};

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

}  // namespace
}  // namespace vev::test
