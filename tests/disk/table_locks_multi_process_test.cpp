// Table and record locks between processes: waits that end when the holder lets go, exclusion, locks of a killed process.
#include <signal.h>

#include <gtest/gtest.h>

#include <functional>

#include "disk/table_locks_test_support.h"
#include "support/child_process.h"

namespace vev {
namespace {

constexpr TVEVRecordID Record{12, 5};
constexpr TVEVRecordID OtherRecord{12, 6};
// The child works as slot 1 of its own lock manager, the test as slot 0.
constexpr int32_t ChildSlot = 1;
constexpr int32_t MySlot = 0;

class TableLocksMultiProcess : public test::TableLockFixture {
 protected:
  // What a child holds: its page manager, the table's lock file and its lock manager.
  struct TProcess {
    explicit TProcess(TableLocksMultiProcess& Test, int32_t LockID) {
      Test.Open(Manager, {}, true);
      Table.OpenLocksFile(LockID);
    }
    TVEVDiskPageManager Manager;
    TVEVTableLocksFile Table{Manager};
    TVEVDatabaseTableLockManager Locks{Manager, Slots};
  };

  // A child that takes its locks with Take (failing with exit 1 when one is
  // refused), signals, and on the go releases them with Release, signals and
  // waits for the go to end.
  test::TChildProcess HoldInChild(const std::function<bool(TProcess&)>& Take,
                                  const std::function<bool(TProcess&)>& Release = nullptr) {
    int32_t LockID = FirstTable.LockID();
    return test::TChildProcess([this, LockID, Take, Release](const test::TChildChannel& Channel) {
      TProcess Child(*this, LockID);
      if (!Take(Child)) return 1;
      Channel.Signal();
      Channel.Await();
      if (Release && !Release(Child)) return 2;
      Channel.Signal();
      Channel.Await();
      return 0;
    });
  }

  bool TryOnce(uint8_t Kind) { return Locks.LockTable(MySlot, Kind, 1, 2, FirstTable); }
};

TEST_F(TableLocksMultiProcess, AWriteLockWaitsForAnotherProcessesReadToEnd) {
  test::TChildProcess Reader = HoldInChild(
      [](TProcess& P) { return P.Locks.LockTable(ChildSlot, tlRead, 1, 2, P.Table); },
      [](TProcess& P) { return P.Locks.UnlockTable(ChildSlot, tlRead, false, false, P.Table); });
  ASSERT_TRUE(Reader.AwaitSignal());
  EXPECT_FALSE(TryOnce(tlWrite));
  // The reader lets go while this request waits (or just before it starts).
  Reader.Go();
  EXPECT_TRUE(Locks.LockTable(MySlot, tlWrite, 900, 20, FirstTable));
  ASSERT_TRUE(Reader.AwaitSignal());
  Reader.Go();
  EXPECT_EQ(Reader.Wait(), 0);
}

// Each row: the kind the other process holds, the kind asked for here and
// whether it is granted while the other holds its lock. A refused request is
// granted once the other lets go.
TEST_F(TableLocksMultiProcess, ARequestMeetsTheLockOfAnotherProcess) {
  struct TCase {
    uint8_t Held;
    uint8_t Requested;
    bool Granted;
  };
  const TCase Cases[] = {
      {tlOpen, tlExclusive, false},        // exclusive open while the table is open elsewhere
      {tlExclusive, tlOpen, false},        // any open while it is open exclusively
      {tlEdit, tlTransactionEdit, true},   // a transaction may start beside an edit
      {tlTransactionEdit, tlEdit, false},  // but no edit beside a transaction
      {tlWrite, tlRead, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "held " << int{Case.Held} << ", requested " << int{Case.Requested});
    uint8_t Held = Case.Held;
    test::TChildProcess Other = HoldInChild(
        [Held](TProcess& P) { return P.Locks.LockTable(ChildSlot, Held, 1, 2, P.Table); },
        [Held](TProcess& P) { return P.Locks.UnlockTable(ChildSlot, Held, false, false, P.Table); });
    ASSERT_TRUE(Other.AwaitSignal());
    bool Granted = TryOnce(Case.Requested);
    EXPECT_EQ(Granted, Case.Granted);
    Other.Go();
    ASSERT_TRUE(Other.AwaitSignal());
    if (!Granted) {
      EXPECT_TRUE(TryOnce(Case.Requested));
    }
    EXPECT_TRUE(Locks.UnlockTable(MySlot, Case.Requested, false, false, FirstTable));
    Other.Go();
    EXPECT_EQ(Other.Wait(), 0);
  }
}

TEST_F(TableLocksMultiProcess, ARecordLockedElsewhereIsRefusedAndOneRecordPerTableIsAllowed) {
  test::TChildProcess Other = HoldInChild(
      [](TProcess& P) { return P.Locks.LockRecord(ChildSlot, P.Table, 0, 1, Record); },
      [](TProcess& P) { return P.Locks.UnlockRecord(ChildSlot, P.Table, Record); });
  ASSERT_TRUE(Other.AwaitSignal());
  EXPECT_TRUE(Locks.IsRecordLocked(MySlot, FirstTable, Record));
  EXPECT_FALSE(Locks.LockRecord(MySlot, FirstTable, 0, 1, Record));
  EXPECT_TRUE(Locks.LockRecord(MySlot, FirstTable, 0, 1, OtherRecord));
  Other.Go();
  ASSERT_TRUE(Other.AwaitSignal());
  EXPECT_FALSE(Locks.IsRecordLocked(MySlot, FirstTable, Record));
  // Free now, but this session holds a record of the table already.
  EXPECT_FALSE(Locks.LockRecord(MySlot, FirstTable, 0, 1, Record));
  EXPECT_TRUE(Locks.UnlockRecord(MySlot, FirstTable, OtherRecord));
  EXPECT_TRUE(Locks.LockRecord(MySlot, FirstTable, 0, 1, Record));
  Other.Go();
  EXPECT_EQ(Other.Wait(), 0);
}

TEST_F(TableLocksMultiProcess, AKilledProcessLeavesNoTableOrRecordLockBehind) {
  const std::function<bool(TProcess&)> Holdings[] = {
      [](TProcess& P) {
        return P.Locks.LockTable(ChildSlot, tlOpen, 1, 2, P.Table) &&
               P.Locks.LockTable(ChildSlot, tlWrite, 1, 2, P.Table) &&
               P.Locks.LockRecord(ChildSlot, P.Table, 0, 1, Record);
      },
      [](TProcess& P) {
        return P.Locks.LockTable(ChildSlot, tlExclusive, 1, 2, P.Table) &&
               P.Locks.LockRecord(ChildSlot, P.Table, 0, 1, Record);
      },
  };
  for (const auto& Holding : Holdings) {
    test::TChildProcess Other = HoldInChild(Holding);
    ASSERT_TRUE(Other.AwaitSignal());
    EXPECT_FALSE(TryOnce(tlExclusive));
    EXPECT_FALSE(TryOnce(tlRead));
    EXPECT_FALSE(Locks.LockRecord(MySlot, FirstTable, 0, 1, Record));
    Other.Kill(SIGKILL);
    EXPECT_EQ(Other.Wait(), 128 + SIGKILL);
    EXPECT_FALSE(Locks.IsRecordLocked(MySlot, FirstTable, Record));
    EXPECT_TRUE(Locks.LockRecord(MySlot, FirstTable, 0, 1, Record));
    EXPECT_TRUE(TryOnce(tlExclusive));
    EXPECT_TRUE(Locks.UnlockTable(MySlot, tlExclusive, false, false, FirstTable));
    EXPECT_TRUE(Locks.UnlockRecord(MySlot, FirstTable, Record));
  }
}

}  // namespace
}  // namespace vev
