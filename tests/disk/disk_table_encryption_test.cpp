// Disk tables in encrypted databases: every table operation, deleting and reopening, under each of the eight ciphers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "disk/disk_table_test_support.h"

namespace vev::test {
namespace {

// Runs the whole table lifecycle once per cipher in a fresh encrypted file: changes to two tables,
// a reattach with the password set again, a check of the contents, a rename of one table and
// deletion of the other, then one more reattach and a consistency check under the same password.
// The file is removed at the start of each pass, so no cipher meets the previous pass's database.
class EncryptedTables : public DiskTableFile {};

TEST_F(EncryptedTables, EveryCipherKeepsTablesThroughChangesReopenAndDelete) {
  for (int Cipher = 0; Cipher < CryptoAlgorithmCount; ++Cipher) {
    SCOPED_TRACE(CryptoAlgorithmName(static_cast<uint8_t>(Cipher)));
    // The password text changes with the cipher index as well as the algorithm.
    const TVEVPassword Password{"Geheim wachtwoord " + std::to_string(Cipher), static_cast<uint8_t>(Cipher)};
    std::remove(Name.c_str());
    MakeDatabase(Password);
    ASSERT_TRUE(Db->IsEncrypted());
    CreateMembers();
    CreateMembers("ARCHIEF");
    const std::string Large = NoteText(12000, Cipher), Small = NoteText(400, Cipher + 10);
    {
      TTestCursor Cursor(Members, &Session);
      Cursor.Exclusive = true;
      TVEVDiskTableData& Data = Open(Cursor);
      Insert(Cursor, "Jansen", Large);
      Insert(Cursor, "Visser", Small);
      Insert(Cursor, "Mulder");
      // IDs are issued in insert order: Jansen 1, Visser 2, Mulder 3; after the update and the
      // deletion only IDs 1 and 3 are left, which the reopened table must return.
      GoTo(Cursor, "Mulder");
      Fill(Data, Cursor, "Mulder-de Boer", Small);
      EXPECT_TRUE(Data.UpdateRecord(&Cursor));
      GoTo(Cursor, "Visser");
      EXPECT_TRUE(Data.DeleteRecord(&Cursor));
      Data.RemoveCursor(&Cursor);
      TTestCursor Archive("ARCHIEF", &Session);
      Archive.Exclusive = true;
      TVEVDiskTableData& Archived = Open(Archive);
      Insert(Archive, "oud lid", Large);
      Archived.EmptyTable(&Session);
      Archived.RemoveCursor(&Archive);
    }
    Db->DetachHandle(&Session);
    // The password is assigned again before attaching, so the reopened file is read with this
    // pass's password.
    Db->Password = Password;
    Db->AttachHandle(&Session);
    {
      TTestCursor Cursor(Members, &Session);
      TVEVDiskTableData& Data = Open(Cursor);
      // By name, Jansen comes before Mulder-de Boer.
      EXPECT_EQ(ReadAll(Cursor, IndexId(Data, "BY_NAME")),
                (std::vector<TMember>{{1, "Jansen", Large}, {3, "Mulder-de Boer", Small}}));
      Data.RemoveCursor(&Cursor);
      Data.RenameTable("LEDEN", &Session);
      TTestCursor Archive("ARCHIEF", &Session);
      TVEVDiskTableData& Archived = Open(Archive);
      EXPECT_TRUE(ReadAll(Archive).empty());
      Archived.RemoveCursor(&Archive);
      // Deletion follows the removal of the table's last cursor.
      Archived.DeleteTable(&Session, false);
    }
    Db->DetachHandle(&Session);
    // Attaching again shows that the rename and the deletion reached the file.
    Db->AttachHandle(&Session);
    std::vector<std::string> Names;
    Db->GetTableNames(Names);
    EXPECT_EQ(Names, std::vector<std::string>{"LEDEN"});
    TTestCursor Cursor("LEDEN", &Session);
    TVEVDiskTableData& Data = Open(Cursor);
    EXPECT_EQ(ReadAll(Cursor).size(), 2u);
    Data.RemoveCursor(&Cursor);
    Db->DetachHandle(&Session);
    // The check is given the password because the file is encrypted; an empty violation text means
    // none were found.
    EXPECT_EQ(ViolationsOf(Check(Password)), "");
  }
}

}  // namespace
}  // namespace vev::test
