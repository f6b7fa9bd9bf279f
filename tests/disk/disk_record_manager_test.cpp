// Record pages and the disk record manager: geometry, slots, room, navigation, numbering, repair and a model run.
#include "engine/disk/disk_record_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "disk/disk_test_support.h"
#include "engine/disk/free_space_manager.h"
#include "engine/table/base_session.h"
#include "engine/table/record_layout.h"
#include "support/error_code.h"

namespace vev::test {
namespace {

// Object ID of the table's record pages; a later test patches one page's ID to TableID + 5 = 82.
constexpr int32_t TableID = 77;

// A table of 100-byte disk records: an integer and a 94-character string
// behind a one-byte null map.
class RecordManagerTest : public DiskFile {
 protected:
  // Two fields give a 100-byte stored record; the file is then created and opened into Pages and
  // the manager for TableID made, and sessions A and B get IDs 0 and 1 while sharing Pages and
  // Records.
  RecordManagerTest() : Fields(nullptr) {
    AddField("ID", dtInteger, 0);
    AddField("NAME", dtString, 94);
    Fields.CalculateOffsets();
    Create();
    Open(Pages);
    Records = MakeManager(TableID);
    A.SessionID = 0;
    B.SessionID = 1;
  }

  void AddField(const std::string& Name, TDataType Type, int32_t Size) {
    TVEVFieldDef& Field = Fields.FieldDefs.InternalAddCreated();
    Field.SetName(Name);
    Field.SetDataType(Type, Size);
  }

  // The page index is created and committed under SystemSessionID, so it is on disk before any
  // test session inserts.
  std::unique_ptr<TVEVDiskRecordManager> MakeManager(int32_t ID) {
    auto Made = std::make_unique<TVEVDiskRecordManager>(Pages, Fields, ID, Fields.FieldDefs.MemoryRecordSize(),
                                                        Fields.FieldDefs.StoredRecordSize());
    Made->CreatePageIndex();
    Pages.Commit(SystemSessionID);
    return Made;
  }

  // Starts from a cleared buffer, marks field 0 not null and copies the ID to its memory offset;
  // NAME stays as cleared.
  std::vector<uint8_t> MemoryRecord(int32_t ID) const {
    std::vector<uint8_t> Record(static_cast<size_t>(Fields.FieldDefs.MemoryRecordSize()));
    ClearRecordBuffer(Fields.FieldDefs, Record.data());
    SetFieldNull(Record.data(), 0, false);
    std::memcpy(Record.data() + Fields.FieldDefs.Item(0).MemoryOffset, &ID, sizeof ID);
    return Record;
  }

  // A failed insert is reported with its ID; the slot the manager chose is returned either way.
  TVEVRecordID Insert(int32_t ID, TVEVBaseSession& Session) {
    TVEVRecordID RecordID;
    EXPECT_TRUE(Records->InsertRecord(&Session, MemoryRecord(ID).data(), RecordID)) << ID;
    return RecordID;
  }

  // IDs run from FirstID upward, all inserted by A and committed in one commit.
  std::vector<TVEVRecordID> InsertCommitted(int32_t Count, int32_t FirstID = 0) {
    std::vector<TVEVRecordID> Inserted;
    for (int32_t I = 0; I < Count; ++I) Inserted.push_back(Insert(FirstID + I, A));
    Pages.Commit(A.SessionID);
    return Inserted;
  }

  // One step: the result code; the request keeps the record reached.
  uint8_t Step(TVEVNavigationRequest& Request, uint8_t Mode, TVEVBaseSession& Session) {
    // GetRecord copies the reached record into the 200-byte Buffer and sets ResultCode and
    // RecordID in the request.
    Request.GetRecordMode = Mode;
    Request.RecordBuffer = Buffer.data();
    Records->GetRecord(&Session, Request);
    return Request.ResultCode;
  }

  // Reads the ID field from whatever record the last Step put in Buffer.
  int32_t BufferID() const {
    int32_t ID;
    std::memcpy(&ID, Buffer.data() + Fields.FieldDefs.Item(0).MemoryOffset, sizeof ID);
    return ID;
  }

  // The records in natural order, as (RecordID, ID) pairs.
  std::vector<std::pair<TVEVRecordID, int32_t>> WalkForward(TVEVBaseSession& Session) {
    std::vector<std::pair<TVEVRecordID, int32_t>> Walked;
    TVEVNavigationRequest Request;
    // BeforeFirst = 1 makes the first grmNext land on the first record; the walk stops at the
    // first result that is not grOk.
    Request.BeforeFirst = 1;
    while (Step(Request, grmNext, Session) == grOk) Walked.emplace_back(Request.RecordID, BufferID());
    return Walked;
  }

  // True when the page index lists PageNo for this session; the listed count is dropped.
  bool Listed(int32_t PageNo, TVEVBaseSession& Session) {
    uint16_t Count;
    return Records->PageIndex().FindPage(Session.SessionID, PageNo, Count);
  }

  TVEVDiskPageManager Pages;
  TVEVBaseFieldManager Fields;
  std::unique_ptr<TVEVDiskRecordManager> Records;
  TVEVBaseSession A, B;
  std::vector<uint8_t> Buffer = std::vector<uint8_t>(200);
};

// Page first, then slot; the test maps keyed this way list records in the order WalkForward yields
// them, so the two are compared directly.
struct TRecordIDOrder {
  bool operator()(const TVEVRecordID& Left, const TVEVRecordID& Right) const {
    return Left.PageNo != Right.PageNo ? Left.PageNo < Right.PageNo : Left.SlotNo < Right.SlotNo;
  }
};

TEST(RecordPageGeometry, RecordsPerPageAndMap) {
  struct TCase {
    int32_t DataSize, RecordSize, PerPage, MapSize;
  };
  // The cases fit n slots while n * RecordSize plus the ceil(n / 8)-byte map stays below DataSize:
  // 40 * 100 + 5 = 4005, 4054 + 1 = 4055 and 3604 + 451 = 4055 fit, but 4055 + 1 = 4056 gives 0
  // slots.
  for (TCase Case : {TCase{4056, 100, 40, 5}, TCase{4056, 4054, 1, 1}, TCase{4056, 4055, 0, 0},
                     TCase{4056, 1, 3604, 451}, TCase{984, 100, 9, 2}, TCase{4056, 300, 13, 2}}) {
    int32_t PerPage = RecordsPerPageFor(Case.DataSize, Case.RecordSize);
    EXPECT_EQ(PerPage, Case.PerPage) << Case.RecordSize;
    EXPECT_EQ(RecordBitmapSize(PerPage), Case.MapSize) << Case.RecordSize;
  }
}

TEST_F(RecordManagerTest, LayoutOfHundredByteRecordsAndRecordNumbers) {
  ASSERT_EQ(Fields.FieldDefs.StoredRecordSize(), 100);
  EXPECT_EQ(Records->GetRecordsPerPage(), 40);
  // A record number is PageNo * 40 + SlotNo, so {7, 3} is 7 * 40 + 3 = 283, and NumberToRecordID
  // inverts it.
  EXPECT_EQ(Records->RecordIDToNumber({7, 3}), 283);
  EXPECT_EQ(Records->NumberToRecordID(283), (TVEVRecordID{7, 3}));
  // A 4055-byte stored record leaves no slot on a page, and a zero stored size fails with another
  // code.
  ExpectError(20174, "Record is too large to fit in current database page",
              [&] { Records->InitLayout(Fields.FieldDefs.MemoryRecordSize(), 4055); });
  ExpectError(20142, "no fields were specified", [&] { Records->InitLayout(10, 0); });
  // A page whose data area cannot hold the slots it is asked for.
  TVEVPageGuard Page = Pages.PinNewPage(A.SessionID, ptTableRecord);
  // 41 slots of 100 bytes need 4100 bytes plus a 6-byte map, beyond the 4056-byte data area.
  ExpectError(20140, "Invalid number of records on page", [&] { TVEVSmallRecordPage(Page.Get(), 41, 100); });
}

TEST_F(RecordManagerTest, SlotsOfAPageIgnoreMapBitsPastTheLastSlot) {
  // 300-byte records: 13 slots, a 2-byte map whose last 3 bits belong to no slot.
  TVEVPageGuard Page = Pages.PinNewPage(A.SessionID, ptTableRecord);
  // 13 slots * 300 = 3900 bytes behind a 2-byte map.
  TVEVSmallRecordPage Slots(Page.Get(), 13, 300);
  Slots.InitEmpty();
  ExpectError(20143, "Record not found. PageNo=", [&] { Slots.FirstRecord(); });
  ExpectError(20144, "Record not found", [&] { Slots.LastRecord(); });
  std::vector<uint8_t> Record(300, 0xAB);
  for (int32_t I = 0; I < 13; ++I) Slots.AddRecord(Record.data());
  // Slots 0, 5 and 12 stay occupied.
  for (uint16_t SlotNo : {1, 2, 3, 4, 6, 7, 8, 9, 10, 11}) Slots.DeleteRecord({Page->PageNo, SlotNo});
  Page->GetData()[1] |= 0xE0;  // stray bits past slot 12
  EXPECT_EQ(Slots.CountRecords(), 3);
  EXPECT_EQ(Slots.FirstRecord().SlotNo, 0);
  EXPECT_EQ(Slots.LastRecord().SlotNo, 12);
  struct TStep {
    uint16_t From;
    bool Forward, Found;
    uint16_t To;
  };
  // Steps skip empty slots and the stray bits: next from 12 finds nothing although bits for 13 to
  // 15 are set, and prior from the empty slot 3 finds 0.
  for (TStep Case : {TStep{0, true, true, 5}, TStep{5, true, true, 12}, TStep{12, true, false, 0},
                     TStep{12, false, true, 5}, TStep{3, false, true, 0}, TStep{0, false, false, 0}}) {
    TVEVRecordID RecordID{Page->PageNo, Case.From};
    bool Found = Case.Forward ? Slots.NextRecord(RecordID) : Slots.PriorRecord(RecordID);
    EXPECT_EQ(Found, Case.Found) << Case.From << (Case.Forward ? " next" : " prior");
    if (Found) {
      EXPECT_EQ(RecordID.SlotNo, Case.To) << Case.From;
    }
  }
  // Index 2 is the third occupied slot, 12, with two before it; index 3 is out of range and slot
  // 13 lies past the page's slots.
  EXPECT_EQ(Slots.RecordByIndex(2).SlotNo, 12);
  EXPECT_EQ(Slots.CountBefore({Page->PageNo, 12}), 2);
  ExpectError(20146, "Record not found", [&] { Slots.RecordByIndex(3); });
  EXPECT_FALSE(Slots.ReadRecord({Page->PageNo, 13}, Record.data()));
  uint16_t Free = 0;
  // The lowest free slot is 1; ten adds then fill 1 to 4 and 6 to 11, leaving none.
  ASSERT_TRUE(Slots.FindFreeSlot(Free));
  EXPECT_EQ(Free, 1);
  for (int32_t I = 0; I < 10; ++I) Slots.AddRecord(Record.data());
  EXPECT_FALSE(Slots.FindFreeSlot(Free));
  ExpectError(20141, "Page is full", [&] { Slots.AddRecord(Record.data()); });
}

TEST_F(RecordManagerTest, ThePageOfADeletedLastRecordLeavesTheIndexAndIsFreed) {
  std::vector<TVEVRecordID> Inserted = InsertCommitted(41);
  // At 40 records a page, the 41st record opens a second page.
  const int32_t Second = Inserted[40].PageNo;
  ASSERT_NE(Second, Inserted[0].PageNo);
  // Deleting the page's only record takes the page out of the index at once; it is freed only at
  // commit.
  ASSERT_TRUE(Records->DeleteRecord(&A, Inserted[40]));
  EXPECT_FALSE(Listed(Second, A));
  Records->CheckPageIndex(&A);
  // The next insert may not land on the page that the commit frees.
  TVEVRecordID Fresh = Insert(1000, A);
  EXPECT_NE(Fresh.PageNo, Second);
  Pages.Commit(A.SessionID);
  // After the commit the free space manager no longer counts the page as used.
  EXPECT_FALSE(Pages.FreeSpaceManager()->IsPageUsed(Second));
  TVEVNavigationRequest Request;
  Request.RecordID = Fresh;
  ASSERT_EQ(Step(Request, grmCurrent, A), grOk);
  EXPECT_EQ(BufferID(), 1000);
  // The 40 records of the first page plus ID 1000.
  EXPECT_EQ(WalkForward(A).size(), 41u);
  Records->CheckPageIndex(&A);
}

TEST_F(RecordManagerTest, NavigationAtTheEdges) {
  EXPECT_EQ(WalkForward(A).size(), 0u);
  // 90 records fill pages of 40, 40 and 10; Inserted[5] is deleted and committed.
  std::vector<TVEVRecordID> Inserted = InsertCommitted(90);
  ASSERT_TRUE(Records->DeleteRecord(&A, Inserted[5]));
  Pages.Commit(A.SessionID);
  const TVEVRecordID First = Inserted[0], Last = Inserted[89];
  struct TCase {
    const char* Name;
    TVEVRecordID From;
    uint8_t BeforeFirst, AfterLast, Mode, Result;
    TVEVRecordID To;
  };
  // Each case gives the start RecordID and flags, the mode, and the expected result and RecordID;
  // every failed step leaves RecordID as given.
  const TCase Cases[] = {
      {"next from the last record", Last, 0, 0, grmNext, grAfterLast, Last},
      {"prior from the first record", First, 0, 0, grmPrior, grBeforeFirst, First},
      {"next from before the first", Last, 1, 0, grmNext, grOk, First},
      {"prior from after the last", First, 0, 1, grmPrior, grOk, Last},
      {"prior from before the first", Last, 1, 0, grmPrior, grBeforeFirst, Last},
      {"next from after the last", First, 0, 1, grmNext, grAfterLast, First},
      {"current before the first", First, 1, 0, grmCurrent, grNotFound, First},
      {"current on a deleted record", Inserted[5], 0, 0, grmCurrent, grNotFound, Inserted[5]},
      {"next over a deleted record", Inserted[4], 0, 0, grmNext, grOk, Inserted[6]},
      {"prior over a deleted record", Inserted[6], 0, 0, grmPrior, grOk, Inserted[4]},
      {"next across a page", Inserted[39], 0, 0, grmNext, grOk, Inserted[40]},
      {"prior across a page", Inserted[40], 0, 0, grmPrior, grOk, Inserted[39]},
      {"current on a system directory page", {2, 0}, 0, 0, grmCurrent, grNotFound, {2, 0}},
      {"current on a map page", {0, 0}, 0, 0, grmCurrent, grNotFound, {0, 0}},
      {"current past the end of the file", {100000, 0}, 0, 0, grmCurrent, grNotFound, {100000, 0}},
      {"current on a slot past the page's slots", {First.PageNo, 40}, 0, 0, grmCurrent, grNotFound,
       {First.PageNo, 40}},
  };
  for (const TCase& Case : Cases) {
    TVEVNavigationRequest Request;
    Request.RecordID = Case.From;
    Request.BeforeFirst = Case.BeforeFirst;
    Request.AfterLast = Case.AfterLast;
    EXPECT_EQ(Step(Request, Case.Mode, A), Case.Result) << Case.Name;
    EXPECT_EQ(Request.RecordID, Case.To) << Case.Name;
    if (Case.Result == grOk) {
      // A successful step clears both BeforeFirst and AfterLast.
      EXPECT_EQ(Request.BeforeFirst + Request.AfterLast, 0) << Case.Name;
    }
  }
}

TEST_F(RecordManagerTest, StepsFromARecordWhosePageHasGoneStayInPlace) {
  std::vector<TVEVRecordID> Inserted = InsertCommitted(120);
  // Deleting 40 to 79 empties the whole second page, which the commit frees; a step from
  // Inserted[50] goes on from the neighbours, next to ID 80 and prior to ID 39.
  for (int32_t I = 40; I < 80; ++I) ASSERT_TRUE(Records->DeleteRecord(&A, Inserted[I]));
  Pages.Commit(A.SessionID);
  for (uint8_t Mode : {grmNext, grmPrior}) {
    TVEVNavigationRequest Request;
    Request.RecordID = Inserted[50];
    ASSERT_EQ(Step(Request, Mode, A), grOk);
    EXPECT_EQ(BufferID(), Mode == grmNext ? 80 : 39);
  }
}

TEST_F(RecordManagerTest, RecordNumbersAndRecordIDsAreInverse) {
  std::vector<TVEVRecordID> Inserted = InsertCommitted(130);
  // The deletes hit first slots, page borders and the whole third page (80 to 119): 8 + 40 records
  // go, 82 remain.
  for (int32_t I : {0, 7, 39, 40, 41, 79, 125, 129}) ASSERT_TRUE(Records->DeleteRecord(&A, Inserted[I]));
  for (int32_t I = 80; I < 120; ++I) ASSERT_TRUE(Records->DeleteRecord(&A, Inserted[I]));
  std::vector<std::pair<TVEVRecordID, int32_t>> Walked = WalkForward(A);
  ASSERT_EQ(static_cast<int64_t>(Walked.size()), Records->RecordCount);
  // Numbers count from 1 along the walk, and RecordByNumber and RecordNumberOf map both ways
  // across the gaps.
  for (int64_t Number = 1; Number <= static_cast<int64_t>(Walked.size()); ++Number) {
    const TVEVRecordID& RecordID = Walked[static_cast<size_t>(Number - 1)].first;
    EXPECT_EQ(Records->RecordByNumber(&A, Number), RecordID) << Number;
    EXPECT_EQ(Records->RecordNumberOf(&A, RecordID), Number) << Number;
  }
  // One past RecordCount is refused.
  ExpectError(20113, "Cannot set RecNo greater than RecordCount",
              [&] { Records->RecordByNumber(&A, Records->RecordCount + 1); });
}

TEST_F(RecordManagerTest, HintedPagesFilledOrFreedByAnotherSessionAreNotUsed) {
  // A's hinted page is filled by B.
  TVEVRecordID OfA = InsertCommitted(1)[0];
  // A's single record sits on a page whose other 39 slots B fills, so A's next insert has to find
  // another page.
  for (int32_t I = 1; I < 40; ++I) Insert(I, B);
  Pages.Commit(B.SessionID);
  TVEVRecordID Next = Insert(40, A);
  EXPECT_NE(Next.PageNo, OfA.PageNo);
  Pages.Commit(A.SessionID);
  // B empties A's new page, which its commit frees.
  ASSERT_TRUE(Records->DeleteRecord(&B, Next));
  Pages.Commit(B.SessionID);
  // B's commit freed Next's page, so this insert must land on a page still in use and listed.
  TVEVRecordID Last = Insert(41, A);
  Pages.Commit(A.SessionID);
  TVEVNavigationRequest Request;
  Request.RecordID = Last;
  ASSERT_EQ(Step(Request, grmCurrent, A), grOk);
  EXPECT_EQ(BufferID(), 41);
  // ID 0, B's IDs 1 to 39 and ID 41 make 41; ID 40 was deleted.
  EXPECT_EQ(WalkForward(B).size(), 41u);
  Records->CheckPageIndex(&B);
}

TEST_F(RecordManagerTest, EmptyingFreesThePagesAndNeverRepeatsAChangeStamp) {
  std::vector<TVEVRecordID> Inserted = InsertCommitted(50);
  // Stamp is taken after the first 50 inserts.
  const int32_t Stamp = Records->ChangeCount;
  Records->EmptyAllRecords(&A);
  Pages.Commit(A.SessionID);
  EXPECT_EQ(Records->RecordCount, 0);
  EXPECT_FALSE(Pages.FreeSpaceManager()->IsPageUsed(Inserted[0].PageNo));
  EXPECT_FALSE(Pages.FreeSpaceManager()->IsPageUsed(Inserted[49].PageNo));
  TVEVNavigationRequest Request;
  Request.BeforeFirst = 1;
  EXPECT_EQ(Step(Request, grmNext, A), grAfterLast);
  // As many changes as before: a cache stamped before the empty is stale.
  InsertCommitted(50);
  // If EmptyAllRecords reset the counter, the 50 new inserts would bring it back to Stamp; the
  // check requires a different value.
  EXPECT_NE(Records->ChangeCount, Stamp);
  EXPECT_EQ(WalkForward(A).size(), 50u);
  // The stored i32 stamp wraps round.
  Records->ChangeCount = INT32_MAX;
  Insert(50, A);
  EXPECT_EQ(Records->ChangeCount, INT32_MIN);
}

TEST_F(RecordManagerTest, RepairRebuildsTheIndexFromTheTablesOwnPages) {
  // A second table, TableID + 1, in the same file; its record lies on its own pages and must not
  // enter this table's counts.
  std::unique_ptr<TVEVDiskRecordManager> Other = MakeManager(TableID + 1);
  std::vector<TVEVRecordID> Inserted = InsertCommitted(100);
  TVEVRecordID Foreign;
  ASSERT_TRUE(Other->InsertRecord(&A, MemoryRecord(-1).data(), Foreign));
  ASSERT_TRUE(Records->DeleteRecord(&A, Inserted[3]));
  Pages.Commit(A.SessionID);
  const std::vector<std::pair<TVEVRecordID, int32_t>> Before = WalkForward(A);
  // An index entry with no records can only be damage.
  Records->PageIndex().SetPageValue(A.SessionID, Inserted[50].PageNo, 0);
  std::string Message = ExpectError(CorruptPageErrorCode, "RecordPageIndex count = 0", [&] { Records->CheckPageIndex(&A); });
  EXPECT_NE(Message.find("PageNo: " + std::to_string(Inserted[50].PageNo)), std::string::npos) << Message;
  // RecordCount is set wrong on purpose; the repair recounts 100 - 1 = 99 from the table's own
  // pages, leaving out Other's record.
  Records->RecordCount = 7;
  Records->RepairPageIndex(&A);
  Records->CheckPageIndex(&A);
  EXPECT_EQ(Records->RecordCount, 99);
  EXPECT_EQ(WalkForward(A), Before);
  // An index lost altogether.
  Records->PageIndex().EmptyIndex(A.SessionID);
  // The check compares the index total with the most-updated record count and names both.
  ExpectError(20292, "RecordPageIndex.RecordCount=0, MostUpdated.RecordCount=99", [&] { Records->CheckPageIndex(&A); });
  Records->RepairPageIndex(&A);
  Pages.Commit(A.SessionID);
  EXPECT_EQ(WalkForward(A), Before);
}

TEST_F(RecordManagerTest, AListedPageThatIsNotARecordPageOfTheTableIsCorruption) {
  std::vector<TVEVRecordID> Inserted = InsertCommitted(10);
  const int32_t PageNo = Inserted[0].PageNo;
  const int32_t Root = Records->PageIndex().RootPageNo;
  // The page's byte position in the file, from the page area start and the page size.
  const int64_t PageOffset = Pages.PageAreaOffset + int64_t{PageNo} * Pages.PageSize;
  // Manager and file are closed before the patch, so the reopen reads the patched bytes.
  Records.reset();
  Pages.CloseDatabaseFile();
  Patch(PageOffset + PageHeaderOffset::ObjectID, I32Bytes(TableID + 5));
  Open(Pages);
  // The new manager gets the old index root and RecordCount and no CreatePageIndex, so it works on
  // the pages already listed.
  Records = std::make_unique<TVEVDiskRecordManager>(Pages, Fields, TableID, Fields.FieldDefs.MemoryRecordSize(),
                                                    Fields.FieldDefs.StoredRecordSize());
  Records->PageIndex().RootPageNo = Root;
  Records->RecordCount = 10;
  TVEVNavigationRequest Request;
  Request.BeforeFirst = 1;
  // The patched object ID reads 77 + 5 = 82, and the message also names the page.
  std::string Message = ExpectError(CorruptPageErrorCode, "ObjectID = 82", [&] { Step(Request, grmNext, A); });
  EXPECT_NE(Message.find("PageNo: " + std::to_string(PageNo)), std::string::npos) << Message;
  // The record itself is no record of the table any more, and no insert lands on the page.
  Request = TVEVNavigationRequest{};
  Request.RecordID = Inserted[0];
  EXPECT_EQ(Step(Request, grmCurrent, A), grNotFound);
  TVEVRecordID RecordID;
  // No insert lands on the foreign page; Rollback then discards the session's state.
  EXPECT_FALSE(Records->InsertRecord(&A, MemoryRecord(1).data(), RecordID));
  Pages.Rollback(A.SessionID);
}

// Random inserts, updates and deletes in batches against a map of the
// expected records; some batches roll back, which the table data follows by
// reading its counters back from the file.
TEST_F(RecordManagerTest, RandomChangesAgreeWithAModel) {
  // A fixed seed keeps each run's batches the same.
  std::mt19937 Random(20240611);
  std::map<TVEVRecordID, int32_t, TRecordIDOrder> Model, Committed;
  // WriteCounters stores the table counters here after each commit and ReadCounters restores them
  // after a rollback, so RecordCount follows the file.
  std::vector<uint8_t> Counters(8);
  int64_t Position = 0;
  Records->WriteCounters(Counters, Position);
  int32_t NextID = 0;
  for (int32_t Batch = 0; Batch < 60; ++Batch) {
    const int32_t Changes = 1 + static_cast<int32_t>(Random() % 120);
    // The table grows, shrinks to a few records (pages empty and go) and grows again.
    const uint32_t InsertShare = Batch >= 25 && Batch < 45 ? 10 : 60;
    for (int32_t I = 0; I < Changes; ++I) {
      const uint32_t Pick = Random() % 100;
      if (Model.empty() || Pick < InsertShare) {
        TVEVRecordID RecordID = Insert(NextID, A);
        ASSERT_FALSE(Model.count(RecordID)) << "slot handed out twice";
        Model[RecordID] = NextID++;
        continue;
      }
      auto Victim = std::next(Model.begin(), static_cast<long>(Random() % Model.size()));
      // Picks from InsertShare to InsertShare + 20 update with a new ID, the rest delete; a second
      // delete of the same slot must fail.
      if (Pick < InsertShare + 20) {
        ASSERT_TRUE(Records->UpdateRecord(&A, MemoryRecord(NextID).data(), Victim->first));
        Victim->second = NextID++;
      } else {
        ASSERT_TRUE(Records->DeleteRecord(&A, Victim->first));
        EXPECT_FALSE(Records->DeleteRecord(&A, Victim->first));
        Model.erase(Victim);
      }
    }
    // Batches 6, 13, 20 and so on roll back and the model returns to its last committed state.
    if (Batch % 7 == 6) {
      Pages.Rollback(A.SessionID);
      Model = Committed;
      Position = 0;
      Records->ReadCounters(Counters, Position);
    } else {
      Pages.Commit(A.SessionID);
      Committed = Model;
      Position = 0;
      Records->WriteCounters(Counters, Position);
    }
    // After every batch the index check passes, the count and the walk match the model, and each
    // listed page count matches the model's count for that page.
    ASSERT_NO_THROW(Records->CheckPageIndex(&A)) << "batch " << Batch;
    ASSERT_EQ(Records->RecordCount, static_cast<int64_t>(Model.size()));
    std::vector<std::pair<TVEVRecordID, int32_t>> Expected(Model.begin(), Model.end());
    ASSERT_EQ(WalkForward(A), Expected) << "batch " << Batch;
    // Every listed count is the page's own count.
    std::map<int32_t, uint16_t> PerPage;
    for (const auto& [RecordID, ID] : Model) ++PerPage[RecordID.PageNo];
    for (const auto& [PageNo, Count] : PerPage) {
      uint16_t ListedCount = 0;
      ASSERT_TRUE(Records->PageIndex().FindPage(A.SessionID, PageNo, ListedCount)) << PageNo;
      ASSERT_EQ(ListedCount, Count) << PageNo;
    }
  }
}

}  // namespace
}  // namespace vev::test
