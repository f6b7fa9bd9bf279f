// The disk page manager: create and open, bad files, header protocol, page I/O, versions, newer copies from other processes and encryption.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "disk/disk_test_support.h"
#include "engine/base/crc32.h"
#include "engine/index/btree.h"
#include "support/error_code.h"
#include "support/fault_file_system.h"

namespace vev {
namespace {

using test::ErrorCodeOf;
using test::ErrorMessageOf;

// Adds nothing to test::DiskFile; each test below builds a file with Create, opens it with Open
// and checks or edits its raw bytes with FileBytes, Patch and SetFileBytes between opens.
class DiskPageManager : public test::DiskFile {};

TEST_F(DiskPageManager, CreatedFileHasTheDefaultLayoutAndReopensClean) {
  Create();
  std::vector<uint8_t> Bytes = FileBytes();
  // The new file is 380 bytes: a 76-byte header, a 280-byte encryption header from 76 to 356, a
  // 20-byte lock area header up to 376 and a 4-byte lock area up to 380, where the page area
  // begins with no pages yet.
  ASSERT_EQ(Bytes.size(), 380u);
  EXPECT_EQ(std::string(Bytes.begin(), Bytes.begin() + 16), "KESTRELDATASTORE");
  // The values at 76 and 356 equal the lengths of the regions that start there, 280 and 20; the
  // i32 at 376 is the object ID counter, zero until the first GetNextObjectID.
  EXPECT_EQ(DecodeU16(Bytes.data() + 76), 280);
  EXPECT_EQ(DecodeU16(Bytes.data() + 356), 20);
  EXPECT_EQ(DecodeI32(Bytes.data() + 376), 0);

  TVEVDiskPageManager Manager;
  TOpenResult Result = Open(Manager);
  EXPECT_FALSE(Result.NeedRepair);
  EXPECT_FALSE(Result.ReadOnly);
  EXPECT_EQ(Manager.BaseOffset, 0);
  EXPECT_EQ(Manager.EncryptionHeaderOffset, 76);
  EXPECT_EQ(Manager.LockAreaHeaderOffset, 356);
  EXPECT_EQ(Manager.LockAreaOffset, 376);
  EXPECT_EQ(Manager.PageAreaOffset, 380);
  EXPECT_EQ(Manager.PageSize, 4096);
  // The data area is the page less a 40-byte page header: 4096 - 40 = 4056, and later tests find
  // page data at page offset 40.
  EXPECT_EQ(Manager.PageDataSize, 4056);
  EXPECT_EQ(Manager.Header.ExtentSize, 8);
  EXPECT_EQ(Manager.GetTotalPageCount(), 0);
  EXPECT_FALSE(Manager.IsEncrypted());
  // A manager that is already open refuses both a second Open and CreateDatabaseFile, each with
  // its own code.
  EXPECT_EQ(ErrorCodeOf([&] { Open(Manager); }), 10462);
  EXPECT_EQ(ErrorCodeOf([&] { Manager.CreateDatabaseFile(Name, {}, 8, 4096); }), 10461);
}

TEST_F(DiskPageManager, NeedRepairForAnInterruptedCommitOrAnOldFormat) {
  struct TCase {
    uint8_t FileState;
    double Version;
    bool NeedRepair;
  };
  // Each case writes the version double at header offset 18 and the file state byte at 42; state 1
  // needs repair at version 6.09, and with state 2 version 2.5 needs repair while 2.99 and 6.09 do
  // not.
  const TCase Cases[] = {{1, 6.09, true}, {2, 2.5, true}, {2, 6.09, false}, {2, 2.99, false}};
  for (const TCase& Case : Cases) {
    Create();
    std::vector<uint8_t> Version(8);
    EncodeDouble(Version.data(), Case.Version);
    Patch(18, Version);
    Patch(42, {Case.FileState});
    TVEVDiskPageManager Manager;
    EXPECT_EQ(Open(Manager).NeedRepair, Case.NeedRepair) << int(Case.FileState) << " " << Case.Version;
  }
}

// The database may follow other bytes; the signature scan finds it, also
// where it straddles the border of two scan windows.
TEST_F(DiskPageManager, FindsADatabaseAfterOtherBytesAndMovesEveryOffset) {
  // The arguments after the empty password are extent size 8 and page size 512, so page N starts
  // at BaseOffset + 380 + N * 512.
  Create({}, 8, 512);
  std::vector<uint8_t> Database = FileBytes();
  // The prefix is filled with the signature's own first byte, so the scan meets false starts
  // before the real signature; BaseOffset must then equal the prefix length and every region
  // offset move by it.
  for (int64_t Prefix : {int64_t{100}, int64_t{9982}, int64_t{9983}, int64_t{9984}, int64_t{9999}, int64_t{19970}}) {
    std::vector<uint8_t> Bytes(static_cast<size_t>(Prefix), 'K');
    Bytes.insert(Bytes.end(), Database.begin(), Database.end());
    SetFileBytes(Bytes);
    int32_t PageNo;
    {
      TVEVDiskPageManager Manager;
      Open(Manager);
      EXPECT_EQ(Manager.BaseOffset, Prefix);
      EXPECT_EQ(Manager.PageAreaOffset, Prefix + 380);
      // The inner block closes the manager after a committed page and one object ID have gone
      // through the moved offsets, before the raw bytes are read back.
      PageNo = AddCommittedPage(Manager, "moved");
      EXPECT_EQ(Manager.GetNextObjectID(), 1);
    }
    std::vector<uint8_t> After = FileBytes();
    // Page N lies at Prefix + 380 + N * 512; it starts with the four-byte page marker and its data
    // begins 40 bytes in.
    const uint8_t* Page = After.data() + Prefix + 380 + PageNo * 512;
    EXPECT_EQ(std::string(Page, Page + 4), "VEVP") << Prefix;
    EXPECT_EQ(std::string(Page + 40, Page + 45), "moved") << Prefix;
    // The object ID counter at 376 and the page count at 30, 6 after this commit, are both found
    // relative to the prefix, so header writes go through BaseOffset too.
    EXPECT_EQ(DecodeI32(After.data() + Prefix + 376), 1) << Prefix;
    EXPECT_EQ(DecodeI32(After.data() + Prefix + 30), 6) << Prefix;
  }
}

TEST_F(DiskPageManager, DamagedHeadersGiveAFormatError) {
  struct TCase {
    const char* What;
    int64_t Offset;
    std::vector<uint8_t> Bytes;
    int32_t Code;
  };
  // Each case damages one field of a fresh file: the signature at 0, page size at 26, extent size
  // at 28, page count at 30, last used page at 34, encryption header size at 76 and header size at
  // 16; every field check shares one code, the signature its own.
  const TCase Cases[] = {
      {"signature", 0, {'X'}, 10470},
      {"page size 0", 26, {0, 0}, 20237},
      {"page size 40", 26, {40, 0}, 20237},
      {"extent size 0", 28, {0, 0}, 20237},
      {"negative page count", 30, {0xFF, 0xFF, 0xFF, 0xFF}, 20237},
      {"last used page beyond the file", 34, {5, 0, 0, 0}, 20237},
      {"encryption header size", 76, {0x17, 0x01}, 20237},
      {"header size", 16, {0x4D, 0}, 20237},
  };
  for (const TCase& Case : Cases) {
    Create();
    Patch(Case.Offset, Case.Bytes);
    TVEVDiskPageManager Manager;
    EXPECT_EQ(ErrorCodeOf([&] { Open(Manager); }), Case.Code) << Case.What;
  }
  Create();
  // The message quotes all 16 signature bytes as found, here with only the first one changed.
  Patch(0, {'Q'});
  TVEVDiskPageManager Manager;
  EXPECT_EQ(ErrorMessageOf([&] { Open(Manager); }),
            "Invalid file format. Found signature: 'QESTRELDATASTORE', expected: 'KESTRELDATASTORE' - Native error: 10470");
  // An empty file has no signature at all and fails with the same code as a wrong one.
  SetFileBytes({});
  TVEVDiskPageManager EmptyFile;
  EXPECT_EQ(ErrorCodeOf([&] { Open(EmptyFile); }), 10470);
}

TEST_F(DiskPageManager, TruncatedPageAreaFailsTheRead) {
  Create({}, 8, 512);
  int32_t PageNo;
  {
    TVEVDiskPageManager Manager;
    Open(Manager);
    PageNo = AddCommittedPage(Manager, "cut");
    AddCommittedPage(Manager, "kept");
  }
  // The file now ends 100 bytes into the first page and the second page is gone; both a short page
  // and one far past the end fail the read with one code.
  ASSERT_EQ(truncate(Name.c_str(), 380 + PageNo * 512 + 100), 0);
  TVEVDiskPageManager Manager;
  Open(Manager);
  EXPECT_EQ(ErrorCodeOf([&] { PageText(Manager, PageNo, 3); }), 20299);
  EXPECT_EQ(ErrorCodeOf([&] { PageText(Manager, PageNo + 100, 3); }), 20299);
}

TEST_F(DiskPageManager, CommitRaisesTheChangeCounterAndLeavesTheFileConsistent) {
  Create();
  TVEVDiskPageManager Manager;
  Open(Manager);
  AddCommittedPage(Manager, "one");
  AddCommittedPage(Manager, "two");
  Manager.Commit(0);  // nothing to do: no header write
  std::vector<uint8_t> Bytes = FileBytes();
  // The commit counter at 38 is 2 after the two committed pages; the empty Commit(0) adds nothing,
  // and the state byte at 42 reads consistent.
  EXPECT_EQ(DecodeI32(Bytes.data() + 38), 2);
  EXPECT_EQ(Bytes[42], FileStateConsistent);
}

TEST_F(DiskPageManager, VersionsRunUpToTheWrapAndFreedPagesAreMarked) {
  Create({}, 8, 512);
  TVEVDiskPageManager Manager;
  Open(Manager);
  int32_t PageNo = AddCommittedPage(Manager, "v");
  // A page's version is the i32 at page offset 4, right after the marker.
  auto DiskVersion = [&] { return DecodeI32(FileBytes().data() + 380 + PageNo * 512 + 4); };
  struct TCase {
    int32_t Before, After;
  };
  // Commit writes the pinned version plus one, 5 to 6 and 2147483643 to 2147483644, but from
  // 2147483644, and also from INT32_MAX, the next version written is 0.
  for (TCase Case : {TCase{5, 6}, TCase{2147483643, 2147483644}, TCase{2147483644, 0}, TCase{2147483647, 0}}) {
    {
      TVEVPageGuard Page = Manager.PinPage(0, PageNo, true, AnyPageType);
      Page->SetPageVersion(Case.Before);
      Page->IsDirty = true;
    }
    Manager.Commit(0);
    EXPECT_EQ(DiskVersion(), Case.After) << Case.Before;
  }
  // A page removed and committed carries FreedPageVersion in that same field.
  Manager.RemovePage(0, PageNo);
  Manager.Commit(0);
  EXPECT_EQ(DiskVersion(), FreedPageVersion);
}

TEST_F(DiskPageManager, PagePartsAreBoundedByThePage) {
  Create({}, 8, 512);
  TVEVDiskPageManager Manager;
  Open(Manager);
  int32_t PageNo = AddCommittedPage(Manager, "abcdef");
  char Part[3] = {};
  // Offsets count from the page start, so with "abcdef" at 40 the three bytes from 42 are "cde".
  Manager.ReadPagePart(Part, PageNo, 3, 42);
  EXPECT_EQ(std::string(Part, 3), "cde");
  // Two bytes at 510 end exactly at 512 and pass; three end at 513, one past the page, and read
  // and write each refuse with their own code, as does a negative page number.
  Manager.WritePagePart("XY", PageNo, 2, 510);
  EXPECT_EQ(ErrorMessageOf([&] { Manager.ReadPagePart(Part, PageNo, 3, 510); }),
            "Error - invalid page offset = 513, page size = 512 - Native error: 10476");
  EXPECT_EQ(ErrorCodeOf([&] { Manager.WritePagePart(Part, PageNo, 3, 510); }), 10477);
  EXPECT_EQ(ErrorCodeOf([&] { Manager.GetPagePosition(-1); }), 10471);
}

TEST_F(DiskPageManager, NextObjectIDCountsInTheFile) {
  Create();
  TVEVDiskPageManager Manager;
  Open(Manager);
  // Each call returns the counter plus one and stores it at 376 at once.
  EXPECT_EQ(Manager.GetNextObjectID(), 1);
  EXPECT_EQ(Manager.GetNextObjectID(), 2);
  EXPECT_EQ(DecodeI32(FileBytes().data() + 376), 2);
  Manager.CloseDatabaseFile();
  // After CloseDatabaseFile the counter cannot be reached and the call fails.
  EXPECT_EQ(ErrorCodeOf([&] { Manager.GetNextObjectID(); }), 30399);
}

TEST_F(DiskPageManager, AReadOnlyFileOpensSingleUserAndIsNeverChanged) {
  Create();
  {
    TVEVDiskPageManager Manager;
    Open(Manager);
    Manager.GetNextObjectID();
  }
  ASSERT_EQ(chmod(Name.c_str(), 0444), 0);
  std::vector<uint8_t> Before = FileBytes();
  TVEVDiskPageManager Manager;
  // Multi-user is asked for, yet a file without write permission opens read-only, single-user and
  // with no repair needed.
  TOpenResult Result = Open(Manager, {}, true);
  EXPECT_TRUE(Result.ReadOnly);
  EXPECT_FALSE(Result.MultiUser);
  EXPECT_FALSE(Result.NeedRepair);
  // IDs still advance in read-only mode, above the stored 1 and at most 10000 past it, while the
  // file's bytes stay exactly as they were.
  int32_t Id = Manager.GetNextObjectID();
  EXPECT_GT(Id, 1);
  EXPECT_LE(Id, 1 + 10000);
  EXPECT_EQ(FileBytes(), Before);
}

TEST_F(DiskPageManager, CountedDatabaseLockIsReleasedByTheLastUnlock) {
  Create();
  TVEVDiskPageManager Holder, Other;
  Open(Holder, {}, true);
  Open(Other, {}, true);
  // The database lock is counted: after two locks and one unlock Holder still holds it, so Other
  // can neither lock nor read the page count; the table lock excludes the other connection in the
  // same way.
  ASSERT_TRUE(Holder.LockDatabase());
  ASSERT_TRUE(Holder.LockDatabase());
  Holder.UnlockDatabase();
  EXPECT_FALSE(Other.LockDatabase());
  EXPECT_EQ(ErrorCodeOf([&] { Other.GetTotalPageCount(); }), 20236);
  Holder.UnlockDatabase();
  EXPECT_TRUE(Other.LockDatabase());
  Other.UnlockDatabase();
  ASSERT_TRUE(Holder.LockTables());
  EXPECT_FALSE(Other.LockTables());
  Holder.UnlockTables();
  EXPECT_TRUE(Other.LockTables());
}

TEST_F(DiskPageManager, PageLockBytesAreSeenByOtherConnections) {
  Create({}, 8, 512);
  TVEVDiskPageManager A, B;
  Open(A, {}, true);
  Open(B, {}, true);
  int32_t PageNo = AddCommittedPage(A, "locks");
  ASSERT_TRUE(A.LockPageByte(PageNo, 50));
  EXPECT_TRUE(B.IsPageByteLocked(PageNo, 50));
  EXPECT_FALSE(B.IsPageByteLocked(PageNo, 51));
  // Eleven bytes from 40 cover 40 to 50 and so the locked byte; ten bytes end at 49 and miss it.
  EXPECT_TRUE(B.IsPageRegionLocked(PageNo, 40, 11));
  EXPECT_FALSE(B.IsPageRegionLocked(PageNo, 40, 10));
  // B cannot take a byte A holds until A unlocks it.
  EXPECT_FALSE(B.LockPageByte(PageNo, 50));
  EXPECT_TRUE(A.UnlockPageByte(PageNo, 50));
  EXPECT_TRUE(B.LockPageByte(PageNo, 50));
}

// Two connections in multi-user mode: a cached page is checked against the
// version on disk before it is trusted again.
TEST_F(DiskPageManager, MultiUserReaderSeesTheCommittedVersion) {
  Create({}, 8, 512);
  TVEVDiskPageManager Writer, Reader;
  Open(Writer, {}, true);
  Open(Reader, {}, true);
  int32_t PageNo = AddCommittedPage(Writer, "old");
  EXPECT_EQ(PageText(Reader, PageNo, 3), "old");
  {
    // The writer's change stays dirty in its own cache, so the reader keeps reading "old" until
    // the commit.
    TVEVPageGuard Page = Writer.PinPage(0, PageNo, true, AnyPageType);
    std::memcpy(Page->GetData(), "new", 3);
    Page->IsDirty = true;
  }
  EXPECT_EQ(PageText(Reader, PageNo, 3), "old");
  Writer.Commit(0);
  EXPECT_EQ(PageText(Reader, PageNo, 3), "new");
  // A page freed on disk keeps its cached content (its version says "freed").
  Writer.RemovePage(0, PageNo);
  Writer.Commit(0);
  EXPECT_EQ(PageText(Reader, PageNo, 3), "new");
}

// Another process commits a page that this process holds: one session pinned,
// another changed. The newer version is read as a new copy; the pin keeps its
// bytes, and the change made to the older bytes is never written.
TEST_F(DiskPageManager, ANewerVersionFromAnotherProcessSupersedesTheOlderCopies) {
  Create({}, 8, 512);
  TVEVDiskPageManager Writer, Reader;
  Open(Writer, {}, true);
  Open(Reader, {}, true);
  int32_t PageNo = AddCommittedPage(Writer, "old");
  {
    // Session 1 changes the reader's copy and does not commit; session 0 then keeps a pin on the
    // same page while the writer commits "new".
    TVEVPageGuard Page = Reader.PinPage(1, PageNo, true, AnyPageType);
    std::memcpy(Page->GetData(), "one", 3);
    Page->IsDirty = true;
  }
  TVEVPageGuard Held = Reader.PinPage(0, PageNo, true, AnyPageType);
  {
    TVEVPageGuard Page = Writer.PinPage(0, PageNo, true, AnyPageType);
    std::memcpy(Page->GetData(), "new", 3);
    Page->IsDirty = true;
  }
  Writer.Commit(0);
  // The reader now gets the committed bytes, while the pin taken earlier still shows "old".
  EXPECT_EQ(PageText(Reader, PageNo, 3), "new");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Held->GetData()), 3), "old");
  Held.Release();
  // The message of the failing commit names the page; Rollback then drops session 1's change.
  test::ExpectError(20091, "Page No: " + std::to_string(PageNo), [&] { Reader.Commit(1); });
  Reader.Rollback(1);
  TVEVDiskPageManager Fresh;
  // A fresh single-user open finds the file consistent and holding the writer's bytes.
  EXPECT_FALSE(Open(Fresh).NeedRepair);
  EXPECT_EQ(PageText(Fresh, PageNo, 3), "new");
}

// Record numbers walk the leaf chain; they need no database lock, which
// another connection may hold for a long commit.
TEST_F(DiskPageManager, IndexRecordNumbersWorkWhileAnotherConnectionHoldsTheDatabaseLock) {
  Create({}, 8, 512);
  TVEVDiskPageManager Manager, Holder;
  Open(Manager, {}, true);
  Open(Holder, {}, true);
  TVEVPageKeyRef KeyRef;
  // CreateRoot makes the root page whose number the tree takes; 400 four-byte keys on 512-byte
  // pages are enough to push the height above 1, which the assert checks.
  TVEVBTree Tree(Manager, KeyRef, 0, TVEVBTree::CreateRoot(Manager, KeyRef, 0));
  constexpr int32_t Entries = 400;
  for (int32_t Key = 0; Key < Entries; ++Key) {
    uint8_t KeyBytes[4], Data[2] = {0, 0};
    EncodeI32(KeyBytes, Key);
    TVEVKeyPath Path;
    Tree.InsertEntry(KeyBytes, Data, Path);
  }
  Manager.Commit(0);
  ASSERT_GT(Tree.Height(), 1);
  ASSERT_TRUE(Holder.LockDatabase());
  TVEVKeyPath Last;
  ASSERT_TRUE(Tree.GoLast(Last));
  // Entry numbers count from zero: the last of 400 entries has 399 before it, number 333 holds key
  // 333 and number 400 is out of range.
  EXPECT_EQ(Tree.EntriesBefore(Last), Entries - 1);
  TVEVKeyPath Path;
  ASSERT_TRUE(Tree.GoToEntryNumber(333, Path));
  uint8_t Key[4];
  Tree.ReadEntry(Path, Key, nullptr);
  EXPECT_EQ(DecodeI32(Key), 333);
  EXPECT_FALSE(Tree.GoToEntryNumber(Entries, Path));
  Holder.UnlockDatabase();
}

TEST_F(DiskPageManager, ClosingChecksForUncommittedPagesOnlyWhenAsked) {
  Create();
  TVEVDiskPageManager Manager;
  Open(Manager);
  TVEVPage* Page = Manager.AddNewPage(0, ptTableRecord);
  Manager.ReleasePage(Page);
  // A page added and released but never committed makes FreePages fail; after Rollback the same
  // call passes.
  EXPECT_EQ(ErrorCodeOf([&] { Manager.FreePages(); }), 20097);
  Manager.Rollback(0);
  Manager.FreePages();
  int32_t PageNo = AddCommittedPage(Manager, "first file");
  Manager.CloseDatabaseFile();
  // A closed manager refuses both GetPage and AddNewPage with one code.
  EXPECT_EQ(ErrorCodeOf([&] { Manager.GetPage(0, PageNo, true, AnyPageType); }), 30376);
  EXPECT_EQ(ErrorCodeOf([&] { Manager.AddNewPage(0, ptTableRecord); }), 30376);
  // The same manager on another file serves nothing cached from the first.
  std::string First = Name;
  Name = Folder.File("second.vev");
  Create();
  {
    TVEVDiskPageManager Writer;
    Open(Writer);
    // The second file's first data page gets the same number as the first file's, so a cache kept
    // across the close would give back "first file" here.
    ASSERT_EQ(AddCommittedPage(Writer, "second"), PageNo);
  }
  Open(Manager);
  EXPECT_EQ(PageText(Manager, PageNo, 6), "second");
  Name = First;
}

// Encryption.

class EncryptedDatabase : public test::DiskFile {
 protected:
  // The second member is the crypto algorithm: 0 here, 6 in one test, while 8 fails creation.
  TVEVPassword Password{"geheim", 0};
};

TEST_F(EncryptedDatabase, WrongPasswordFailsBeforeAnyPageIsRead) {
  Create(Password);
  {
    TVEVDiskPageManager Manager;
    Open(Manager, Password);
    AddCommittedPage(Manager, "secret");
  }
  // Counts reads that reach into the page area.
  class TPageReads : public TVEVFileSystem {
   public:
    int Count = 0;
    // Only reads at or past 380, the page area of a file with no prefix, are counted; header reads
    // pass through uncounted.
    int64_t PRead(int Fd, void* Buffer, int64_t Size, int64_t Position) override {
      if (Position >= 380) ++Count;
      return TVEVFileSystem::PRead(Fd, Buffer, Size, Position);
    }
  } Reads;
  {
    test::TFileSystemScope Scope(Reads);
    // One password differs from the right one only in case, the other is empty; both fail with the
    // same message.
    for (const char* Wrong : {"Geheim", ""}) {
      TVEVDiskPageManager Manager;
      EXPECT_EQ(ErrorMessageOf([&] { Open(Manager, {Wrong, 0}); }),
                "Cannot open database - incorrect password - Native error: 30445");
    }
  }
  // No byte of the page area was read, so the password is checked from the header regions alone.
  EXPECT_EQ(Reads.Count, 0);
}

TEST_F(EncryptedDatabase, PagesAreStoredEncipheredWithTheCRCOfThePlainData) {
  Password.CryptoAlgorithm = 6;
  Create(Password, 8, 512);
  int32_t PageNo;
  {
    TVEVDiskPageManager Manager;
    // The password given carries algorithm 0, yet the manager reports 6: the algorithm is taken
    // from the file.
    Open(Manager, {"geheim", 0});
    EXPECT_TRUE(Manager.IsEncrypted());
    EXPECT_EQ(Manager.Password().CryptoAlgorithm, 6);
    PageNo = AddCommittedPage(Manager, "plain text");
    EXPECT_EQ(PageText(Manager, PageNo, 10), "plain text");
  }
  std::vector<uint8_t> Bytes = FileBytes();
  const uint8_t* Page = Bytes.data() + 380 + PageNo * 512;
  // 472 = 512 - 40, the whole data area; the stored data must differ from these plain bytes, while
  // page offset 20 holds the algorithm and offset 14 the CRC32 of the plain, zero-padded data.
  std::vector<uint8_t> Plain(472, 0);
  std::memcpy(Plain.data(), "plain text", 10);
  EXPECT_NE(std::memcmp(Page + 40, Plain.data(), 472), 0);
  EXPECT_EQ(Page[20], 6);
  EXPECT_EQ(DecodeU32(Page + 14), CalcCRC32(0, Plain.data(), Plain.size()));
  // The free space map pages stay plain.
  EXPECT_EQ(Bytes[380 + 40], 0x07);

  TVEVDiskPageManager Manager;
  Open(Manager, Password);
  EXPECT_EQ(PageText(Manager, PageNo, 10), "plain text");
}

TEST_F(EncryptedDatabase, AlteredCipherTextFailsTheCRCUnlessTolerated) {
  Create(Password, 8, 512);
  int32_t PageNo;
  {
    TVEVDiskPageManager Manager;
    Open(Manager, Password);
    PageNo = AddCommittedPage(Manager, "data");
  }
  // Page offset 100 lies inside the data area, which starts at 40, so the deciphered data no
  // longer matches the stored CRC.
  Patch(380 + PageNo * 512 + 100, {0x55});
  TVEVDiskPageManager Manager;
  Open(Manager, Password);
  EXPECT_EQ(ErrorMessageOf([&] { PageText(Manager, PageNo, 4); }),
            "Decrypt page error. Check CRC failed. PageNo: " + std::to_string(PageNo) + " - Native error: 30446");
  Manager.ToleratePageErrors = true;
  // With ToleratePageErrors the failed check is passed over and the first four data bytes still
  // read as "data".
  EXPECT_EQ(PageText(Manager, PageNo, 4), "data");
}

// Pages of direct internal files are stored plain and marked so; the marker
// counts on those page types only.
TEST_F(EncryptedDatabase, PagesOfDirectFilesAreStoredPlainAndReadBack) {
  for (uint16_t Type : {ptActiveSessionList, ptTableLocks}) {
    Create(Password, 8, 512);
    int32_t PageNo;
    {
      TVEVDiskPageManager Manager;
      Open(Manager, Password);
      {
        TVEVPageGuard Page = Manager.PinNewPage(SystemSessionID, Type);
        // On these two page types Encryptable = false makes the writer store the data plain with
        // the StoredPlain byte set to 1; a reopened page comes back not encryptable and is
        // rewritten plain.
        Page->Encryptable = false;
        std::memcpy(Page->GetData(), "visible", 7);
        PageNo = Page->PageNo;
      }
      Manager.Commit(SystemSessionID);
    }
    const int64_t Data = 380 + PageNo * 512 + 40;
    std::vector<uint8_t> Bytes = FileBytes();
    EXPECT_EQ(std::string(Bytes.begin() + Data, Bytes.begin() + Data + 7), "visible") << Type;
    EXPECT_EQ(Bytes[380 + PageNo * 512 + PageHeaderOffset::StoredPlain], 1) << Type;
    TVEVDiskPageManager Manager;
    Open(Manager, Password);
    {
      TVEVPageGuard Page = Manager.PinPage(SystemSessionID, PageNo, true, Type);
      EXPECT_FALSE(Page->Encryptable);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(Page->GetData()), 7), "visible");
      Page->IsDirty = true;
    }
    Manager.Commit(SystemSessionID);
    Bytes = FileBytes();
    EXPECT_EQ(std::string(Bytes.begin() + Data, Bytes.begin() + Data + 7), "visible") << Type;
  }
}

// One flipped byte must not make an enciphered page read as cipher text: on
// every other page type the marker is ignored, the data deciphered and its
// CRC checked, so damage beside it still fails the check. Nor does the writer
// store such a page plain.
TEST_F(EncryptedDatabase, ThePlainMarkerOnAnyOtherPageTypeIsIgnored) {
  for (uint16_t Type : {ptFileSystemDirectory, ptTableList, ptTableMetaData, ptTableMostUpdated, ptTableRecord,
                        ptTableBlob, ptTableIndex}) {
    SCOPED_TRACE(Type);
    Create(Password, 8, 512);
    int32_t PageNo;
    {
      TVEVDiskPageManager Manager;
      Open(Manager, Password);
      {
        TVEVPageGuard Page = Manager.PinNewPage(0, Type);
        Page->Encryptable = false;
        std::memcpy(Page->GetData(), "secret", 6);
        PageNo = Page->PageNo;
      }
      Manager.Commit(0);
    }
    const int64_t Position = 380 + PageNo * 512;
    std::vector<uint8_t> Bytes = FileBytes();
    // Here Encryptable = false is overridden: the data is stored enciphered and the StoredPlain
    // byte stays 0.
    EXPECT_NE(std::string(Bytes.begin() + Position + 40, Bytes.begin() + Position + 46), "secret");
    EXPECT_EQ(Bytes[Position + PageHeaderOffset::StoredPlain], 0);
    // Setting the marker by hand changes nothing: the page is still deciphered and reads "secret".
    Patch(Position + PageHeaderOffset::StoredPlain, {1});
    {
      TVEVDiskPageManager Manager;
      Open(Manager, Password);
      EXPECT_EQ(PageText(Manager, PageNo, 6), "secret");
    }
    // Flipping one bit at page offset 300, inside the data, makes the deciphered data fail its CRC
    // although the marker claims a plain page.
    Patch(Position + 300, {static_cast<uint8_t>(Bytes[Position + 300] ^ 0x40)});
    TVEVDiskPageManager Manager;
    Open(Manager, Password);
    test::ExpectError(30446, "Decrypt page error. Check CRC failed. PageNo: " + std::to_string(PageNo),
                      [&] { PageText(Manager, PageNo, 6); });
  }
}

TEST_F(EncryptedDatabase, AnUnknownCipherCreatesNoFile) {
  TVEVDiskPageManager Manager;
  // Algorithm 8 is refused with 30447 and stat then fails, so creation leaves no file behind.
  EXPECT_EQ(ErrorCodeOf([&] { Manager.CreateDatabaseFile(Name, {"x", 8}, 8, 4096); }), 30447);
  struct stat Info {};
  EXPECT_NE(stat(Name.c_str(), &Info), 0);
}

}  // namespace
}  // namespace vev
