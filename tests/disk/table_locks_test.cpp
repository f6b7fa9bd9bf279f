// Table and record locks within one process: the lock file's layout, compatibility and covering, nesting, commit locks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "disk/table_locks_test_support.h"
#include "engine/disk/direct_internal_file.h"
#include "support/error_code.h"

namespace vev {
namespace {

constexpr TVEVRecordID RecordA{7, 3};
constexpr TVEVRecordID RecordB{7, 4};

class TableLocks : public test::TableLockFixture {
 protected:
  // Takes Kind on Table for Slot with one attempt; kind 5 locks Record.
  bool Take(int32_t Slot, uint8_t Kind, TVEVTableLocksFile& Table, TVEVRecordID Record = RecordA) {
    if (Kind == tlRecord) return Locks.LockRecord(Slot, Table, 0, 1, Record);
    return Locks.LockTable(Slot, Kind, 1, 2, Table);
  }
  bool Release(int32_t Slot, uint8_t Kind, TVEVTableLocksFile& Table) {
    if (Kind == tlRecord) return Locks.UnlockRecord(Slot, Table, {});
    return Locks.UnlockTable(Slot, Kind, false, false, Table);
  }
  // Whether Slot's byte of Kind is locked, seen from a slot that holds nothing.
  bool HasByte(TVEVTableLocksFile& Table, uint8_t Kind) { return Table.IsHeldByOthers(Slots - 1, Kind); }
  // Whether any lock byte or the file lock of Table is held.
  bool AnyLockHeld(TVEVTableLocksFile& Table) {
    for (uint8_t Kind = 0; Kind < TableLockByteKinds; ++Kind)
      if (HasByte(Table, Kind)) return true;
    if (!Table.LockFileMutex()) return true;
    Table.UnlockFileMutex();
    return false;
  }
};

TEST_F(TableLocks, TheFileKeepsTheSlotsItWasMadeForAndRefusesSlotsBeyond) {
  // 10 slots fit one page, which offers more than their 120 bytes when reopened.
  for (int32_t Connections : {10, Slots}) {
    SCOPED_TRACE(Connections);
    TVEVTableLocksFile Table(Manager);
    Table.OpenLocksFile(CreateLockFile(Manager, Connections));
    EXPECT_EQ(Table.Connections(), Connections);
    EXPECT_TRUE(Table.SetTableLock(Connections - 1, tlWrite));
    EXPECT_TRUE(Table.ClearTableLock(Connections - 1, tlWrite));
    for (int32_t Slot : {Connections, -1})
      test::ExpectError(20200, "Cannot set table lock. Try to repair database or to increase number of allowed "
                               "connections", [&] { Table.SetTableLock(Slot, tlOpen); });
  }
  test::ExpectError(20200, "allowed connections", [&] { Locks.LockTable(Slots, tlRead, 1, 2, FirstTable); });
  TVEVDatabaseTableLockManager Fewer(Manager, 10);
  test::ExpectError(20200, "allowed connections", [&] { Fewer.LockTable(10, tlRead, 1, 2, FirstTable); });
}

TEST_F(TableLocks, LockBytesAndTheRecordIdLieWhereEveryProcessLooksForThem) {
  TVEVInternalDBDirectAccessFile Raw(Manager, ptTableLocks);
  Raw.OpenFile(FirstTable.LockID());
  ASSERT_EQ(Raw.ChainPages().size(), 2u);
  ASSERT_TRUE(Locks.LockTable(7, tlTransactionEdit, 1, 2, FirstTable));
  EXPECT_TRUE(Raw.IsByteLocked(3 * Slots + 7));
  EXPECT_FALSE(Raw.IsRegionLocked(0, 3 * Slots + 7));
  ASSERT_TRUE(Locks.LockRecord(62, FirstTable, 0, 1, {0x01020304, 0x0506}));
  EXPECT_TRUE(Raw.IsByteLocked(5 * Slots + 62));
  uint8_t Stored[6];
  ASSERT_EQ(Raw.DirectReadBuffer(Stored, 6, 6 * Slots + 6 * 62), 6);
  EXPECT_EQ(std::vector<uint8_t>(Stored, Stored + 6), (std::vector<uint8_t>{4, 3, 2, 1, 6, 5}));
  EXPECT_TRUE(Locks.IsRecordLocked(0, FirstTable, {0x01020304, 0x0506}));
  EXPECT_FALSE(Locks.IsRecordLocked(0, FirstTable, {0x01020304, 0x0507}));
  EXPECT_FALSE(Locks.IsRecordLocked(62, FirstTable, {0x01020304, 0x0506}));
}

// Slot 1 holds the row kind, slot 2 asks for the column kind.
TEST_F(TableLocks, EveryPairOfKindsFollowsTheCompatibilityMatrix) {
  const bool Grantable[7][7] = {
      {1, 1, 1, 1, 1, 1, 0},  // open
      {1, 1, 1, 1, 0, 1, 0},  // read
      {1, 1, 1, 1, 1, 1, 0},  // edit: a transaction edit is granted beside it
      {1, 1, 0, 0, 0, 1, 0},  // transaction edit
      {1, 0, 1, 0, 0, 1, 0},  // write
      {1, 1, 1, 1, 1, 1, 0},  // record (another record)
      {0, 0, 0, 0, 0, 0, 0},  // exclusive
  };
  for (uint8_t Held = 0; Held < 7; ++Held) {
    for (uint8_t Requested = 0; Requested < 7; ++Requested) {
      SCOPED_TRACE(testing::Message() << "held " << int{Held} << ", requested " << int{Requested});
      ASSERT_TRUE(Take(1, Held, FirstTable, RecordA));
      bool Granted = Take(2, Requested, FirstTable, RecordB);
      EXPECT_EQ(Granted, Grantable[Held][Requested]);
      if (Granted) {
        EXPECT_TRUE(Release(2, Requested, FirstTable));
      }
      EXPECT_TRUE(Release(1, Held, FirstTable));
      ASSERT_FALSE(AnyLockHeld(FirstTable));
    }
  }
}

// A slot that holds the row kind asks for the column kind on the same table:
// a covered request takes no byte of its own.
TEST_F(TableLocks, ALockOfTheSlotCoversWeakerRequestsWithoutAByte) {
  const bool Covers[7][5] = {
      {1, 0, 0, 0, 0},  // open
      {1, 1, 0, 0, 0},  // read
      {1, 0, 1, 0, 0},  // edit
      {1, 1, 1, 1, 0},  // transaction edit
      {1, 1, 1, 0, 1},  // write
      {1, 0, 0, 0, 0},  // record
      {1, 1, 1, 1, 1},  // exclusive
  };
  for (uint8_t Held = 0; Held < 7; ++Held) {
    for (uint8_t Requested = 0; Requested < 5; ++Requested) {
      if (Held == Requested) continue;
      SCOPED_TRACE(testing::Message() << "held " << int{Held} << ", requested " << int{Requested});
      ASSERT_TRUE(Take(1, Held, FirstTable));
      ASSERT_TRUE(Take(1, Requested, FirstTable));
      EXPECT_EQ(HasByte(FirstTable, Requested), !Covers[Held][Requested]);
      EXPECT_TRUE(Release(1, Requested, FirstTable));
      EXPECT_TRUE(Release(1, Held, FirstTable));
      ASSERT_FALSE(AnyLockHeld(FirstTable));
    }
  }
  // Cover is per table: a read beside a write elsewhere takes its byte.
  ASSERT_TRUE(Take(1, tlWrite, FirstTable));
  ASSERT_TRUE(Take(1, tlRead, SecondTable));
  EXPECT_FALSE(HasByte(FirstTable, tlRead));
  EXPECT_TRUE(HasByte(SecondTable, tlRead));
}

// Releasing a lock that covered another gives the covered one its own byte,
// so that it keeps excluding the other sessions.
TEST_F(TableLocks, ReleasingACoveringLockHandsItsProtectionToTheCoveredOne) {
  struct TCase {
    uint8_t Covering;
    uint8_t Covered;
    // A kind another slot must still be refused afterwards.
    uint8_t Refused;
  };
  const TCase Cases[] = {
      {tlExclusive, tlOpen, tlExclusive},          {tlWrite, tlRead, tlWrite},
      {tlTransactionEdit, tlEdit, tlExclusive},    {tlExclusive, tlRecord, tlRecord},
      {tlRecord, tlOpen, tlExclusive},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << int{Case.Covering} << " covering " << int{Case.Covered});
    ASSERT_TRUE(Take(1, Case.Covering, FirstTable));
    ASSERT_TRUE(Take(1, Case.Covered, FirstTable));
    ASSERT_TRUE(Release(1, Case.Covering, FirstTable));
    EXPECT_TRUE(HasByte(FirstTable, Case.Covered));
    // Another slot asks for the same record, or for a kind the covered lock excludes.
    EXPECT_FALSE(Take(2, Case.Refused, FirstTable, RecordA));
    EXPECT_EQ(Locks.IsRecordLocked(2, FirstTable, RecordA), Case.Covered == tlRecord);
    EXPECT_TRUE(Release(1, Case.Covered, FirstTable));
    ASSERT_FALSE(AnyLockHeld(FirstTable));
  }
}

TEST_F(TableLocks, NestingCountsEditLocksAndRecordLocksAreSingle) {
  // Open nests: the byte stays until the last release.
  ASSERT_TRUE(Take(1, tlOpen, FirstTable));
  ASSERT_TRUE(Take(1, tlOpen, FirstTable));
  ASSERT_TRUE(Release(1, tlOpen, FirstTable));
  EXPECT_TRUE(HasByte(FirstTable, tlOpen));
  ASSERT_TRUE(Release(1, tlOpen, FirstTable));
  EXPECT_FALSE(HasByte(FirstTable, tlOpen));
  // Remove-all drops every count at once.
  ASSERT_TRUE(Take(1, tlRead, FirstTable));
  ASSERT_TRUE(Take(1, tlRead, FirstTable));
  ASSERT_TRUE(Locks.UnlockTable(1, tlRead, false, true, FirstTable));
  EXPECT_FALSE(HasByte(FirstTable, tlRead));
  // An edit lock is not nested.
  ASSERT_TRUE(Take(1, tlEdit, FirstTable));
  EXPECT_FALSE(Take(1, tlEdit, FirstTable));
  ASSERT_TRUE(Release(1, tlEdit, FirstTable));
  // One record per table and slot, even the same record again; another table is free.
  ASSERT_TRUE(Take(1, tlRecord, FirstTable, RecordA));
  EXPECT_FALSE(Take(1, tlRecord, FirstTable, RecordB));
  EXPECT_FALSE(Take(1, tlRecord, FirstTable, RecordA));
  EXPECT_TRUE(Take(1, tlRecord, SecondTable, RecordB));
  EXPECT_FALSE(Take(2, tlRecord, FirstTable, RecordA));
  EXPECT_TRUE(Take(2, tlRecord, FirstTable, RecordB));
  EXPECT_TRUE(Locks.UnlockRecord(1, FirstTable, RecordA));
  EXPECT_FALSE(Locks.UnlockRecord(1, FirstTable, RecordA));
  EXPECT_TRUE(Take(3, tlRecord, FirstTable, RecordA));
  test::ExpectError(20202, "Cannot remove table lock. Lock not found",
                    [&] { Locks.UnlockTable(1, tlWrite, false, false, FirstTable); });
  EXPECT_TRUE(Locks.UnlockTable(1, tlWrite, true, false, FirstTable));
}

TEST_F(TableLocks, ACommitWriteLocksTheChangedTablesAndKeepsLockedRecordsProtected) {
  ASSERT_TRUE(Take(1, tlTransactionEdit, FirstTable));
  ASSERT_TRUE(Take(1, tlTransactionEdit, SecondTable));
  ASSERT_TRUE(Take(1, tlRecord, FirstTable, RecordA));
  ASSERT_TRUE(Locks.LockModifiedTables(1));
  EXPECT_TRUE(HasByte(FirstTable, tlWrite));
  EXPECT_TRUE(HasByte(SecondTable, tlWrite));
  EXPECT_FALSE(Take(2, tlRead, SecondTable));
  ASSERT_TRUE(Locks.ReleaseCommitLocks(1));
  for (uint8_t Kind : {tlTransactionEdit, tlWrite}) {
    EXPECT_FALSE(HasByte(FirstTable, Kind));
    EXPECT_FALSE(HasByte(SecondTable, Kind));
  }
  // The locked record's table keeps an edit lock; the other table is free.
  EXPECT_TRUE(HasByte(FirstTable, tlEdit));
  EXPECT_FALSE(AnyLockHeld(SecondTable));
  EXPECT_TRUE(Locks.IsRecordLocked(2, FirstTable, RecordA));
}

TEST_F(TableLocks, ACommitThatCannotLockEveryTableGivesBackTheLocksItTook) {
  Locks.SetCommitLockWait({2, 2});
  TVEVTableLocksFile ThirdTable(Manager);
  ThirdTable.OpenLocksFile(CreateLockFile(Manager, Slots));
  for (TVEVTableLocksFile* Table : {&FirstTable, &SecondTable, &ThirdTable})
    ASSERT_TRUE(Take(1, tlTransactionEdit, *Table));
  // A write lock the slot held before the commit is not the commit's to give back.
  ASSERT_TRUE(Take(1, tlWrite, ThirdTable));
  ASSERT_TRUE(Take(2, tlRead, SecondTable));
  EXPECT_FALSE(Locks.LockModifiedTables(1));
  EXPECT_FALSE(HasByte(FirstTable, tlWrite));
  EXPECT_FALSE(HasByte(SecondTable, tlWrite));
  EXPECT_TRUE(HasByte(ThirdTable, tlWrite));
  ASSERT_TRUE(Release(2, tlRead, SecondTable));
  ASSERT_TRUE(Locks.LockModifiedTables(1));
  EXPECT_TRUE(HasByte(FirstTable, tlWrite));
  EXPECT_TRUE(HasByte(SecondTable, tlWrite));
  ASSERT_TRUE(Locks.ReleaseCommitLocks(1));
  EXPECT_FALSE(AnyLockHeld(ThirdTable));

  // After a commit the table of a locked record needs an edit lock, which
  // another slot's transaction edit refuses: nothing is released then.
  ASSERT_TRUE(Take(1, tlRecord, FirstTable, RecordA));
  ASSERT_TRUE(Take(1, tlTransactionEdit, SecondTable));
  ASSERT_TRUE(Take(2, tlTransactionEdit, FirstTable));
  EXPECT_FALSE(Locks.ReleaseCommitLocks(1));
  EXPECT_TRUE(HasByte(SecondTable, tlTransactionEdit));
}

TEST_F(TableLocks, AnExclusiveDatabaseGrantsEverythingAndLocksNothing) {
  Manager.CloseDatabaseFile();
  TVEVDiskPageManager Exclusive;
  Open(Exclusive, {}, false, false, true);
  TVEVTableLocksFile Table(Exclusive);
  Table.OpenLocksFile(FirstTable.LockID());
  TVEVDatabaseTableLockManager Single(Exclusive, Slots);
  EXPECT_TRUE(Single.LockTable(1, tlExclusive, 1, 2, Table));
  EXPECT_TRUE(Single.LockTable(2, tlExclusive, 1, 2, Table));
  EXPECT_TRUE(Single.LockRecord(1, Table, 0, 1, RecordA));
  EXPECT_TRUE(Single.LockRecord(2, Table, 0, 1, RecordA));
  EXPECT_FALSE(Single.IsRecordLocked(2, Table, RecordA));
  EXPECT_TRUE(Single.UnlockTable(1, tlWrite, false, false, Table));
  EXPECT_TRUE(Table.LockFileMutex());
  EXPECT_FALSE(Table.IsHeldByOthers(0, tlRecord));
  Single.CheckNoLocks();
}

TEST_F(TableLocks, ADestroyedListOrAManagerWithLocksLeftComplains) {
  ASSERT_TRUE(Take(4, tlOpen, FirstTable));
  test::ExpectError(20201, "Some table locks still exist", [&] { Locks.CheckNoLocks(); });
  ASSERT_TRUE(Release(4, tlOpen, FirstTable));
  Locks.CheckNoLocks();
}

TEST_F(TableLocks, AClosedLockFileIsRefusedByEveryOperation) {
  TVEVTableLocksFile Closed(Manager);
  const std::pair<int32_t, std::function<void()>> Cases[] = {
      {10483, [&] { Closed.DeleteLocksFile(); }},
      {10489, [&] { Closed.SetTableLock(0, tlOpen); }},
      {10490, [&] { Closed.ClearTableLock(0, tlOpen); }},
      {10491, [&] { Closed.IsHeldByOthers(0, tlOpen); }},
      {10491, [&] { Closed.CanLock(0, tlOpen); }},
      {10492, [&] { Closed.LockRecordByte(0, RecordA); }},
      {10493, [&] { Closed.UnlockRecordByte(0); }},
      {10494, [&] { Closed.IsRecordLockedByOthers(0, RecordA); }},
      {10484, [&] { Locks.LockTable(0, tlOpen, 1, 2, Closed); }},
      {10485, [&] { Locks.UnlockTable(0, tlOpen, true, false, Closed); }},
      {10486, [&] { Locks.LockRecord(0, Closed, 0, 1, RecordA); }},
      {10487, [&] { Locks.UnlockRecord(0, Closed, RecordA); }},
      {10488, [&] { Locks.IsRecordLocked(0, Closed, RecordA); }},
  };
  for (const auto& [Code, Action] : Cases) test::ExpectError(Code, "Nil pointer occured", Action);
  EXPECT_FALSE(Closed.LockFileMutex());
}

TEST_F(TableLocks, ADeletedLockFileGivesItsPagesBack) {
  TVEVTableLocksFile Table(Manager);
  int32_t LockID = CreateLockFile(Manager, Slots);
  Table.OpenLocksFile(LockID);
  Table.DeleteLocksFile();
  Manager.Commit(SystemSessionID);
  EXPECT_FALSE(Table.IsOpen());
  // The next file is made of the pages given back.
  EXPECT_EQ(CreateLockFile(Manager, Slots), LockID);
}

}  // namespace
}  // namespace vev
