// The database check of tables: a busy table checks clean, and each kind of damage to a table is found with its table and page.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "disk/disk_table_test_support.h"
#include "engine/index/btree_record_index.h"
#include "engine/disk/blob_value.h"

namespace vev::test {
namespace {

// Builds a fresh MEMBERS database for each case, lets a test damage it either through the engine
// (Damage) or by patching raw file bytes (FlipByte, Patch at DataPosition), and leaves it closed
// for Check.
class TableCheck : public DiskTableFile {
 protected:
  // MEMBERS with a few members, one of them with a note of several pages.
  void MakeMembers(const TVEVPassword& Password = {}) {
    // Removes the previous file so that each call, including each case of the loop below, starts
    // from an empty database.
    std::remove(Name.c_str());
    // The 1024 passed here matches the per-page stride DataPosition multiplies by, so the two must
    // change together.
    MakeDatabase(Password, false, 1024);
    CreateMembers();
    TTestCursor Cursor(Members, &Session);
    TVEVDiskTableData& Data = Open(Cursor);
    // Jansen's 20000-character note is the one that spans several pages; Visser's 100 characters
    // stay small, and Mulder has no note.
    Insert(Cursor, "Jansen", NoteText(20000, 1));
    Insert(Cursor, "Visser", NoteText(100, 2));
    Insert(Cursor, "Mulder");
    // The cursor is removed and the handle detached so the file is closed before Damage or Check
    // reopens it.
    Data.RemoveCursor(&Cursor);
    Db->DetachHandle(&Session);
  }

  // Runs Change on the open MEMBERS table, commits what it changed and closes the database.
  void Damage(const std::function<void(TVEVDiskTableData&, TTestCursor&)>& Change) {
    Db->AttachHandle(&Session);
    {
      TTestCursor Cursor(Members, &Session);
      TVEVDiskTableData& Data = Open(Cursor);
      Change(Data, Cursor);
      // Commits the session's changed pages so the damage reaches the file that Check later reads;
      // without it the change would be lost on detach.
      Data.DiskPages.Commit(Session.SessionID);
      Data.RemoveCursor(&Cursor);
    }
    Db->DetachHandle(&Session);
  }

  // Flips one byte of the closed file by rewriting it XOR 0x5A; the mask is nonzero, so the byte
  // always changes.
  void FlipByte(int64_t Position) {
    const std::vector<uint8_t> Bytes = FileBytes();
    Patch(Position, {static_cast<uint8_t>(Bytes[static_cast<size_t>(Position)] ^ 0x5A)});
  }

  // The record's reference in the NOTE field, as the cursor's buffer holds it.
  static TVEVBlobReference NoteOf(TVEVDiskTableData& Data, TTestCursor& Cursor) {
    // CurrentRecord plus the NOTE field's memory offset points at the BLOB reference held in the
    // record buffer.
    return ReadBlobReference(Cursor.CurrentRecord + Data.FieldManager->FieldDefs.Item(NoteField).MemoryOffset);
  }

  // File offset of byte Offset in the data of page PageNo; for example page 2, offset 30 gives 380
  // + 2048 + 40 + 30 = 2498.
  int64_t DataPosition(int32_t PageNo, int32_t Offset) const { return 380 + int64_t{PageNo} * 1024 + 40 + Offset; }
};

// Many record pages, index and page-index trees of several levels, small
// and large BLOBs, and the pages that deletes and updates gave back.
TEST_F(TableCheck, ABusyTableChecksClean) {
  // Each busy table is built and checked twice, unencrypted and with a password, and Check gets
  // the same password.
  for (const TVEVPassword& Password : {TVEVPassword{}, TVEVPassword{"geheim", 4}}) {
    MakeMembers(Password);
    Db->AttachHandle(&Session);
    TTestCursor Cursor(Members, &Session);
    TVEVDiskTableData& Data = Open(Cursor);
    for (int I = 0; I < 300; ++I)
      Insert(Cursor, "lid " + std::to_string(I), I % 7 == 0 ? NoteText(3000 + I, I) : NoteText(I % 50, I));
    // Deletes lid 0, 3, …, 297: 100 of the 300, whose pages the engine gives back; lid 10 survives
    // because 10 % 3 is 1.
    for (int I = 0; I < 300; I += 3) {
      GoTo(Cursor, "lid " + std::to_string(I));
      ASSERT_TRUE(Data.DeleteRecord(&Cursor));
    }
    GoTo(Cursor, "lid 10");
    // The update both renames the member and replaces its note with a 9000-character one.
    Fill(Data, Cursor, "lid 10 verhuisd", NoteText(9000, 99));
    ASSERT_TRUE(Data.UpdateRecord(&Cursor));
    Data.RemoveCursor(&Cursor);
    Db->DetachHandle(&Session);
    const TVEVDatabaseReport Report = Check(Password);
    EXPECT_EQ(ViolationsOf(Report), "") << Password.Password;
    EXPECT_GT(Report.PageTypeCounts[ptTableRecord], 10);
    EXPECT_GT(Report.PageTypeCounts[ptTableIndex], 10);
  }
}

TEST_F(TableCheck, EachDamageIsFoundWithItsTableAndPage) {
  struct TCase {
    const char* Damage;
    bool Encrypted;
    std::function<void()> Apply;
  };
  // Set by Apply, which learns the pages.
  std::string Expected;
  // Visser's key in BY_NAME starts with First instead of 'V'; the root is the
  // only leaf, and Visser's entry its third (marker, 31 characters, record ID).
  auto RenameVisserInIndex = [&](char First, std::string Finding) {
    // First and Finding are copied because the outer lambda's parameters end when it returns;
    // Expected, Damage and Patch are reached by reference.
    return [&, First, Finding] {
      int32_t Root = -1;
      Damage([&](TVEVDiskTableData& Data, TTestCursor&) {
        Root = Data.BTreeIndexes().IndexDefs.FindByName("BY_NAME")->RootPageNo;
      });
      // Patches byte 18 + 76 + 1 = 95 of the root's data, the first key character of the third
      // entry; 'Z' keeps the order Jansen, Mulder, Zisser but breaks the key, 'A' puts it before
      // Jansen and breaks the order.
      Patch(DataPosition(Root, 18 + 2 * 38 + 1), {static_cast<uint8_t>(First)});
      Expected = "page " + std::to_string(Root) + ": table 'MEMBERS': " + Finding;
    };
  };
  const TVEVPassword Password{"geheim", 6};
  const std::vector<TCase> Cases = {
      {"a flipped record byte in an encrypted file", true,
       [&] {
         Damage([&](TVEVDiskTableData& Data, TTestCursor& Cursor) {
           GoTo(Cursor, "Mulder");
           Expected = "page " + std::to_string(Cursor.CurrentBookmark.PageNo) +
                      ": table 'MEMBERS': the record page cannot be read: Decrypt page error. Check CRC failed";
         });
         // Reads back the page number written after "page " in Expected, then flips byte 30 of
         // that page's data, after Damage has closed the file.
         FlipByte(DataPosition(std::stoi(Expected.substr(5)), 30));
       }},
      {"a dropped index entry", false,
       [&] {
         Damage([&](TVEVDiskTableData& Data, TTestCursor& Cursor) {
           GoTo(Cursor, "Visser");
           // Deletes Visser's entry straight from the BY_NAME tree, so the record stays while the
           // index loses it.
           auto& Index = static_cast<TVEVBTreeRecordIndex&>(Data.BTreeIndexes().GetIndex(IndexId(Data, "BY_NAME")));
           std::vector<uint8_t> Key(Index.KeyRef->KeySize()), RecordID(RecordIDSize);
           Index.KeyRef->BuildStoredKey(Cursor.CurrentRecord, Key.data());
           EncodeRecordID(RecordID.data(), Cursor.CurrentBookmark);
           TVEVKeyPath Path;
           ASSERT_TRUE(Index.Tree(&Session, 1).DeleteEntry(Key.data(), RecordID.data(), Path));
           Expected = FormatText("page %d: table 'MEMBERS': index 'BY_NAME': record (page %d, slot %d) has no entry",
                                 {Cursor.CurrentBookmark.PageNo, Cursor.CurrentBookmark.PageNo,
                                  static_cast<int32_t>(Cursor.CurrentBookmark.SlotNo)});
         });
       }},
      {"an index entry that carries another key", false,
       RenameVisserInIndex('Z', "index 'BY_NAME': the entry of record (page 15, slot 1) does not carry the record's key")},
      {"index entries out of order", false,
       RenameVisserInIndex('A', "the index 'BY_NAME' is damaged: Index integrity error. PageNo=")},
      {"a lost BLOB block", false,
       [&] {
         int32_t FirstPage = -1;
         Damage([&](TVEVDiskTableData& Data, TTestCursor& Cursor) {
           GoTo(Cursor, "Jansen");
           FirstPage = NoteOf(Data, Cursor).PageNo;
           Expected = FormatText("page %d: table 'MEMBERS': the value of field 'NOTE' of record (page %d, slot 0) "
                                 "cannot be read: the blocks hold",
                                 {FirstPage, Cursor.CurrentBookmark.PageNo});
         });
         // The value header's BlockCount (offset 2) loses its last block.
         std::vector<uint8_t> Bytes = FileBytes();
         // Lowers the stored BlockCount by one, so the value's blocks no longer match its header.
         const int32_t Blocks = DecodeI32(Bytes.data() + DataPosition(FirstPage, 2));
         Patch(DataPosition(FirstPage, 2), I32Bytes(Blocks - 1));
       }},
      {"a record page missing from the record page index", false,
       [&] {
         Damage([&](TVEVDiskTableData& Data, TTestCursor& Cursor) {
           GoTo(Cursor, "Mulder");
           Data.Records().PageIndex().RemovePage(Session.SessionID, Cursor.CurrentBookmark.PageNo);
           Expected = "page " + std::to_string(Cursor.CurrentBookmark.PageNo) +
                      ": table 'MEMBERS': a record page of the table that its record page index does not list";
         });
       }},
      {"a wrong RecordCount", false,
       [&] {
         Damage([&](TVEVDiskTableData& Data, TTestCursor&) {
           // Three members exist, so writing RecordCount 4 to the counters makes them disagree
           // with the record pages.
           Data.Records().RecordCount = 4;
           Data.WriteCounters(Session.SessionID);
           Expected = FormatText("page %d: table 'MEMBERS': its record pages hold 3 records, its counters give "
                                 "RecordCount 4",
                                 {Data.CountersFile->StartPageNo()});
         });
       }},
      {"a BLOB page that no value uses", false,
       [&] {
         Damage([&](TVEVDiskTableData& Data, TTestCursor&) {
           // Allocates a BLOB page that no record's value references.
           TVEVPageGuard Lost = Data.DiskPages.PinNewPage(Session.SessionID, ptTableBlob);
           Expected = "page " + std::to_string(Lost->PageNo) +
                      ": is a 'TableBlob Page' that no BLOB value of a table uses";
         });
       }},
      {"a record page marked free", false,
       [&] {
         int32_t PageNo = -1;
         Damage([&](TVEVDiskTableData&, TTestCursor& Cursor) {
           GoTo(Cursor, "Mulder");
           PageNo = Cursor.CurrentBookmark.PageNo;
         });
         // Page 0 is the free space map: bit PageNo of its data.
         const int64_t Byte = DataPosition(0, PageNo / 8);
         // Clears bit PageNo % 8 of byte PageNo / 8; for page 13 that is bit 5 of byte 1.
         Patch(Byte, {static_cast<uint8_t>(FileBytes()[static_cast<size_t>(Byte)] & ~(1u << (PageNo % 8)))});
         Expected = "page " + std::to_string(PageNo) + ": belongs to the table 'MEMBERS' record pages but is marked free";
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Damage);
    const TVEVPassword Used = Case.Encrypted ? Password : TVEVPassword{};
    MakeMembers(Used);
    // The new file must check clean first, so any violation found afterwards comes from the case's
    // damage.
    ASSERT_EQ(ViolationsOf(Check(Used)), "");
    Case.Apply();
    // Apply must leave the database closed, so Check reads the damaged file from disk.
    ASSERT_FALSE(Db->IsOpen());
    const std::string Found = ViolationsOf(Check(Used));
    // Matches Expected as a substring, since the checker may report further violations that follow
    // from the same damage.
    EXPECT_NE(Found.find(Expected), std::string::npos) << "expected: " << Expected << "\nfound:\n" << Found;
  }
}

}  // namespace
}  // namespace vev::test
