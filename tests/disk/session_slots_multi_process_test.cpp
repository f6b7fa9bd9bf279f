// Processes sharing one database: the slot limit, single-user exclusion, slots freed by a dying process, the tables lock.
#include <signal.h>
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <thread>

#include "disk/disk_test_support.h"
#include "engine/disk/database_system_files.h"
#include "support/child_process.h"
#include "support/error_code.h"

namespace vev {
namespace {

// One process's view of the database: the file and its system files.
struct TOpenDatabase {
  // Declared before Files because members are built in declaration order and Files is built from a
  // reference to Manager; swapped, Files would get a manager that is not yet constructed.
  TVEVDiskPageManager Manager;
  TVEVDatabaseSystemFiles Files{Manager};
};

class SessionSlots : public test::DiskFile {
 protected:
  // Each call builds the file and its system files with a manager that is gone when it returns, so
  // every process, parent or child, later opens the file on its own.
  void CreateDatabase(int32_t MaxConnections) {
    TVEVDiskPageManager Manager;
    Manager.CreateDatabaseFile(Name, {}, 8, 1024);
    TVEVDatabaseSystemFiles(Manager).CreateSystemFiles(MaxConnections);
  }
  // The database lives on the heap so the reference Files keeps to Manager stays put while the
  // pointer moves. The file must be open before OpenSystemFiles, which reads through the manager.
  std::unique_ptr<TOpenDatabase> OpenDatabase(bool MultiUser, bool ReadOnly = false) {
    auto Db = std::make_unique<TOpenDatabase>();
    Open(Db->Manager, {}, MultiUser, ReadOnly);
    Db->Files.OpenSystemFiles();
    return Db;
  }
  static TVEVSessionConnection Session(bool MultiUser) { return {MultiUser}; }
};

// Two slots: the parent's First and the child's connection fill them, so a third connect fails
// until the child is killed.
TEST_F(SessionSlots, AThirdMultiUserConnectionExceedsTwoSlotsUntilAHolderDies) {
  CreateDatabase(2);
  auto Db = OpenDatabase(true);
  TVEVSessionConnection First = Session(true);
  Db->Files.ConnectSession(First);
  test::TChildProcess Child([&](const test::TChildChannel& Channel) {
    auto Mine = OpenDatabase(true);
    TVEVSessionConnection S = Session(true);
    Mine->Files.ConnectSession(S);
    // The child reports its slot as one character, so slot 1 becomes '1'.
    Channel.Signal(static_cast<char>('0' + S.SessionSlot));
    Channel.Await();
    return 0;
  });
  ASSERT_TRUE(Child.AwaitSignal());
  TVEVSessionConnection Third = Session(true);
  EXPECT_EQ(test::ErrorMessageOf([&] { Db->Files.ConnectSession(Third); }),
            "Cannot connect session. Maximum connections quantity exceeded or database is open in single-user mode"
            " - Native error: 20094");
  // The child never disconnects. The connect below succeeding shows that its death alone frees the
  // slot.
  Child.Kill(SIGKILL);
  EXPECT_EQ(Child.Wait(), 128 + SIGKILL);
  Db->Files.ConnectSession(Third);
  // Slot 1 is the child's former slot; slot 0 is still held by First.
  EXPECT_EQ(Third.SessionSlot, 1);
}

TEST_F(SessionSlots, ASecondSingleUserProcessGetsReadOnlyUseAndMultiUserNone) {
  CreateDatabase(500);
  auto Db = OpenDatabase(false);
  TVEVSessionConnection Mine = Session(false);
  Db->Files.ConnectSession(Mine);
  ASSERT_TRUE(Db->Files.HoldsAllSlots());
  test::TChildProcess Single([&](const test::TChildChannel&) {
    auto Other = OpenDatabase(false);
    TVEVSessionConnection S = Session(false);
    Other->Files.ConnectSession(S);
    // The exit code is 0 only if the second single-user process was refused the slots and made
    // read-only; any other outcome shows as 1 in the parent.
    return !Other->Files.HoldsAllSlots() && Other->Files.ReadOnly() ? 0 : 1;
  });
  EXPECT_EQ(Single.Wait(), 0);
  test::TChildProcess Multi([&](const test::TChildChannel&) {
    auto Other = OpenDatabase(true);
    TVEVSessionConnection S = Session(true);
    return test::ErrorCodeOf([&] { Other->Files.ConnectSession(S); }) == 20094 ? 0 : 1;
  });
  EXPECT_EQ(Multi.Wait(), 0);
}

TEST_F(SessionSlots, ASingleUserProcessThatDiesFreesEverySlot) {
  CreateDatabase(500);
  test::TChildProcess Child([&](const test::TChildChannel& Channel) {
    auto Mine = OpenDatabase(false);
    TVEVSessionConnection S = Session(false);
    Mine->Files.ConnectSession(S);
    Channel.Signal(Mine->Files.HoldsAllSlots() ? 'y' : 'n');
    Channel.Await();
    return 0;
  });
  ASSERT_TRUE(Child.AwaitSignal());
  auto Db = OpenDatabase(true);
  TVEVSessionConnection S = Session(true);
  // While the single-user child lives, a multi-user connect fails even though no other multi-user
  // session exists.
  EXPECT_EQ(test::ErrorCodeOf([&] { Db->Files.ConnectSession(S); }), 20094);
  Child.Kill(SIGKILL);
  EXPECT_EQ(Child.Wait(), 128 + SIGKILL);
  Db->Files.ConnectSession(S);
  // After the kill every slot is free, so the first connect gets slot 0.
  EXPECT_EQ(S.SessionSlot, 0);
  // Nothing was left half-written: the file needs no repair.
  auto Again = std::make_unique<TVEVDiskPageManager>();
  // A separate manager opens the file again to check that the killed child left no
  // interrupted-write mark.
  EXPECT_FALSE(Open(*Again, {}, true).NeedRepair);
}

TEST_F(SessionSlots, TheTablesLockExcludesAnotherProcessUntilReleased) {
  CreateDatabase(500);
  auto Db = OpenDatabase(true);
  // The file offset of the tables lock byte is the lock area header's offset plus that byte's
  // place in the header.
  const int64_t TablesLock = Db->Manager.LockAreaHeaderOffset + TVEVLockAreaHeader::TablesLockByte;
  test::TChildProcess Child([&](const test::TChildChannel& Channel) {
    auto Mine = OpenDatabase(true);
    Mine->Files.LockTables();
    Channel.Signal();
    Channel.Await();
    Mine->Files.UnlockTables();
    Channel.Signal();
    Channel.Await();
    return 0;
  });
  ASSERT_TRUE(Child.AwaitSignal());
  EXPECT_TRUE(Db->Manager.DatabaseFile().IsByteLocked(TablesLock));
  // Manager.LockTables reports failure as false instead of throwing, so the parent can probe the
  // byte the child holds.
  EXPECT_FALSE(Db->Manager.LockTables());
  Child.Go();
  ASSERT_TRUE(Child.AwaitSignal());
  Db->Files.LockTables();
  Db->Files.UnlockTables();
  Child.Go();
  EXPECT_EQ(Child.Wait(), 0);
}

// A read-only descriptor can take only read locks, which do not exclude each
// other; still no two processes get one slot or hold one lock byte, whichever
// of them opened the file read-only. Each side holds first once.
TEST_F(SessionSlots, ReadOnlyProcessesNeverShareASlotOrALockByte) {
  struct TCase {
    bool HolderReadOnly;
    bool OtherReadOnly;
  };
  // The all-writable case is left out: each case has at least one read-only side.
  const TCase Cases[] = {{true, true}, {true, false}, {false, true}};
  CreateDatabase(4);
  for (const TCase& Case : Cases) {
    for (bool ChildHolds : {false, true}) {
      SCOPED_TRACE(testing::Message() << Case.HolderReadOnly << Case.OtherReadOnly << ChildHolds);
      // Read-only flags follow the role, holder or other, not the process, so each case is tried
      // with either process holding.
      bool ParentReadOnly = ChildHolds ? Case.OtherReadOnly : Case.HolderReadOnly;
      bool ChildReadOnly = ChildHolds ? Case.HolderReadOnly : Case.OtherReadOnly;
      // The holder takes slot 0 and the tables lock; the other must get slot 1 and not the lock.
      auto Holds = [](TOpenDatabase& Db) {
        TVEVSessionConnection S{true};
        Db.Files.ConnectSession(S);
        Db.Files.LockTables();
        return S.SessionSlot;
      };
      auto Tries = [](TOpenDatabase& Db) {
        TVEVSessionConnection S{true};
        Db.Files.ConnectSession(S);
        // Slot and lock are packed into one exit code: slot 1 without the lock gives 1, slot 1
        // with it gives 11.
        return S.SessionSlot + (Db.Manager.LockTables() ? 10 : 0);
      };
      std::unique_ptr<TOpenDatabase> Mine;
      if (!ChildHolds) {
        Mine = OpenDatabase(true, ParentReadOnly);
        // The parent holds before forking, so the child meets a taken slot 0 and a taken lock.
        EXPECT_EQ(Holds(*Mine), 0);
      }
      test::TChildProcess Child([&](const test::TChildChannel& Channel) {
        auto Db = OpenDatabase(true, ChildReadOnly);
        int Result = ChildHolds ? Holds(*Db) : Tries(*Db);
        Channel.Signal();
        // The child waits while still connected and locked until the parent has tried; exiting
        // earlier would release both.
        Channel.Await();
        return Result;
      });
      ASSERT_TRUE(Child.AwaitSignal());
      if (ChildHolds) {
        Mine = OpenDatabase(true, ParentReadOnly);
        EXPECT_EQ(Tries(*Mine), 1);
      }
      Child.Go();
      // A holding child exits with its slot, 0; a trying child exits with 1, meaning slot 1 and no
      // lock. Mine is replaced in the next round, which releases the parent's slot and lock.
      EXPECT_EQ(Child.Wait(), ChildHolds ? 0 : 1);
    }
  }
}

// Two read-only processes claim the tables lock at the same moments, over and
// over: at any time at most one of them holds it.
TEST_F(SessionSlots, TwoReadOnlyProcessesRacingForOneLockByteNeverBothHoldIt) {
  CreateDatabase(4);
  struct TShared {
    std::atomic<int> Holders{0};
    std::atomic<int> MostHolders{0};
    std::atomic<int> Claims{0};
  };
  // Anonymous shared memory mapped before the fork is seen by both processes, so the counters
  // count holds across them.
  void* Memory = mmap(nullptr, sizeof(TShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(Memory, MAP_FAILED);
  auto* Shared = new (Memory) TShared;
  auto Race = [&](TVEVDiskPageManager& Manager) {
    for (int Attempt = 0; Attempt < 3000; ++Attempt) {
      if (!Manager.LockTables()) continue;
      // Now is the count after this process joined, so if both held at once it would reach 2.
      int Now = Shared->Holders.fetch_add(1) + 1;
      int Most = Shared->MostHolders.load();
      // On failure compare_exchange_weak reloads Most, so the loop ends once MostHolders is at
      // least Now.
      while (Now > Most && !Shared->MostHolders.compare_exchange_weak(Most, Now)) {
      }
      // Hold it a moment, so that the other process tries meanwhile.
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      // Claims only shows the race had successful holds.
      Shared->Claims.fetch_add(1);
      // Leaving the count before unlocking matters: the other side could lock and count itself
      // before a late decrement and show 2 falsely.
      Shared->Holders.fetch_sub(1);
      if (!Manager.UnlockTables()) return 1;
    }
    return 0;
  };
  auto Db = OpenDatabase(true, true);
  test::TChildProcess Child([&](const test::TChildChannel& Channel) {
    auto Other = OpenDatabase(true, true);
    Channel.Signal();
    Channel.Await();
    return Race(Other->Manager);
  });
  // The child signals once its file is open and starts racing only on Go, so both loops start at
  // about the same time.
  ASSERT_TRUE(Child.AwaitSignal());
  Child.Go();
  EXPECT_EQ(Race(Db->Manager), 0);
  EXPECT_EQ(Child.Wait(), 0);
  EXPECT_EQ(Shared->MostHolders.load(), 1);
  EXPECT_GT(Shared->Claims.load(), 0);
  munmap(Memory, sizeof(TShared));
}

}  // namespace
}  // namespace vev
