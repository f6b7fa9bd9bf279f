// The database checker: a sound database has no violation; each kind of damage is reported with its page.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disk/disk_test_support.h"
#include "engine/base/byte_coding.h"
#include "engine/index/btree.h"
#include "engine/disk/database_checker.h"
#include "engine/disk/database_system_files.h"
#include "engine/disk/direct_internal_file.h"

namespace vev {
namespace {

// Every database in these tests uses this page size; PagePosition and DataPosition compute file
// offsets from it.
constexpr uint16_t PageSize = 1024;

// Gives each test a fresh database with its system files and reads the checker's report through a
// page manager that opens the file anew. The loops below call CreateDatabase again so that each
// case starts from an undamaged file.
class DatabaseChecker : public test::DiskFile {
 protected:
  void SetUp() override { CreateDatabase(); }
  void CreateDatabase(const TVEVPassword& Password = {}) {
    TVEVDiskPageManager Manager;
    Manager.CreateDatabaseFile(Name, Password, 8, PageSize);
    // The 20 given here comes back as the report's MaxConnections in the tests below.
    TVEVDatabaseSystemFiles(Manager).CreateSystemFiles(20);
  }
  // The tables and trees here are made page by page, without definitions:
  // the check stays with the file's own structures.
  TVEVDatabaseReport Check(const TVEVPassword& Password = {}) {
    // A fresh manager reads what the file holds at this point, so bytes patched after earlier
    // opens are seen by the checker.
    TVEVDiskPageManager Manager;
    Open(Manager, Password, false, true);
    return TVEVDatabaseChecker(Manager, TVEVCheckDepth::FileStructures).Run();
  }
  // Writes one line per violation as "page N: text". The result is an empty string for a sound
  // report, which the tree test compares against directly.
  static std::string Describe(const TVEVDatabaseReport& Report) {
    std::string Text;
    for (const auto& V : Report.Violations) Text += "page " + std::to_string(V.PageNo) + ": " + V.Text + "\n";
    return Text;
  }
  // Adds a table with its three files through the engine, as table creation will.
  void AddTable(const std::string& Table, const TVEVPassword& Password = {}) {
    TVEVDiskPageManager Manager;
    Open(Manager, Password);
    TVEVDatabaseSystemFiles Files(Manager);
    Files.OpenSystemFiles();
    TVEVInternalDBTransactedAccessFile Metadata(Manager, ptTableMetaData), Counters(Manager, ptTableMostUpdated);
    Metadata.CreateFile(SystemSessionID);
    Counters.CreateFile(SystemSessionID);
    TVEVInternalDBDirectAccessFile Locks(Manager, ptTableLocks);
    Locks.CreateFile(3000);
    Files.TableList().AddTable(Manager.GetNextObjectID(), Table, Metadata.StartPageNo(), Counters.StartPageNo(),
                               Locks.StartPageNo());
    Files.TableList().SaveTableList();
    Manager.Commit(SystemSessionID);
  }
  // The page area starts 380 bytes into the file. For example, page 4, the table list, lies at 380
  // + 4 * 1024 = 4476.
  int64_t PagePosition(int32_t PageNo) const { return 380 + int64_t{PageNo} * PageSize; }
};

TEST_F(DatabaseChecker, ASoundDatabaseReportsWhatItHolds) {
  AddTable("leden");
  AddTable("journaal");
  TVEVDatabaseReport Report = Check();
  EXPECT_TRUE(Report.Violations.empty()) << Describe(Report);
  EXPECT_EQ(Report.MaxConnections, 20);
  EXPECT_EQ(Report.NextObjectID, 2);
  ASSERT_EQ(Report.Tables.size(), 2u);
  EXPECT_EQ(Report.Tables[1].Name, "journaal");
  EXPECT_EQ(Report.PageTypeCounts[ptTableMetaData], 2);
  EXPECT_EQ(Report.PageTypeCounts[ptTableLocks], 8);  // 3000 lock bytes take 4 pages of 974
  EXPECT_EQ(Report.PageTypeCounts[ptPFS], 1);
  EXPECT_EQ(Report.PageTypeCounts[ptEAM], 1);
}

TEST_F(DatabaseChecker, EachDamageIsReported) {
  struct TCase {
    const char* Damage;
    std::function<void()> Apply;
    std::string Expected;
  };
  const std::vector<TCase> Cases = {
      {"FileState left at 1", [this] { Patch(42, {1}); }, "page -1: FileState is 1"},
      {"table list marked free in the PFS", [this] { Patch(PagePosition(0) + 40, {0x0F}); },
       "page 4: belongs to the table list but is marked free"},
      {"sessions file page of the wrong type",
       [this] { Patch(PagePosition(3) + PageHeaderOffset::PageType, {ptTableList, 0}); },
       "page 3: belongs to the sessions file but is not a 'ActiveSessionList Page'"},
      {"table list longer than its chain",
       [this] {
         // Five entries of 272 bytes give 1360 bytes, more than one 1024-byte page holds. The same
         // size goes into both fields, so the checker expects a second page in a chain that has
         // only one.
         Patch(PagePosition(4) + 41, I32Bytes(5 * 272));
         Patch(PagePosition(4) + 45, I32Bytes(5 * 272));
       },
       "page 4: table list chain ends after 1 pages, its size of 1360 bytes needs 2"},
      {"directory linked to a free page",
       [this] { Patch(PagePosition(2) + PageHeaderOffset::NextPageNo, I32Bytes(5)); },
       "page 2: system directory chain is longer than its size of 10 bytes needs"},
      {"file cut short", [this] { std::filesystem::resize_file(Name, std::filesystem::file_size(Name) - 100); },
       "page -1: the file has"},
      {"extent marked full with a free page",
       [this] { Patch(PagePosition(1) + 40, {0x03}); }, "page 1: marks extent 0 full but page 5"},
      {"a used page without signature", [this] { Patch(PagePosition(4), {'X'}); },
       "page 4: is marked used but has no page signature"},
  };
  // Only the expected text is searched for in the report, so a damage may cause other violations
  // besides it.
  for (const TCase& C : Cases) {
    CreateDatabase();
    C.Apply();
    std::string Found = Describe(Check());
    EXPECT_NE(Found.find(C.Expected), std::string::npos) << C.Damage << "\n" << Found;
  }
}

TEST_F(DatabaseChecker, AnOrphanedInternalFilePageIsReported) {
  {
    TVEVDiskPageManager Manager;
    Open(Manager);
    // No table list entry names this file, so its first page, page 5, the first after system pages
    // 0 to 4, is reachable from nothing.
    TVEVInternalDBTransactedAccessFile Lost(Manager, ptTableMostUpdated);
    Lost.CreateFile(SystemSessionID);
    Manager.Commit(SystemSessionID);
  }
  EXPECT_EQ(Describe(Check()), "page 5: is a 'TableMostUpdated Page' that belongs to no internal file\n");
}

// The sessions file and the lock files are stored plain and check clean.
// Altered cipher text fails the CRC; a plain-page marker on any other page is
// reported, and the page is still deciphered and checked.
TEST_F(DatabaseChecker, AnEncryptedPageWithAlteredDataOrAStrayPlainMarkerIsReported) {
  TVEVPassword Password{"geheim", 6};
  struct TCase {
    int32_t Offset;
    std::vector<uint8_t> Bytes;
    std::string Expected;
    bool Only;  // false: the unreadable catalog leaves the table's pages unclaimed too
  };
  const TCase Cases[] = {
      {100, {0x55, 0xAA}, "page 4: Decrypt page error. Check CRC failed. PageNo: 4", false},
      {PageHeaderOffset::StoredPlain, {1}, "page 4: carries the plain-page marker but is a 'TableList Page'", true},
  };
  // Each case first checks that the encrypted database is sound, with one table's four lock pages.
  // It then damages page 4, the table list. The prefix comparison requires the expected violation
  // to be the first one reported.
  for (const TCase& Case : Cases) {
    CreateDatabase(Password);
    AddTable("leden", Password);
    TVEVDatabaseReport Sound = Check(Password);
    EXPECT_TRUE(Sound.Violations.empty()) << Describe(Sound);
    EXPECT_EQ(Sound.PageTypeCounts[ptTableLocks], 4);
    EXPECT_EQ(Sound.MaxConnections, 20);
    Patch(PagePosition(4) + Case.Offset, Case.Bytes);
    TVEVDatabaseReport Damaged = Check(Password);
    ASSERT_FALSE(Damaged.Violations.empty());
    // Only tells whether the damage must yield exactly one violation or more than one.
    EXPECT_EQ(Damaged.Violations.size() == 1, Case.Only) << Describe(Damaged);
    EXPECT_EQ(Describe(Damaged).substr(0, Case.Expected.size()), Case.Expected);
  }
}

TEST_F(DatabaseChecker, TwoTablesWithOneIDAreReported) {
  AddTable("leden");
  AddTable("journaal");
  // The second entry's TableID (entry 1, offset 256) becomes the first one's.
  Patch(PagePosition(4) + 40 + 10 + 272 + 256, I32Bytes(1));
  EXPECT_NE(Describe(Check()).find("the table list gives TableID 1 to two tables"), std::string::npos);
}

// Five-byte keys compared as bytes, six bytes of entry data: the shape of a record index.
class TFiveByteKeyRef : public TVEVBTreeKeyRef {
 public:
  int32_t KeySize() const override { return 5; }
  int32_t DataSize() const override { return 6; }
  // The data pointers are ignored, and memcmp orders the five key bytes as unsigned bytes.
  int32_t CompareKeys(const uint8_t* Left, const uint8_t*, const uint8_t* Right, const uint8_t*) override {
    return std::memcmp(Left, Right, 5);
  }
};

// Adds two committed B-trees to the fixture's database and remembers the first leaf of each, so
// that a case can damage a leaf at a known data offset.
class IndexTreeCheck : public DatabaseChecker {
 protected:
  // A page-index tree and a record-shaped tree of two levels each, committed.
  void BuildTrees() {
    TVEVDiskPageManager Manager;
    Open(Manager);
    TVEVPageKeyRef PageKeys;
    TFiveByteKeyRef RecordKeys;
    // CreateRoot returns the root page that the tree object is then built over.
    TVEVBTree Pages(Manager, PageKeys, SystemSessionID, TVEVBTree::CreateRoot(Manager, PageKeys, SystemSessionID));
    TVEVBTree Records(Manager, RecordKeys, SystemSessionID,
                      TVEVBTree::CreateRoot(Manager, RecordKeys, SystemSessionID));
    // Four hundred entries fill more than one page, so each tree gets a second level. A record key
    // adds i in its fifth byte; the cast wraps after 255, but the first four bytes already keep
    // every key distinct.
    for (int32_t i = 0; i < 400; ++i) {
      uint8_t Key[5] = {0, 0, 0, 0, 0}, Data[6] = {1, 2, 3, 4, 5, 6};
      EncodeI32(Key, i * 3);
      // The path is reused by both inserts, and the second insert takes it as the first left it.
      TVEVKeyPath Path;
      Pages.InsertEntry(Key, Data, Path);
      Key[4] = static_cast<uint8_t>(i);
      Records.InsertEntry(Key, Data, Path);
    }
    TVEVKeyPath First;
    Pages.GoFirst(First);
    // With two levels, level 1 of the path to the first entry is the leftmost leaf.
    PageLeaf = First.Levels[1].PageNo;
    Records.GoFirst(First);
    RecordLeaf = First.Levels[1].PageNo;
    Manager.Commit(SystemSessionID);
  }
  // Offsets given to DataPosition, such as 6, 12, 14 and 18 in the cases below, count from the end
  // of the page header.
  int64_t DataPosition(int32_t PageNo, int32_t Offset) const { return PagePosition(PageNo) + PageHeaderSize + Offset; }

  // Both stay -1 until BuildTrees has run.
  int32_t PageLeaf = -1;
  int32_t RecordLeaf = -1;
};

TEST_F(IndexTreeCheck, SoundTreesPassAndDamagedOnesAreReported) {
  BuildTrees();
  // The undamaged trees must check clean before any damage is measured against them.
  ASSERT_EQ(Describe(Check()), "");
  struct TCase {
    const char* Damage;
    std::function<void()> Apply;
    std::string Expected;
  };
  const std::vector<TCase> Cases = {
      {"page keys out of order", [&] { Patch(DataPosition(PageLeaf, 18), {0xFF, 0xFF, 0xFF, 0x7F}); },
       "Index integrity error. PageNo=" + std::to_string(PageLeaf) + " EntryNo="},
      {"broken leaf chain", [&] { Patch(DataPosition(RecordLeaf, 6), {0xFF, 0xFF, 0xFF, 0xFF}); },
       "Index integrity error. Invlaid leaf link. PageNo=" + std::to_string(RecordLeaf)},
      // Read as it stands, the count would take the walk far past the page buffer.
      {"leaf entry count beyond the page", [&] { Patch(DataPosition(RecordLeaf, 14), {0x60, 0xEA}); },
       "index tree: Corrupt page. PageNo: " + std::to_string(RecordLeaf) +
           ", type 'TableIndex Page', EntryCount = 60000"},
      {"leaf key size unlike its root's", [&] { Patch(DataPosition(PageLeaf, 12), {5, 0}); },
       "index tree: Corrupt page. PageNo: " + std::to_string(PageLeaf) + ", type 'TableIndex Page', KeySize = 5"},
      {"orphaned index page",
       [&] {
         TVEVDiskPageManager Manager;
         Open(Manager);
         TFiveByteKeyRef RecordKeys;
         int32_t Lost = TVEVBTree::CreateRoot(Manager, RecordKeys, SystemSessionID);
         Manager.Commit(SystemSessionID);
         // Lost is local to this lambda, so the expected text leaves out the page number.
         Patch(DataPosition(Lost, 0), {0});  // no longer a root: nothing reaches it
       },
       "is a 'TableIndex Page' that belongs to no index tree"},
  };
  // Each case rebuilds the database and both trees, so the leaf page numbers are set again before
  // Apply uses them.
  for (const TCase& C : Cases) {
    CreateDatabase();
    BuildTrees();
    C.Apply();
    std::string Found = Describe(Check());
    EXPECT_NE(Found.find(C.Expected), std::string::npos) << C.Damage << "\n" << Found;
  }
}

}  // namespace
}  // namespace vev
