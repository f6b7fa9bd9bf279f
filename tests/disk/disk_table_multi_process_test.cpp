// Disk tables shared by processes in multi-user mode: one process's committed insert seen by another, exclusive access refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "disk/disk_table_test_support.h"
#include "engine/disk/table_lock_manager.h"
#include "support/child_process.h"
#include "support/error_code.h"

namespace vev::test {
namespace {

class SharedTables : public DiskTableFile {
 protected:
  void SetUp() override {
    MakeDatabase({}, true);
    CreateMembers();
  }

  // A child process with its own database object and multi-user session,
  // a cursor open on MEMBERS: it runs Work, signals, and waits for the go.
  TChildProcess InChild(const std::function<void(TTestCursor&)>& Work) {
    return TChildProcess([this, Work](const TChildChannel& Channel) {
      Db = std::make_unique<TVEVDiskDatabaseData>(Name);
      TVEVBaseSession Child;
      Child.MultiUser = true;
      Db->AttachHandle(&Child);
      TTestCursor Cursor(Members, &Child);
      Open(Cursor);
      Work(Cursor);
      Channel.Signal();
      Channel.Await();
      return 0;
    });
  }
};

TEST_F(SharedTables, ARecordCommittedByOneProcessIsCountedAndReadByAnother) {
  ASSERT_TRUE(Session.MultiUser);
  TTestCursor Cursor(Members, &Session);
  TVEVDiskTableData& Data = Open(Cursor);
  Insert(Cursor, "eerste", NoteText(500, 1));
  EXPECT_EQ(Data.GetRecordCount(&Cursor), 1);

  TChildProcess Writer = InChild([this](TTestCursor& Child) {
    TVEVDiskTableData& Shared = Table(Child);
    const int32_t Slot = Child.Session->SessionID;
    // As a cursor posts outside a transaction: under the table's write lock.
    if (!Shared.LockTableKind(Slot, tlWrite, 10, 20)) throw EVEVException(1, "no write lock");
    Insert(Child, "van elders", NoteText(9000, 2));
    Shared.UnlockTableKind(Slot, tlWrite);
  });
  ASSERT_TRUE(Writer.AwaitSignal());
  EXPECT_EQ(Data.GetRecordCount(&Cursor), 2);
  EXPECT_EQ(ReadAll(Cursor, IndexId(Data, "BY_NAME")),
            (std::vector<TMember>{{1, "eerste", NoteText(500, 1)}, {2, "van elders", NoteText(9000, 2)}}));
  // A change made here without reading first still goes on from the
  // counters the other process committed.
  TChildProcess Second = InChild([this](TTestCursor& Child) {
    TVEVDiskTableData& Shared = Table(Child);
    const int32_t Slot = Child.Session->SessionID;
    if (!Shared.LockTableKind(Slot, tlWrite, 10, 20)) throw EVEVException(1, "no write lock");
    Insert(Child, "nog een");
    Shared.UnlockTableKind(Slot, tlWrite);
  });
  ASSERT_TRUE(Second.AwaitSignal());
  Insert(Cursor, "derde");
  EXPECT_EQ(Data.GetRecordCount(&Cursor), 4);
  Writer.Go();
  Second.Go();
  EXPECT_EQ(Writer.Wait(), 0);
  EXPECT_EQ(Second.Wait(), 0);
  Data.RemoveCursor(&Cursor);
  Db->DetachHandle(&Session);
  EXPECT_EQ(ViolationsOf(Check()), "");
}

TEST_F(SharedTables, ATableOpenInAnotherProcessIsNotGrantedExclusively) {
  TChildProcess Reader = InChild([](TTestCursor&) {});
  ASSERT_TRUE(Reader.AwaitSignal());
  TTestCursor Exclusive(Members, &Session);
  Exclusive.Exclusive = true;
  ExpectError(20208, "Table is open by another user", [&] { Table(Exclusive).AddCursor(&Exclusive); });
  EXPECT_FALSE(Table(Exclusive).IsOpen());
  Reader.Go();
  EXPECT_EQ(Reader.Wait(), 0);
  // Once the other process is gone, the table is granted.
  Table(Exclusive).AddCursor(&Exclusive);
  Table(Exclusive).RemoveCursor(&Exclusive);
}

TEST_F(SharedTables, TablesCreatedByTwoProcessesAreBothInTheCatalog) {
  std::vector<std::string> Names;
  Db->GetTableNames(Names);
  TChildProcess Creator = InChild([this](TTestCursor&) { CreateMembers("ARCHIEF"); });
  ASSERT_TRUE(Creator.AwaitSignal());
  CreateMembers("KAS");
  Creator.Go();
  EXPECT_EQ(Creator.Wait(), 0);
  Db->GetTableNames(Names);
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"ARCHIEF", "KAS", Members}));
  // The other process's table opens here.
  TTestCursor Cursor("ARCHIEF", &Session);
  TVEVDiskTableData& Data = Open(Cursor);
  EXPECT_EQ(Data.GetRecordCount(&Cursor), 0);
  Data.RemoveCursor(&Cursor);
}

}  // namespace
}  // namespace vev::test
