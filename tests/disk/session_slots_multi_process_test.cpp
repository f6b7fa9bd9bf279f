// Processes sharing one database: the slot limit, single-user exclusion, slots freed by a dying process, the tables lock.
#include <signal.h>

#include <gtest/gtest.h>

#include <memory>

#include "disk/disk_test_support.h"
#include "engine/disk/database_system_files.h"
#include "support/child_process.h"
#include "support/error_code.h"

namespace vev {
namespace {

// One process's view of the database: the file and its system files.
struct TOpenDatabase {
  TVEVDiskPageManager Manager;
  TVEVDatabaseSystemFiles Files{Manager};
};

class SessionSlots : public test::DiskFile {
 protected:
  void CreateDatabase(int32_t MaxConnections) {
    TVEVDiskPageManager Manager;
    Manager.CreateDatabaseFile(Name, {}, 8, 1024);
    TVEVDatabaseSystemFiles(Manager).CreateSystemFiles(MaxConnections);
  }
  std::unique_ptr<TOpenDatabase> OpenDatabase(bool MultiUser) {
    auto Db = std::make_unique<TOpenDatabase>();
    Open(Db->Manager, {}, MultiUser);
    Db->Files.OpenSystemFiles();
    return Db;
  }
  static TVEVSessionConnection Session(bool MultiUser) { return {MultiUser}; }
};

TEST_F(SessionSlots, AThirdMultiUserConnectionExceedsTwoSlotsUntilAHolderDies) {
  CreateDatabase(2);
  auto Db = OpenDatabase(true);
  TVEVSessionConnection First = Session(true);
  Db->Files.ConnectSession(First);
  test::TChildProcess Child([&](const test::TChildChannel& Channel) {
    auto Mine = OpenDatabase(true);
    TVEVSessionConnection S = Session(true);
    Mine->Files.ConnectSession(S);
    Channel.Signal(static_cast<char>('0' + S.SessionSlot));
    Channel.Await();
    return 0;
  });
  ASSERT_TRUE(Child.AwaitSignal());
  TVEVSessionConnection Third = Session(true);
  EXPECT_EQ(test::ErrorMessageOf([&] { Db->Files.ConnectSession(Third); }),
            "Cannot connect session. Maximum connections quantity exceeded or database is open in single-user mode"
            " - Native error: 20094");
  Child.Kill(SIGKILL);
  EXPECT_EQ(Child.Wait(), 128 + SIGKILL);
  Db->Files.ConnectSession(Third);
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
  EXPECT_EQ(test::ErrorCodeOf([&] { Db->Files.ConnectSession(S); }), 20094);
  Child.Kill(SIGKILL);
  EXPECT_EQ(Child.Wait(), 128 + SIGKILL);
  Db->Files.ConnectSession(S);
  EXPECT_EQ(S.SessionSlot, 0);
  // Nothing was left half-written: the file needs no repair.
  auto Again = std::make_unique<TVEVDiskPageManager>();
  EXPECT_FALSE(Open(*Again, {}, true).NeedRepair);
}

TEST_F(SessionSlots, TheTablesLockExcludesAnotherProcessUntilReleased) {
  CreateDatabase(500);
  auto Db = OpenDatabase(true);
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
  EXPECT_FALSE(Db->Manager.LockTables());
  Child.Go();
  ASSERT_TRUE(Child.AwaitSignal());
  Db->Files.LockTables();
  Db->Files.UnlockTables();
  Child.Go();
  EXPECT_EQ(Child.Wait(), 0);
}

}  // namespace
}  // namespace vev
