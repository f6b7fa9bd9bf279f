// System files: the directory of a new database, the catalog, connection rules and the tables lock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "disk/disk_test_support.h"
#include "engine/disk/database_system_files.h"
#include "support/error_code.h"
#include "support/hex_bytes.h"

namespace vev {
namespace {

class SystemFiles : public test::DiskFile {
 protected:
  // Every test starts from a fresh database with the default connection limit and 4096-byte pages;
  // tests needing others call CreateDatabase again before opening.
  void SetUp() override { CreateDatabase(); }
  void CreateDatabase(int32_t MaxConnections = DefaultMaxConnections, uint16_t PageSize = 4096) {
    TVEVDiskPageManager Manager;
    Manager.CreateDatabaseFile(Name, {}, 8, PageSize);
    TVEVDatabaseSystemFiles(Manager).CreateSystemFiles(MaxConnections);
  }
  // Opens the file and its system files.
  void OpenDatabase(bool MultiUser = false) {
    // Files is dropped first because it was built on the old manager, which the next line
    // replaces.
    Files.reset();
    Db = std::make_unique<TVEVDiskPageManager>();
    Open(*Db, {}, MultiUser);
    Files = std::make_unique<TVEVDatabaseSystemFiles>(*Db);
    Files->OpenSystemFiles();
  }
  std::vector<std::string> Names() {
    std::vector<std::string> Result;
    Files->TableList().ListTables(Result);
    return Result;
  }
  void AddAndSave(const std::string& Table, int32_t ID) {
    // Start pages derive from the ID: ID 2 gives 20, 21 and 22, as the catalog test checks.
    Files->TableList().AddTable(ID, Table, 10 * ID, 10 * ID + 1, 10 * ID + 2);
    Files->TableList().SaveTableList();
    // Committing under SystemSessionID lets a later open read the saved list.
    Db->Commit(SystemSessionID);
  }

  std::unique_ptr<TVEVDatabaseSystemFiles> Files;
  std::unique_ptr<TVEVDiskPageManager> Db;
};

TEST_F(SystemFiles, ANewDatabaseHasTheDirectoryAtPage2WithKinds2Then1) {
  OpenDatabase();
  const auto& Entries = Files->Directory().Entries();
  ASSERT_EQ(Entries.size(), 2u);
  EXPECT_EQ(Entries[0].Kind, sfActiveSessions);
  EXPECT_EQ(Entries[0].StartPageNo, 3);
  EXPECT_EQ(Entries[1].Kind, sfTableList);
  EXPECT_EQ(Entries[1].StartPageNo, 4);
  EXPECT_EQ(Files->MaxConnections(), DefaultMaxConnections);
  EXPECT_TRUE(Files->TableList().Entries().empty());
  // Page 2's data area: the internal file header, then the two entries.
  std::vector<uint8_t> Bytes = FileBytes();
  // Page 2's data starts past the page area offset, two 4096-byte pages and one page header.
  size_t Data = static_cast<size_t>(Db->PageAreaOffset + 2 * 4096 + PageHeaderSize);
  EXPECT_EQ(test::ToHex(&Bytes[Data], 20), "0A0A0000000A0000000002030000000104000000");
}

TEST_F(SystemFiles, TheSessionsFileSizeIsMaxConnectionsUpToWhatItOffers) {
  CreateDatabase(3000, 1024);
  OpenDatabase();
  EXPECT_EQ(Files->MaxConnections(), 3000);
  // Each entry holds three start pages and a table ID.
  EXPECT_EQ(Files->SessionsFile().File().ChainPages().size(), 4u);
}

TEST(TableListEntry, EncodesNameAndStartPages) {
  // 0x01020304 has four distinct bytes, so the expected hex shows the order they are stored in.
  TVEVTableListEntry Entry{"Leden", 7, 10, 11, 0x01020304};
  uint8_t Bytes[TVEVTableListEntry::Size];
  Entry.Encode(Bytes);
  EXPECT_EQ(test::ToHex(Bytes, 6), "054C6564656E");
  // The name's bytes after its first six are all zero up to byte 256, where the numbers begin.
  EXPECT_EQ(test::ToHex(Bytes + 6, 250), std::string(500, '0'));
  EXPECT_EQ(test::ToHex(Bytes + 256, 16), "070000000A0000000B00000004030201");
  TVEVTableListEntry Back = TVEVTableListEntry::Decode(Bytes);
  EXPECT_EQ(Back.Name, "Leden");
  EXPECT_EQ(Back.TableID, 7);
  EXPECT_EQ(Back.LockFileStartPageNo, 0x01020304);
}

TEST_F(SystemFiles, TheCatalogKeepsItsEntriesInOrderAcrossOpens) {
  OpenDatabase();
  AddAndSave("leden", 1);
  AddAndSave("rekeningen", 2);
  AddAndSave("journaal", 3);
  // Reopening reads the list back from the file, so the order checked is the order saved.
  OpenDatabase();
  EXPECT_EQ(Names(), (std::vector<std::string>{"leden", "rekeningen", "journaal"}));
  // Lookup ignores case: "REKENINGEN" finds "rekeningen", and "Leden" below deletes "leden".
  const TVEVTableListEntry& Info = Files->TableList().GetTableInfo("REKENINGEN");
  EXPECT_EQ(Info.TableID, 2);
  EXPECT_EQ(Info.MetadataStartPageNo, 20);
  EXPECT_EQ(Info.CountersStartPageNo, 21);
  EXPECT_EQ(Info.LockFileStartPageNo, 22);
  Files->TableList().DeleteTable("Leden");
  Files->TableList().SaveTableList();
  Db->Commit(SystemSessionID);
  OpenDatabase();
  EXPECT_EQ(Names(), (std::vector<std::string>{"rekeningen", "journaal"}));
}

TEST_F(SystemFiles, CatalogErrors) {
  OpenDatabase();
  TVEVTableListFile& Tables = Files->TableList();
  Tables.AddTable(1, "Leden", 5, 6, 7);
  Tables.AddTable(2, "Journaal", 8, 9, 10);
  // The duplicate check ignores case too, so "LEDEN" clashes with "Leden".
  EXPECT_EQ(test::ErrorMessageOf([&] { Tables.AddTable(3, "LEDEN", 1, 1, 1); }),
            "Cannot create table. Table 'LEDEN' already exists - Native error: 30395");
  EXPECT_EQ(test::ErrorMessageOf([&] { Tables.GetTableInfo("begroting"); }),
            "Table 'begroting' not exists. - Native error: 30396");
  EXPECT_EQ(test::ErrorCodeOf([&] { Tables.DeleteTable("begroting"); }), 30405);
  EXPECT_EQ(test::ErrorCodeOf([&] { Tables.RenameTable("begroting", "x"); }), 30397);
  // Renaming onto an existing name fails with the same code as adding a duplicate.
  EXPECT_EQ(test::ErrorCodeOf([&] { Tables.RenameTable("leden", "JOURNAAL"); }), 30395);
  Tables.RenameTable("leden", "LEDEN2");
  EXPECT_TRUE(Tables.TableExists("leden2"));
  EXPECT_FALSE(Tables.TableExists("leden"));
  EXPECT_EQ(test::ErrorCodeOf([&] { Tables.OpenTableList(4); }), 30393);
  std::string Long(300, 'x');
  // A name longer than 255 characters is cut to its first 255, not rejected.
  Tables.AddTable(4, Long, 1, 1, 1);
  EXPECT_TRUE(Tables.TableExists(Long.substr(0, 255)));
  EXPECT_EQ(Tables.Entries().back().Name.size(), 255u);
}

TEST_F(SystemFiles, ARolledBackCatalogChangeLeavesTheFileAsItWas) {
  OpenDatabase();
  AddAndSave("leden", 1);
  Files->TableList().AddTable(2, "journaal", 1, 1, 1);
  Files->TableList().SaveTableList();
  // The rollback drops the save made after the last commit, and the list read afterwards holds
  // only the committed entry.
  Db->Rollback(SystemSessionID);
  EXPECT_EQ(Names(), std::vector<std::string>{"leden"});
}

TEST_F(SystemFiles, SessionsOfOneDatabaseShareOneMode) {
  OpenDatabase(false);
  TVEVSessionConnection Multi{true};
  EXPECT_EQ(test::ErrorMessageOf([&] { Files->ConnectSession(Multi); }),
            "Cannot open database in multi-user and signle-user mode at the same time - Native error: 20235");
  TVEVSessionConnection First, Second;
  Files->ConnectSession(First);
  Files->ConnectSession(Second);
  // In single-user mode all sessions share slot 0, and the process holds every slot until its last
  // session disconnects.
  EXPECT_EQ(First.SessionSlot, 0);
  EXPECT_EQ(Second.SessionSlot, 0);
  EXPECT_TRUE(Files->HoldsAllSlots());
  EXPECT_FALSE(Files->ReadOnly());
  Files->DisconnectSession(First);
  EXPECT_TRUE(Files->HoldsAllSlots());
  Files->DisconnectSession(Second);
  EXPECT_FALSE(Files->HoldsAllSlots());
  // After the last disconnect no byte of the sessions file's slot range is still locked.
  EXPECT_FALSE(Files->SessionsFile().File().IsRegionLocked(0, Files->MaxConnections()));

  OpenDatabase(true);
  TVEVSessionConnection Single;
  EXPECT_EQ(test::ErrorCodeOf([&] { Files->ConnectSession(Single); }), 20235);
  TVEVSessionConnection A{true}, B{true};
  Files->ConnectSession(A);
  Files->ConnectSession(B);
  EXPECT_EQ(A.SessionSlot, 0);
  EXPECT_EQ(B.SessionSlot, 1);
  Files->DisconnectSession(A);
  TVEVSessionConnection C{true};
  Files->ConnectSession(C);
  // A freed slot is reused: C gets slot 0, which A gave up, before any higher one.
  EXPECT_EQ(C.SessionSlot, 0);
  EXPECT_EQ(test::ErrorCodeOf([&] { Files->SessionsFile().DisconnectSession(7); }), 20095);
}

TEST_F(SystemFiles, TheTablesLockIsTakenAndReleased) {
  OpenDatabase();
  Files->LockTables();
  EXPECT_TRUE(Db->DatabaseFile().IsByteLocked(Db->LockAreaHeaderOffset + TVEVLockAreaHeader::TablesLockByte));
  Files->UnlockTables();
  // A second unlock without a lock throws instead of passing silently.
  EXPECT_EQ(test::ErrorMessageOf([&] { Files->UnlockTables(); }),
            "Cannot unlock database tables - Native error: 20211");
}

TEST_F(SystemFiles, ADirectoryThatLacksAnEntryIsRejected) {
  OpenDatabase();
  TVEVInternalDBTransactedAccessFile Directory(*Db, ptFileSystemDirectory);
  Directory.OpenFile(SystemDirectoryPageNo);
  // The directory is rewritten with only the sessions entry and committed, so the next open finds
  // no catalog entry and fails.
  std::vector<TVEVSystemDirectoryEntry> SessionsOnly{{sfActiveSessions, 3}};
  WriteRecords(Directory, SystemSessionID, SessionsOnly);
  Db->Commit(SystemSessionID);
  EXPECT_EQ(test::ErrorCodeOf([&] { OpenDatabase(); }), 20237);
}

}  // namespace
}  // namespace vev
