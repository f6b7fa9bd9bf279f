// Record indexes: key layout, truncated keys decided by the records, nulls, case, keeping keys in step, navigation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/table/base_session.h"
#include "engine/index/btree_index_manager.h"
#include "engine/index/btree_record_index.h"
#include "engine/memory/memory_record_manager.h"
#include "engine/page/memory_page_manager.h"
#include "engine/table/record_layout.h"
#include "engine/table/record_bitmap.h"
#include "engine/meta/search_condition.h"
#include "support/error_code.h"

namespace vev {
namespace {

using test::ErrorCodeOf;
using test::ErrorMessageOf;

// Three fields in order ID, NAME (30 bytes) and NOTES (memo); CalculateOffsets must run after the
// last one is added, since Record and every buffer sized by MemoryRecordSize depend on its
// offsets.
void MakeFields(TVEVFieldDefs& Fields) {
  TVEVFieldDef& Id = Fields.InternalAddCreated();
  Id.SetName("ID");
  Id.SetDataType(dtInteger, 0);
  TVEVFieldDef& Name = Fields.InternalAddCreated();
  Name.SetName("NAME");
  Name.SetDataType(dtString, 30);
  TVEVFieldDef& Notes = Fields.InternalAddCreated();
  Notes.SetName("NOTES");
  Notes.SetDataType(dtMemo, 0);
  Fields.CalculateOffsets();
}

// Every column shares the same Descending and CaseInsensitive flags; ObjectID 77 is the one
// RangeTest's search conditions name.
std::unique_ptr<TVEVIndexDef> MakeIndex(std::vector<std::string> Columns, uint8_t Descending = 0,
                                        uint8_t CaseInsensitive = 0) {
  auto Result = std::make_unique<TVEVIndexDef>();
  TVEVIndexDef& Def = *Result;
  Def.SetName("BY_COLUMNS");
  Def.ObjectID = 77;
  for (const std::string& Name : Columns) {
    TVEVIndexColumn Column;
    Column.FieldName = Name;
    Column.Descending = Descending;
    Column.CaseInsensitive = CaseInsensitive;
    Column.MaxIndexedSize = ColumnListMaxIndexedSize;
    Def.Columns.push_back(Column);
  }
  return Result;
}

class RecordIndexTest : public ::testing::Test {
 protected:
  // Fields is declared before Records, so it exists when the comma expression first fills it
  // through MakeFields and then hands its record size to Records; Index is built after both Pages
  // and Records.
  RecordIndexTest()
      : Records((MakeFields(Fields), Fields.MemoryRecordSize()), 1000), Index(nullptr, Pages, Fields, Records) {
    // SessionID is the number Pages.Commit and HasSessionChanges are keyed by in these tests.
    Session.SessionID = 4;
  }

  // With Build set the index is filled from the records already stored; otherwise it starts empty.
  void Create(const std::unique_ptr<TVEVIndexDef>& Def, bool Build = false) { Index.CreateIndex(&Session, *Def, Build); }
  // ID is always set; NAME stays null when Name is empty, and NOTES is never set. Names used here
  // are at most 26 bytes, inside NAME's 30.
  std::vector<uint8_t> Record(int32_t Id, std::optional<std::string> Name) {
    std::vector<uint8_t> Buffer(static_cast<size_t>(Fields.MemoryRecordSize()));
    ClearRecordBuffer(Fields, Buffer.data());
    SetFieldNull(Buffer.data(), 0, false);
    EncodeI32(Buffer.data() + Fields.Item(0).MemoryOffset, Id);
    if (Name) {
      SetFieldNull(Buffer.data(), 1, false);
      std::memcpy(Buffer.data() + Fields.Item(1).MemoryOffset, Name->data(), Name->size());
    }
    return Buffer;
  }
  // Stores the record and indexes it, as the table layer does.
  TVEVRecordID Add(int32_t Id, std::optional<std::string> Name, bool Indexed = true) {
    std::vector<uint8_t> Buffer = Record(Id, std::move(Name));
    TVEVRecordID RecordID;
    Records.InsertRecord(&Session, Buffer.data(), RecordID);
    // Indexed false stores the record only, for indexes built afterwards from the stored records.
    if (Indexed) Index.InsertRecordKey(&Session, Buffer.data(), RecordID);
    return RecordID;
  }
  // The ID field of every record in index order, walked forward; checked against the walk backward.
  std::vector<int32_t> Walk() {
    std::vector<int32_t> Forward, Backward;
    std::vector<uint8_t> Buffer(static_cast<size_t>(Fields.MemoryRecordSize()));
    TVEVIndexPositionCache Cache;
    // The forward pass starts before the first entry and the backward one after the last; the same
    // Request is reused, so each call steps on from the record the previous one returned.
    for (bool Ahead : {true, false}) {
      TVEVNavigationRequest Request;
      Request.GetRecordMode = Ahead ? grmNext : grmPrior;
      Request.BeforeFirst = Ahead;
      Request.AfterLast = !Ahead;
      Request.RecordBuffer = Buffer.data();
      for (;;) {
        Index.GetRecord(&Session, Request, Records.ChangeCount, &Cache);
        if (Request.ResultCode != grOk) break;
        (Ahead ? Forward : Backward).insert((Ahead ? Forward : Backward).end(), DecodeI32(Buffer.data() + 1));
      }
      // A walk may end only by running off its own end.
      EXPECT_EQ(Request.ResultCode, Ahead ? grAfterLast : grBeforeFirst);
    }
    std::reverse(Backward.begin(), Backward.end());
    EXPECT_EQ(Forward, Backward);
    // 20119 is the code GetRecord raises once the index is dropped, as
    // NavigationErrorsAndMissingRecords shows.
    EXPECT_NO_THROW(Index.Tree(&Session, 20119).CheckIntegrity());
    return Forward;
  }

  TVEVBaseSession Session;
  TVEVFieldDefs Fields;
  TVEVMemoryPageManager Pages{200};
  TVEVMemoryRecordManager Records;
  TVEVBTreeRecordIndex Index;
};

TEST_F(RecordIndexTest, KeyLayoutAndStoredKeyBytes) {
  Create(MakeIndex({"ID", "NAME"}));
  const TVEVRecordKeyRef& Key = *Index.KeyRef;
  // ID takes 5 bytes (a null byte, then the number low byte first) and NAME 23: a null byte, its
  // first 20 text bytes and two zero bytes; the full key holds NAME's whole field plus one byte.
  EXPECT_EQ(Key.StoredKeySize, 5 + 23);
  EXPECT_EQ(Key.FullKeySize, 5 + Fields.Item(1).MemorySize + 1);
  EXPECT_EQ(Key.Columns[1].Truncation, KeyColumnTruncated);
  // Filled with 0xEE so that any byte the build leaves unwritten shows up in the comparison.
  std::vector<uint8_t> Stored(static_cast<size_t>(Key.StoredKeySize), 0xEE);
  Key.BuildStoredKey(Record(0x01020304, "ABCDEFGHIJKLMNOPQRSTUVWXYZ").data(), Stored.data());
  std::vector<uint8_t> Expected = {0, 4, 3, 2, 1, 0};
  for (char C = 'A'; C <= 'T'; ++C) Expected.push_back(static_cast<uint8_t>(C));
  Expected.insert(Expected.end(), {0, 0});
  EXPECT_EQ(Stored, Expected);
  Key.BuildStoredKey(Record(7, std::nullopt).data(), Stored.data());
  // A null NAME sets its null byte to 1 and zeroes all 22 bytes after it.
  EXPECT_EQ(Stored[5], 1);
  EXPECT_EQ(std::vector<uint8_t>(Stored.begin() + 6, Stored.end()), std::vector<uint8_t>(22, 0));
}

TEST_F(RecordIndexTest, LayoutErrors) {
  // An unknown column fails with 20043 and the memo column NOTES with 20295.
  EXPECT_EQ(ErrorMessageOf([&] { Create(MakeIndex({"MISSING"})); }),
            "Cannot find index field 'MISSING' - Native error: 20043");
  EXPECT_EQ(ErrorCodeOf([&] { Create(MakeIndex({"NOTES"})); }), 20295);
}

TEST_F(RecordIndexTest, LongTextsEqualInTheirStoredPrefixAreOrderedByTheRecords) {
  Create(MakeIndex({"NAME"}));
  const std::string Prefix(20, 'K');
  Add(1, Prefix + "zz");
  Add(2, Prefix + "bb");
  Add(3, "A");
  Add(4, Prefix + "cc");
  Add(5, Prefix);
  // Sixty more names share the 20-byte prefix, so the tied keys spread over the tree; record 100 +
  // i gets "m" followed by 1000 - i, from m1000 down to m941.
  for (int32_t i = 0; i < 60; ++i) Add(100 + i, Prefix + "m" + std::to_string(1000 - i));
  std::vector<int32_t> Order = Walk();
  ASSERT_EQ(Order.size(), 65u);
  // "A" sorts before the prefix, and the tied names order by their full text: the bare prefix,
  // then "bb", then "cc", with "zz" after all the "m" names.
  EXPECT_EQ(std::vector<int32_t>(Order.begin(), Order.begin() + 4), (std::vector<int32_t>{3, 5, 2, 4}));
  EXPECT_EQ(Order.back(), 1);
  // "m1000" sorts before "m941" .. "m999".
  EXPECT_EQ(Order[4], 100);
  // 159 carries m941, and 101 (m999) is the last "m" name, just before ID 1.
  EXPECT_EQ(Order[5], 159);
  EXPECT_EQ(Order[63], 101);
}

TEST_F(RecordIndexTest, NullsFirstAscendingAndLastDescending) {
  for (uint8_t Descending : {0, 1}) {
    SCOPED_TRACE(int(Descending));
    // Records are emptied and the index created anew for each direction.
    Records.EmptyAllRecords(&Session);
    Create(MakeIndex({"NAME"}, Descending));
    Add(1, "b");
    Add(2, std::nullopt);
    Add(3, "a");
    // Ascending puts the null NAME (ID 2) first; descending reverses the whole order, putting it
    // last.
    EXPECT_EQ(Walk(), Descending ? (std::vector<int32_t>{1, 3, 2}) : (std::vector<int32_t>{2, 3, 1}));
  }
}

TEST_F(RecordIndexTest, CaseInsensitiveKeysTieAndTheRecordIDDecides) {
  for (uint8_t CaseInsensitive : {0, 1}) {
    SCOPED_TRACE(int(CaseInsensitive));
    Records.EmptyAllRecords(&Session);
    Create(MakeIndex({"NAME"}, 0, CaseInsensitive));
    Add(1, "ABC");
    Add(2, "abc");
    std::vector<int32_t> Order = Walk();
    // The record stored first has the lower record ID, so when the keys tie ID 1 comes first.
    if (CaseInsensitive)
      EXPECT_EQ(Order, (std::vector<int32_t>{1, 2}));
    else
      EXPECT_EQ(Order, (std::vector<int32_t>{2, 1}));  // the collation tells the two apart: lower case first
  }
}

TEST_F(RecordIndexTest, BuildingFromRecordsAndRecordNumbers) {
  // 7 and 50 share no factor, so (i * 7) % 50 gives each of 0..49 once: fifty distinct names
  // n100..n149 in scattered order, stored without indexing.
  for (int32_t i = 0; i < 50; ++i) Add(i, "n" + std::to_string(100 + (i * 7) % 50), false);
  Create(MakeIndex({"NAME"}), true);
  std::vector<int32_t> Order = Walk();
  ASSERT_EQ(Order.size(), 50u);
  TVEVRecordID RecordID;
  // SetRecNo gives the record ID at a 1-based position in index order; its page number is compared
  // with the ID because the records were stored in ID order.
  for (int64_t RecNo : {1, 17, 50}) {
    Index.SetRecNo(&Session, RecordID, RecNo);
    EXPECT_EQ(RecordID.PageNo, Order[static_cast<size_t>(RecNo - 1)]);
    std::vector<uint8_t> Stored(static_cast<size_t>(Fields.MemoryRecordSize()));
    TVEVNavigationRequest Read;
    Read.RecordID = RecordID;
    Read.RecordBuffer = Stored.data();
    Records.GetRecord(&Session, Read);
    ASSERT_EQ(Read.ResultCode, grOk);
    // GetRecNo takes both the record ID and the record's contents and must map them back to the
    // same number.
    EXPECT_EQ(Index.GetRecNo(&Session, RecordID, Stored.data()), RecNo);
  }
  // 51 is one past the 50 records; an unknown record gives -1; after EmptyIndex even record 1
  // fails, with 20074 rather than 20075.
  EXPECT_EQ(ErrorMessageOf([&] { Index.SetRecNo(&Session, RecordID, 51); }),
            "Cannot set RecNo greater than RecordCount - Native error: 20075");
  EXPECT_EQ(Index.GetRecNo(&Session, {99, 0}, Record(99, "n100").data()), -1);
  Index.EmptyIndex(&Session);
  EXPECT_EQ(ErrorCodeOf([&] { Index.SetRecNo(&Session, RecordID, 1); }), 20074);
}

TEST_F(RecordIndexTest, UpdatesAndDeletesKeepTheIndexInStep) {
  Create(MakeIndex({"NAME"}));
  TVEVRecordID A = Add(1, "a");
  TVEVRecordID B = Add(2, "b");
  // Committing here means HasSessionChanges below sees only what the updates themselves write.
  Pages.Commit(Session.SessionID);
  // An update that leaves the key alone touches no page.
  std::vector<uint8_t> Old = Record(1, "a"), Same = Record(10, "a");
  // UpdateRecordKey runs in two phases around the record store's update, true before it and false
  // after.
  Index.UpdateRecordKey(&Session, Same.data(), Old.data(), A, true);
  Records.UpdateRecord(&Session, Same.data(), A);
  Index.UpdateRecordKey(&Session, Same.data(), Old.data(), A, false);
  // ID is not part of this index, so moving from ID 1 to 10 with NAME still "a" changes no page.
  EXPECT_FALSE(Pages.HasSessionChanges(Session.SessionID));
  // A changed key moves the entry.
  std::vector<uint8_t> Moved = Record(10, "c");
  Index.UpdateRecordKey(&Session, Moved.data(), Same.data(), A, true);
  Records.UpdateRecord(&Session, Moved.data(), A);
  Index.UpdateRecordKey(&Session, Moved.data(), Same.data(), A, false);
  // ID 2 ("b") now sorts before ID 10 ("c").
  EXPECT_EQ(Walk(), (std::vector<int32_t>{2, 10}));
  std::vector<uint8_t> RecordB = Record(2, "b");
  Index.DeleteRecordKey(&Session, RecordB.data(), B);
  // A second delete of the same entry fails with 20027, and updating the gone entry's key with
  // 20250.
  EXPECT_EQ(ErrorMessageOf([&] { Index.DeleteRecordKey(&Session, RecordB.data(), B); }),
            "Index error: cannot delete entry. Entry not found - Native error: 20027");
  EXPECT_EQ(ErrorCodeOf([&] { Index.UpdateRecordKey(&Session, Moved.data(), RecordB.data(), B, true); }), 20250);
  EXPECT_EQ(Walk(), (std::vector<int32_t>{10}));
}

TEST_F(RecordIndexTest, UniqueKeysLookPastTheStoredPrefix) {
  std::unique_ptr<TVEVIndexDef> Def = MakeIndex({"NAME"});
  Def->Unique = 1;
  Create(Def);
  const std::string Prefix(20, 'Q');
  Add(1, Prefix + "one");
  // Both names share the 20-byte prefix the index stores, so telling "two" from "one" needs the
  // full text from the records.
  EXPECT_TRUE(Index.IsKeyUnique(&Session, Record(2, Prefix + "two").data()));
  EXPECT_FALSE(Index.IsKeyUnique(&Session, Record(2, Prefix + "one").data()));
  // The new contents keep the old record's key, which IsKeyUniqueForUpdate accepts; the changed ID
  // does not count, as ID is not indexed.
  EXPECT_TRUE(Index.IsKeyUniqueForUpdate(&Session, Record(9, Prefix + "one").data(), Record(1, Prefix + "one").data()));
}

TEST_F(RecordIndexTest, NavigationErrorsAndMissingRecords) {
  Create(MakeIndex({"ID"}));
  TVEVRecordID A = Add(1, "a");
  Add(2, "b");
  std::vector<uint8_t> Buffer(static_cast<size_t>(Fields.MemoryRecordSize()));
  TVEVNavigationRequest Request;
  Request.RecordBuffer = Buffer.data();
  // A request with no mode or record ID set fails with 20053.
  EXPECT_EQ(ErrorCodeOf([&] { Index.GetRecord(&Session, Request, 0, nullptr); }), 20053);
  Request.GetRecordMode = grmNext;
  Request.RecordID = A;
  // Stepping grmNext from A's record ID lands on ID 2.
  Index.GetRecord(&Session, Request, 0, nullptr);
  EXPECT_EQ(Request.ResultCode, grOk);
  EXPECT_EQ(DecodeI32(Buffer.data() + 1), 2);
  // A record that is gone can only be stepped from by its key.
  Records.DeleteRecord(&Session, A);
  Request.RecordID = A;
  // A is gone from the records but still in the index, so positioning by its record ID gives
  // grNotFound.
  Index.GetRecord(&Session, Request, 0, nullptr);
  EXPECT_EQ(Request.ResultCode, grNotFound);
  std::vector<uint8_t> Gone = Record(1, "a");
  Request.RecordBuffer = Gone.data();
  // GetRecordByKey positions by the key in RecordBuffer, so the deleted record's key still works
  // and a live record is returned.
  Index.GetRecordByKey(&Session, Request, 0, nullptr);
  EXPECT_EQ(Request.ResultCode, grOk);
  EXPECT_EQ(Request.RecordID.PageNo, 1);
  // In the condition types these tests use, 5 is "at least" and 4 "at most" (see RangeTest); the
  // two get opposite directions.
  EXPECT_EQ(Index.ConditionDirection(5), -1);
  EXPECT_EQ(Index.ConditionDirection(4), 1);
  Index.DropIndex(&Session);
  // After DropIndex every access fails with 20119.
  EXPECT_EQ(ErrorCodeOf([&] { Index.GetRecord(&Session, Request, 0, nullptr); }), 20119);
}

TEST_F(RecordIndexTest, KeyPathsCompareWithinOneTree) {
  Create(MakeIndex({"ID"}));
  for (int32_t i = 0; i < 40; ++i) Add(i, "x");
  TVEVBTree Tree = Index.Tree(&Session, 20119);
  TVEVKeyPath First, Last;
  ASSERT_TRUE(Tree.GoFirst(First));
  ASSERT_TRUE(Tree.GoLast(Last));
  EXPECT_EQ(Index.CompareKeyPaths(&First, &Last), -1);
  EXPECT_EQ(Index.CompareKeyPaths(&Last, &First), 1);
  EXPECT_EQ(Index.CompareKeyPaths(&First, &First), 0);
  TVEVKeyPath Short;
  // A default path that was never positioned fails with 20051, and a null path with 20050.
  EXPECT_EQ(ErrorCodeOf([&] { Index.CompareKeyPaths(&First, &Short); }), 20051);
  EXPECT_EQ(ErrorCodeOf([&] { Index.CompareKeyPaths(nullptr, &First); }), 20050);
}

// Records 0..99 are stored and indexed in ID order, so a found record's page number equals its ID.
class RangeTest : public RecordIndexTest {
 protected:
  RangeTest() {
    Create(MakeIndex({"ID"}));
    for (int32_t i = 0; i < 100; ++i) Add(i, "r");
  }
  // A bound on ID; the condition shares the test's record buffer.
  TVEVScanSearchCondition Bound(uint8_t Type, int32_t Id) {
    // Bounds is a list, so adding a buffer never moves the earlier ones that existing conditions
    // point into; 77 matches the index's ObjectID.
    Bounds.push_back(Record(Id, "r"));
    return TVEVScanSearchCondition(Type, 77, Bounds.back().data(), static_cast<int32_t>(Bounds.back().size()), 1, true);
  }
  std::vector<int32_t> Range(const TVEVScanSearchCondition* Ending, const TVEVScanSearchCondition* Starting,
                             bool Forward) {
    std::unique_ptr<TVEVIndexSearchState> State = Index.CreateSearchState();
    std::vector<int32_t> Found;
    TVEVRecordID RecordID;
    // The first call restarts the search and later ones continue from State; the ending bound is
    // passed before the starting one.
    for (bool Restart = true; Index.FindNextMatch(&Session, Restart, State.get(), RecordID, nullptr, Ending, Starting,
                                                  Forward);
         Restart = false)
      Found.push_back(RecordID.PageNo);
    return Found;
  }
  std::list<std::vector<uint8_t>> Bounds;
};

TEST_F(RangeTest, FindNextMatchWalksTheRangeEitherWay) {
  // Condition types as in ModelNearest of the B-tree tests: 1 equal, 2 less, 3 greater, 4 at most,
  // 5 at least; From and To cover 95 to 97.
  TVEVScanSearchCondition From = Bound(5, 95), To = Bound(4, 97), Equal = Bound(1, 42), Above = Bound(3, 200);
  EXPECT_EQ(Range(&To, &From, true), (std::vector<int32_t>{95, 96, 97}));
  // Walking backward the start is the upper bound (at most 2) and the end the lower one (at least
  // 0).
  TVEVScanSearchCondition DownFrom = Bound(4, 2), DownTo = Bound(5, 0);
  EXPECT_EQ(Range(&DownTo, &DownFrom, false), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(Range(nullptr, &Equal, true), (std::vector<int32_t>{42}));
  EXPECT_TRUE(Range(nullptr, &Above, true).empty());
  // With no bounds every one of the 100 records is found.
  EXPECT_EQ(Range(nullptr, nullptr, true).size(), 100u);
  // Without restart the walk goes on after the given record.
  std::unique_ptr<TVEVIndexSearchState> State = Index.CreateSearchState();
  TVEVRecordID RecordID{96, 0};
  std::vector<uint8_t> At96 = Record(96, "r");
  // The key of record 96 is passed with its ID, so the walk resumes just after it.
  ASSERT_TRUE(Index.FindNextMatch(&Session, false, State.get(), RecordID, At96.data(), &To, &From, true));
  EXPECT_EQ(RecordID.PageNo, 97);
  // 97 closed the range, so nothing follows.
  EXPECT_FALSE(Index.FindNextMatch(&Session, false, State.get(), RecordID, nullptr, &To, &From, true));
  // A restart on this used state is refused with 20078, and a null state with 20077.
  EXPECT_EQ(ErrorCodeOf([&] { Index.FindNextMatch(&Session, true, State.get(), RecordID, nullptr, &To, &From, true); }),
            20078);
  EXPECT_EQ(ErrorCodeOf([&] { Index.FindNextMatch(&Session, true, nullptr, RecordID, nullptr, &To, &From, true); }),
            20077);
}

TEST_F(RangeTest, ARangeEndsWhereItsLastQualifyingEntryIs) {
  // Records 100 and 101 repeat the keys 42 and 99: the run of an equal key
  // goes on past the first entry found.
  Add(42, "r");
  Add(99, "r");
  struct TCase {
    uint8_t EndType;
    int32_t EndId;
    uint8_t StartType;
    int32_t StartId;
    bool Forward;
    std::vector<int32_t> Expected;
  };
  // Equal keys order by record ID, so record 42 comes before 100 walking forward. Traced: an end
  // of at most 42 from a start of at least 41 gives 41, 42, 100, while an end of less than 42
  // stops after 41, and at most 10 from 95 finds nothing.
  const TCase Cases[] = {
      {1, 42, 1, 42, true, {42, 100}},  {1, 42, 1, 42, false, {100, 42}}, {1, 41, 1, 41, true, {41}},
      {1, 41, 1, 41, false, {41}},      {1, 0, 1, 0, false, {0}},          {1, 99, 1, 99, true, {99, 101}},
      {1, 99, 1, 99, false, {101, 99}}, {4, 10, 5, 95, true, {}},          {4, 42, 5, 41, true, {41, 42, 100}},
      {2, 42, 5, 41, true, {41}},       {5, 98, 4, 98, false, {98}},
  };
  for (const TCase& Case : Cases) {
    TVEVScanSearchCondition End = Bound(Case.EndType, Case.EndId), Start = Bound(Case.StartType, Case.StartId);
    EXPECT_EQ(Range(&End, &Start, Case.Forward), Case.Expected)
        << int(Case.EndType) << " " << Case.EndId << " " << int(Case.StartType) << " " << Case.StartId;
  }
}

TEST_F(RangeTest, CountInRangeEstimatesFromRelativePositions) {
  TVEVScanSearchCondition Low = Bound(5, 25), High = Bound(2, 75), Missing = Bound(3, 500);
  // Exactly 50 records lie at or above 25 and below 75; the estimate must fall within 6 of that.
  int64_t Estimate = Index.CountInRange(&Session, High, Low, 100);
  EXPECT_NEAR(static_cast<double>(Estimate), 50, 6);
  // With Low as the end too, nothing cuts the top, so about the 75 records from 25 to 99 are
  // expected, within the tolerance.
  EXPECT_NEAR(static_cast<double>(Index.CountInRange(&Session, Low, Low, 100)), 74, 6);
  // A start above every key gives exactly 0.
  EXPECT_EQ(Index.CountInRange(&Session, Missing, Missing, 100), 0);
}

class IndexManagerTest : public RecordIndexTest {
 protected:
  // TempPages and LastObjectID are declared before Manager, so both exist when it is built; the
  // lambda hands out object IDs 101, 102 and so on.
  IndexManagerTest() : Manager(nullptr, Pages, TempPages, Fields, Records, [this] { return ++LastObjectID; }) {}

  // Walks forward through the manager's index by ID and collects the ID field of each record.
  std::vector<int32_t> WalkIndex(int32_t IndexID) {
    std::vector<int32_t> Result;
    TVEVIndex& Opened = Manager.GetIndex(IndexID);
    std::vector<uint8_t> Buffer(static_cast<size_t>(Fields.MemoryRecordSize()));
    TVEVNavigationRequest Request;
    Request.GetRecordMode = grmNext;
    Request.BeforeFirst = 1;
    Request.RecordBuffer = Buffer.data();
    for (;;) {
      Opened.GetRecord(&Session, Request, Records.ChangeCount, nullptr);
      if (Request.ResultCode != grOk) return Result;
      Result.push_back(DecodeI32(Buffer.data() + 1));
    }
  }
  TVEVRecordID AddRecord(int32_t Id, const std::string& Name) {
    std::vector<uint8_t> Buffer = Record(Id, Name);
    TVEVRecordID RecordID;
    Records.InsertRecord(&Session, Buffer.data(), RecordID);
    // Going through the manager keys the record into every index it holds.
    Manager.InsertRecordKeys(&Session, Buffer.data(), RecordID);
    return RecordID;
  }

  TVEVMemoryPageManager TempPages;
  int32_t LastObjectID = 100;
  TVEVBTreeIndexManager Manager;
};

TEST_F(IndexManagerTest, TemporaryIndexesPerSessionAndTheirRefresh) {
  AddRecord(1, "b");
  AddRecord(2, "a");
  bool IsNew = false;
  // The index is built from the two stored records, ordering "a" (ID 2) before "b" (ID 1).
  int32_t Temporary = Manager.FindOrCreateIndex(&Session, {"NAME"}, {"ASC"}, {"CASE"}, IsNew);
  ASSERT_TRUE(IsNew);
  const TVEVIndexDef& Def = *Manager.IndexDefs.FindByID(Temporary);
  EXPECT_EQ(Def.Name().rfind("TEMPORARY_INDEX_{", 0), 0u);
  // The name is the 16-character prefix TEMPORARY_INDEX_ followed by 38 more characters starting
  // with a brace.
  EXPECT_EQ(Def.Name().size(), 16u + 38u);
  EXPECT_TRUE(Def.Temporary);
  EXPECT_GE(Def.RootPageNo, 0);
  EXPECT_EQ(WalkIndex(Temporary), (std::vector<int32_t>{2, 1}));
  // The same session asking for the same columns gets the same index back; another session gets
  // its own, under another name.
  EXPECT_EQ(Manager.FindOrCreateIndex(&Session, {"NAME"}, {"ASC"}, {"CASE"}, IsNew), Temporary);
  EXPECT_FALSE(IsNew);
  TVEVBaseSession Other;
  Other.SessionID = 9;
  int32_t OthersIndex = Manager.FindOrCreateIndex(&Other, {"NAME"}, {"ASC"}, {"CASE"}, IsNew);
  EXPECT_TRUE(IsNew);
  EXPECT_NE(Manager.IndexDefs.FindByID(OthersIndex)->Name(), Def.Name());
  // A record that reached the table without the index falls behind the
  // change count; the refresh rebuilds the index.
  std::vector<uint8_t> Late = Record(3, "0");
  TVEVRecordID LateID;
  // Inserted past the manager, so no index holds it until the refresh, which rebuilds and records
  // the store's change count; "0" sorts before "a".
  Records.InsertRecord(&Session, Late.data(), LateID);
  Manager.RefreshTemporaryIndexes(&Session);
  EXPECT_EQ(WalkIndex(Temporary), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(Manager.IndexDefs.FindByID(Temporary)->IndexChangeCount, Records.ChangeCount);
}

TEST_F(IndexManagerTest, StoredIndexesFollowRecordChanges) {
  int32_t ByName = Manager.CreateIndex(&Session, *MakeIndex({"NAME"}));
  TVEVRecordID A = AddRecord(1, "x");
  AddRecord(2, "y");
  std::vector<uint8_t> RecordA = Record(1, "x");
  Records.DeleteRecord(&Session, A);
  Manager.DeleteRecordKeys(&Session, RecordA.data(), A);
  // Gone from the records already: the index is left as it was.
  EXPECT_EQ(static_cast<TVEVBTreeRecordIndex&>(Manager.GetIndex(ByName)).Tree(&Session, 20119).CountEntries(), 2);
  // An unknown index ID fails with 20018.
  EXPECT_EQ(ErrorMessageOf([&] { Manager.GetIndex(4711); }), "Index not found - Native error: 20018");
  Manager.EmptyAllIndexes(&Session);
  EXPECT_TRUE(WalkIndex(ByName).empty());
  // Dropping the last index leaves neither a definition nor an open index.
  Manager.DropIndex(&Session, ByName);
  EXPECT_EQ(Manager.IndexDefs.Count(), 0);
  EXPECT_TRUE(Manager.OpenIndexes.empty());
}

TEST_F(IndexManagerTest, AFailedBuildLeavesNothingBehind) {
  // The unknown column stops the build, and nothing of the new index remains registered.
  EXPECT_EQ(ErrorCodeOf([&] { Manager.CreateIndex(&Session, *MakeIndex({"NOPE"})); }), 20043);
  EXPECT_EQ(Manager.IndexDefs.Count(), 0);
  EXPECT_TRUE(Manager.OpenIndexes.empty());
}

}  // namespace
}  // namespace vev
