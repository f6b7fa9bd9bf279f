// Disk tables shared by processes in multi-user mode: one process's committed insert seen by another, exclusive access refused.
#include <gtest/gtest.h>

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
  Writer.Go();
  EXPECT_EQ(Writer.Wait(), 0);
  // The counters this process writes next continue from the other's.
  Insert(Cursor, "derde");
  EXPECT_EQ(Current(Data, Cursor).ID, 3);
  EXPECT_EQ(Data.GetRecordCount(&Cursor), 3);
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

}  // namespace
}  // namespace vev::test
