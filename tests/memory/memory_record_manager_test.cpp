// The memory record manager: slots that are never reused while records remain, navigation over holes, natural numbers.
#include "engine/memory/memory_record_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/table/base_session.h"
#include "support/error_code.h"

namespace vev {
namespace {

// Eight-byte records: the tag fills the first 4 bytes and the last 4 stay zero.
constexpr int32_t RecordSize = 8;

// Records are their slot's tag in the first 4 bytes.
class MemoryRecordManagerTest : public ::testing::Test {
 protected:
  // A growth step of 3 makes the arrays grow often.
  TVEVMemoryRecordManager Records{RecordSize, 3};
  TVEVBaseSession Session;

  // Builds a zeroed record that holds Tag, inserts it and returns the slot it got. The manager
  // reports the slot in PageNo, and SlotNo must come back 0.
  int32_t Insert(int32_t Tag) {
    uint8_t Record[RecordSize] = {};
    std::memcpy(Record, &Tag, 4);
    TVEVRecordID RecordID;
    EXPECT_TRUE(Records.InsertRecord(&Session, Record, RecordID));
    EXPECT_EQ(RecordID.SlotNo, 0);
    return RecordID.PageNo;
  }
  // Addresses the slot as record ID {Slot, 0}, as Insert receives it. Returns the manager's
  // answer, which is false for a hole or a slot past the live range.
  bool Delete(int32_t Slot) { return Records.DeleteRecord(&Session, {Slot, 0}); }
  // The outcome of one navigation step: result code and, when positioned, the tag read.
  std::pair<uint8_t, int32_t> Step(uint8_t Mode, int32_t From, bool BeforeFirst = false, bool AfterLast = false) {
    // A zeroed buffer, so a step that reads nothing leaves no stale tag behind.
    uint8_t Record[RecordSize] = {};
    TVEVNavigationRequest Request;
    Request.GetRecordMode = Mode;
    Request.RecordID = {From, 0};
    Request.RecordBuffer = Record;
    Request.BeforeFirst = BeforeFirst;
    Request.AfterLast = AfterLast;
    // GetRecord reports through the request: ResultCode, and on success the RecordID it moved to.
    Records.GetRecord(&Session, Request);
    int32_t Tag = -1;
    if (Request.ResultCode == grOk) {
      std::memcpy(&Tag, Record, 4);
      // Every test inserts tag Slot*10 and gets that slot back, so a correct read carries ten
      // times the PageNo it reports. For example, slot 13 must hold 130.
      EXPECT_EQ(Tag, Request.RecordID.PageNo * 10);
    }
    return {Request.ResultCode, Tag};
  }
};

// Slots 0, 1 and 2 hold tags 0, 10 and 20. After slot 1 is deleted, the next insert goes to slot
// 3, not into the hole. Live slots 0, 2 and 3 then carry record numbers 1, 2 and 3, and the hole
// has record number 0.
TEST_F(MemoryRecordManagerTest, ADeletedSlotIsNotReusedWhileRecordsRemain) {
  for (int32_t Slot = 0; Slot < 3; ++Slot) EXPECT_EQ(Insert(Slot * 10), Slot);
  ASSERT_TRUE(Delete(1));
  EXPECT_EQ(Insert(30), 3);
  EXPECT_EQ(Records.RecordNumberOf(3), 3);
  EXPECT_EQ(Records.SlotOfRecordNumber(3), 3);
  EXPECT_EQ(Records.SlotOfRecordNumber(2), 2);
  EXPECT_EQ(Records.RecordNumberOf(1), 0);
  EXPECT_EQ(Records.NoHoles, 0);
  // A hole is no record: it can be neither changed nor deleted again.
  uint8_t Record[RecordSize] = {};
  EXPECT_FALSE(Records.UpdateRecord(&Session, Record, {1, 0}));
  EXPECT_FALSE(Delete(1));
  // Slot 4 lies past MaxSlot, so the delete fails.
  EXPECT_FALSE(Delete(4));
  // The failed update and deletes leave the count at the three live records.
  EXPECT_EQ(Records.RecordCount, 3);
}

// MinSlot and MaxSlot follow the lowest and highest live slots: 1 after slot 0 goes, then 2 and 1
// as the top slots go. Both fall back to 0 once the last record is deleted.
TEST_F(MemoryRecordManagerTest, DeletingEveryRecordResetsTheLiveRange) {
  for (int32_t Slot = 0; Slot < 4; ++Slot) Insert(Slot * 10);
  ASSERT_TRUE(Delete(0));
  EXPECT_EQ(Records.MinSlot, 1);
  ASSERT_TRUE(Delete(3));
  EXPECT_EQ(Records.MaxSlot, 2);
  ASSERT_TRUE(Delete(2));
  EXPECT_EQ(Records.MaxSlot, 1);
  ASSERT_TRUE(Delete(1));
  EXPECT_EQ(Records.MinSlot, 0);
  EXPECT_EQ(Records.MaxSlot, 0);
  EXPECT_EQ(Records.RecordCount, 0);
  // With no records, even the current step at slot 0 answers grAfterLast.
  EXPECT_EQ(Step(grmCurrent, 0).first, grAfterLast);
  // Slot 0 is taken again only because no record remained.
  EXPECT_EQ(Insert(0), 0);

  // EmptyAllRecords also drops the storage, so Capacity is 0, and an insert afterwards still
  // starts at slot 0.
  Records.EmptyAllRecords(&Session);
  EXPECT_EQ(Records.Capacity, 0);
  EXPECT_EQ(Insert(0), 0);
}

TEST_F(MemoryRecordManagerTest, NavigationPassesHolesInBothDirections) {
  // Live slots 2, 3, 5 and 13 (a whole free-map byte of holes between 5 and 13).
  for (int32_t Slot = 0; Slot < 14; ++Slot) Insert(Slot * 10);
  for (int32_t Slot : {0, 1, 4, 6, 7, 8, 9, 10, 11, 12}) ASSERT_TRUE(Delete(Slot));
  struct TCase {
    uint8_t Mode;
    int32_t From;
    bool BeforeFirst, AfterLast;
    uint8_t Result;
    int32_t Tag;
  };
  // Each case gives the mode, start slot, BeforeFirst/AfterLast flags, and the expected result and
  // tag. Next from a hole (slot 8) still finds slot 13. Prior from slot 2, the lowest live slot,
  // reports grBeforeFirst. Current on hole 6 or on slot 99 reports grNotFound.
  const TCase Cases[] = {
      {grmNext, 0, true, false, grOk, 20},         {grmPrior, 0, true, false, grBeforeFirst, -1},
      {grmPrior, 0, false, true, grOk, 130},       {grmNext, 0, false, true, grAfterLast, -1},
      {grmNext, 3, false, false, grOk, 50},        {grmNext, 5, false, false, grOk, 130},
      {grmNext, 13, false, false, grAfterLast, -1}, {grmPrior, 13, false, false, grOk, 50},
      {grmPrior, 2, false, false, grBeforeFirst, -1}, {grmNext, 8, false, false, grOk, 130},
      {grmCurrent, 5, false, false, grOk, 50},     {grmCurrent, 6, false, false, grNotFound, -1},
      {grmCurrent, 99, false, false, grNotFound, -1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << int(Case.Mode) << " from " << Case.From);
    const auto [Result, Tag] = Step(Case.Mode, Case.From, Case.BeforeFirst, Case.AfterLast);
    EXPECT_EQ(Result, Case.Result);
    EXPECT_EQ(Tag, Case.Tag);
  }
}

TEST_F(MemoryRecordManagerTest, NaturalNumbersCountLiveSlotsAfterRandomDeletes) {
  // A fixed seed makes every run take the same steps.
  std::mt19937 Random(7);
  std::vector<int32_t> Live;
  for (int32_t Round = 0; Round < 2000; ++Round) {
    // Inserts about two rounds in three, and always when nothing is live.
    if (Live.empty() || Random() % 3 != 0) {
      // An insert lands at MaxSlot+1, or at slot 0 once the table is empty. Live therefore stays
      // sorted by slot, so Live[N] is the slot of record number N+1.
      const int32_t Slot = Records.RecordCount == 0 ? 0 : Records.MaxSlot + 1;
      ASSERT_EQ(Insert(Slot * 10), Slot);
      Live.push_back(Slot);
    } else {
      const size_t Pick = Random() % Live.size();
      ASSERT_TRUE(Delete(Live[Pick]));
      // Erasing keeps Live in slot order.
      Live.erase(Live.begin() + static_cast<std::ptrdiff_t>(Pick));
    }
  }
  ASSERT_EQ(Records.RecordCount, static_cast<int64_t>(Live.size()));
  for (size_t N = 0; N < Live.size(); ++N) {
    ASSERT_EQ(Records.SlotOfRecordNumber(static_cast<int64_t>(N) + 1), Live[N]);
    ASSERT_EQ(Records.RecordNumberOf(Live[N]), static_cast<int64_t>(N) + 1);
    // GetApproxRecordNo is only held to the range 1 to RecordCount, not to the exact number.
    const int64_t Approx = Records.GetApproxRecordNo(&Session, {Live[N], 0});
    ASSERT_GE(Approx, 1);
    ASSERT_LE(Approx, Records.RecordCount);
  }
  // Record numbers past the count have no slot, so the answer is -1.
  EXPECT_EQ(Records.SlotOfRecordNumber(Records.RecordCount + 1), -1);
  EXPECT_EQ(Records.GetApproxRecordNo(&Session, {Records.MaxSlot + 1, 0}), -1);
}

// The constructor itself rejects size 0 with error 10011.
TEST(MemoryRecordManager, ARecordSizeOfZeroIsRefused) {
  test::ExpectError(10011, "Invalid record size = 0", [] { TVEVMemoryRecordManager Records(0, 10); });
}

}  // namespace
}  // namespace vev
