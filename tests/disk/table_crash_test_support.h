// Shared fixture of the table crash and fault tests: keyed members, what a reopened file holds, and the repair by copying.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "disk/disk_table_test_support.h"

namespace vev::test {

class TableCrashFile : public DiskTableFile {
 protected:
  // What reopening the file found.
  struct TSurvey {
    bool NeedRepair = false;
    // The checker's violations, one per line; empty for a sound file (not
    // run on a file that needs repair).
    std::string Violations;
    // The members by name, read in natural order (through the repaired
    // record page index when the file needs repair).
    std::map<std::string, std::string> Notes;
    // The table's record count after opening, less the damaged records.
    int64_t RecordCount = 0;
    // Records of a file that needs repair that do not read back as a member:
    // the one whose commit was cut off, with BLOB pages never written, or on
    // a page the kill tore (a page straddles two pages of the operating
    // system's cache, and a killed write may have put only the first).
    int Damaged = 0;
  };

  // Member Key: its name, and a note for every fourth key: a short one that
  // shares a BLOB page, or one that hardly compresses and takes pages of its own.
  static std::string KeyName(int Key) { return "lid " + std::to_string(100000 + Key); }
  static std::string KeyNote(int Key) {
    if (Key % 4 != 0) return "";
    if (Key % 8 != 0) return NoteText(200, static_cast<uint32_t>(Key));
    std::mt19937 Random(static_cast<uint32_t>(Key));
    std::string Letters(9000, ' ');
    for (char& Letter : Letters) Letter = static_cast<char>('a' + Random() % 26);
    return Letters;
  }

  // A new database with an empty MEMBERS, left detached.
  void MakeMembersFile() {
    std::remove(Name.c_str());
    MakeDatabase();
    CreateMembers();
    Db->DetachHandle(&Session);
  }

  // Inserts the members of Keys in their own commits; the database is detached before and after.
  void InsertKeys(const std::vector<int>& Keys) {
    Db->AttachHandle(&Session);
    TTestCursor Cursor(Members, &Session);
    TVEVDiskTableData& Data = Open(Cursor);
    for (int Key : Keys) Insert(Cursor, KeyName(Key), KeyNote(Key));
    Data.RemoveCursor(&Cursor);
    Db->DetachHandle(&Session);
  }

  // Opens the detached file as the next user would: the checker's verdict
  // when it opens without NeedRepair, else the table opened for repair.
  // Leaves the database detached.
  TSurvey Survey() {
    TSurvey Found;
    {
      TVEVDiskPageManager Manager;
      Found.NeedRepair = DiskFile::Open(Manager, {}, false, true).NeedRepair;
    }
    if (!Found.NeedRepair) Found.Violations = ViolationsOf(Check());
    Db->AttachHandle(&Session);
    EXPECT_EQ(Session.NeedRepair, Found.NeedRepair);
    TTestCursor Cursor(Members, &Session);
    TVEVDiskTableData& Data = Table(Cursor);
    Data.NeedsRepair = Found.NeedRepair;
    Open(Cursor);
    Cursor.CurrentIndexId = -1;
    Cursor.AtBOF = true;
    Cursor.AtEOF = false;
    while (Data.GetRecord(&Cursor, grmNext) == grOk) {
      TMember Member;
      std::string Damage;
      try {
        Member = Current(Data, Cursor);
        if (KeyOf(Member.Name) < 0)
          Damage = "a record named '" + Member.Name + "'";
        else if (Found.NeedRepair && Member.Note != KeyNote(KeyOf(Member.Name)))
          Damage = Member.Name + " with another note";
      } catch (const EVEVException& E) {
        Data.ReleaseRecord(Cursor.CurrentRecord);
        Damage = E.what();
      }
      if (!Damage.empty()) {
        // The repair copies the records it can read back whole (an
        // acknowledged one left out is reported missing).
        EXPECT_TRUE(Found.NeedRepair) << Damage;
        ++Found.Damaged;
        continue;
      }
      EXPECT_TRUE(Found.Notes.emplace(Member.Name, Member.Note).second) << Member.Name << " twice";
    }
    Found.RecordCount = Data.GetRecordCount(&Cursor) - Found.Damaged;
    if (!Found.NeedRepair) {
      // The name index holds the same members.
      std::vector<TMember> ByName = ReadAll(Cursor, IndexId(Data, "BY_NAME"));
      EXPECT_EQ(ByName.size(), Found.Notes.size());
      for (const TMember& Member : ByName) EXPECT_EQ(Found.Notes.count(Member.Name), 1u) << Member.Name;
    }
    Data.RemoveCursor(&Cursor);
    Db->DetachHandle(&Session);
    return Found;
  }

  // The key of a member's name; -1 for a name KeyName does not make.
  static int KeyOf(const std::string& MemberName) {
    auto IsDigit = [](char C) { return C >= '0' && C <= '9'; };
    const bool Digits = MemberName.size() == 10 && std::all_of(MemberName.begin() + 4, MemberName.end(), IsDigit);
    if (!Digits || MemberName.compare(0, 4, "lid ") != 0 || MemberName[4] == '0') return -1;
    return std::stoi(MemberName.substr(4)) - 100000;
  }

  // What is wrong with Found, one line per problem: a key of Expected
  // missing, a member with another note than its key's, more than MaxExtra
  // members beyond Expected, a record count that differs. Empty when sound.
  static std::string Problems(const TSurvey& Found, const std::vector<int>& Expected, size_t MaxExtra) {
    std::string Problems;
    for (int Key : Expected)
      if (!Found.Notes.contains(KeyName(Key))) Problems += KeyName(Key) + " is missing\n";
    for (const auto& [MemberName, Note] : Found.Notes)
      if (Note != KeyNote(KeyOf(MemberName))) Problems += MemberName + " has another note\n";
    if (Found.Notes.size() + Found.Damaged > Expected.size() + MaxExtra)
      Problems += std::to_string(Found.Notes.size() + Found.Damaged - Expected.size()) +
                  " members more than expected\n";
    if (Found.RecordCount != static_cast<int64_t>(Found.Notes.size()))
      Problems += "record count " + std::to_string(Found.RecordCount) + " for " +
                  std::to_string(Found.Notes.size()) + " members\n";
    return Problems;
  }

  // The repair of a file that needs it: the members its repaired table gives
  // back whole are copied into a new file, which takes the old one's place.
  // Returns the keys now stored.
  std::vector<int> RepairByCopy(const TSurvey& Found) {
    std::vector<int> Keys;
    for (const auto& [MemberName, Note] : Found.Notes) Keys.push_back(KeyOf(MemberName));
    MakeMembersFile();
    InsertKeys(Keys);
    return Keys;
  }
};

}  // namespace vev::test
