// Repair by copy: a file left by an unfinished commit or of an old format is copied into a new file that takes its place.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "components/component_test_support.h"
#include "engine/components/database_repair.h"
#include "engine/components/vev_database.h"
#include "support/error_code.h"
#include "support/file_bytes.h"

namespace vev::test {
namespace {

// Byte offsets in the file header: the format version as an 8-byte double, and the state byte that
// an unfinished commit leaves at 1.
constexpr size_t FormatVersionOffset = 18;
constexpr size_t FileStateOffset = 42;

// The header as a commit that did not finish leaves it.
void MarkUnfinishedCommit(const std::string& FileName) {
  // The whole file is read and written back; at raises if the file is shorter than the offset.
  std::vector<uint8_t> Bytes = ReadBytes(FileName);
  Bytes.at(FileStateOffset) = 1;
  WriteBytes(FileName, Bytes);
}

// The header of an edition older than the page-index format.
void MarkOldFormat(const std::string& FileName) {
  std::vector<uint8_t> Bytes = ReadBytes(FileName);
  // 2.5 is stored byte by byte from its bit pattern, lowest byte first, whatever the machine's
  // byte order.
  const double Old = 2.5;
  uint64_t Bits = 0;
  std::memcpy(&Bits, &Old, sizeof Bits);
  for (size_t I = 0; I < 8; ++I) Bytes.at(FormatVersionOffset + I) = static_cast<uint8_t>(Bits >> (8 * I));
  WriteBytes(FileName, Bytes);
}

// A plain session open reports NeedRepair without repairing anything, so it shows how the file was
// left.
bool FileNeedsRepair(const std::string& FileName) {
  TVEVLocalSession Session;
  Session.DatabaseFileName = FileName;
  Session.SetOpen(true);
  return Session.NeedRepair;
}

std::vector<int32_t> IdsUpTo(int32_t Count) {
  std::vector<int32_t> Ids(static_cast<size_t>(Count));
  std::iota(Ids.begin(), Ids.end(), 1);
  return Ids;
}

TEST(DatabaseRepair, AFileThatNeedsRepairIsCopiedWhenTheAnswerIsYes) {
  struct TCase {
    const char* Name;
    bool OldFormat;
    int HandlerAnswer;  // -1: no OnNeedRepair handler
    bool UserAnswer;
    bool Repaired;
    const char* Asked;  // what the user interaction was asked, if anything
  };
  // A handler's answer decides without asking the user; without a handler the user's RepairAnswer
  // decides; an old format is converted even when the handler says no, and the user only gets the
  // information text.
  const TCase Cases[] = {
      {"OnNeedRepair says yes", false, 1, false, true, nullptr},
      {"OnNeedRepair says no", false, 0, true, false, nullptr},
      {"the user says yes", false, -1, true, true, NeedRepairQuestion},
      {"the user says no", false, -1, false, false, NeedRepairQuestion},
      {"an old format is converted", true, 0, false, true, OldFormatInformation},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // 40 members are stored, so the copy moves real rows; IDs 1 to 40 must remain readable whether
    // repaired or not.
    TMembersFile File(40);
    if (Case.OldFormat)
      MarkOldFormat(File.FileName);
    else
      MarkUnfinishedCommit(File.FileName);
    TScriptedInteraction User;
    User.RepairAnswer = Case.UserAnswer;
    TVEVDatabase Database;
    Database.SetDatabaseName("Members");
    Database.SetDatabaseFileName(File.FileName);
    std::vector<std::string> Events;
    if (Case.HandlerAnswer >= 0) {
      // The handler gets DoRepair as false, so leaving it untouched means no.
      Database.OnNeedRepair = [&](TComponent* Sender, bool& DoRepair) {
        EXPECT_FALSE(DoRepair);
        DoRepair = Case.HandlerAnswer == 1;
        Events.push_back("asked");
      };
    }
    Database.BeforeRepair = [&](TComponent*) { Events.push_back("before"); };
    Database.AfterRepair = [&](TComponent*) { Events.push_back("after"); };
    std::vector<int32_t> Progress;
    Database.OnRepairProgress = [&](TComponent*, int32_t Percent, bool& Continue) {
      EXPECT_TRUE(Continue);
      Progress.push_back(Percent);
    };
    Database.SetConnected(true);
    ASSERT_TRUE(Database.Connected());
    // After a repair the session runs on the new file and needs no repair; a refused repair opens
    // the file as it is, with NeedRepair still set.
    EXPECT_EQ(Database.EngineSession()->NeedRepair, !Case.Repaired);
    Database.SetConnected(false);

    std::vector<std::string> UserSaw;
    if (Case.Asked) UserSaw.push_back(Case.Asked);
    if (Case.Repaired) {
      UserSaw.insert(UserSaw.end(), {"wait: Repairing Database...", "hide"});
      // Progress reaches both the component's handler and the user interaction, which gets one
      // more report of 0.
      EXPECT_EQ(Progress, (std::vector<int32_t>{0, 100, 100}));
      EXPECT_EQ(User.Progress, (std::vector<int32_t>{0, 0, 100, 100}));
      EXPECT_EQ(Events.back(), "after");
    } else {
      EXPECT_TRUE(Progress.empty());
    }
    EXPECT_EQ(User.Asked, UserSaw);
    EXPECT_EQ(FileNeedsRepair(File.FileName), !Case.Repaired);
    EXPECT_EQ(File.MemberIds(), IdsUpTo(40));
    // No file with ".tmp" appended to the name may remain, whether the repair ran or not.
    EXPECT_FALSE(std::filesystem::exists(File.FileName + ".tmp"));
  }
}

TEST(DatabaseRepair, SilentModeOpensTheFileAsItIs) {
  TMembersFile File(5);
  MarkUnfinishedCommit(File.FileName);
  TScriptedInteraction User;
  User.RepairAnswer = true;
  TVEVDatabase Database;
  Database.SetDatabaseName("Members");
  Database.SetDatabaseFileName(File.FileName);
  // Silent mode skips the question and the repair even though RepairAnswer is true, so nothing is
  // asked.
  Database.SetSilentMode(true);
  Database.SetConnected(true);
  EXPECT_TRUE(Database.EngineSession()->NeedRepair);
  EXPECT_TRUE(User.Asked.empty());
}

TEST(DatabaseRepair, AStoppedCopyIsAFailureAndAnOpenDatabaseIsRefused) {
  TMembersFile File(5);
  TVEVDatabase Database;
  Database.SetName("Database1");
  Database.SetDatabaseName("Members");
  Database.SetDatabaseFileName(File.FileName);
  Database.SetSilentMode(true);
  // The copy goes on only while below 100 percent, so it stops at the last report; RepairByCopy
  // returns false with the message and leaves the database closed, not exclusive and still silent.
  Database.OnRepairProgress = [](TComponent*, int32_t Percent, bool& Continue) { Continue = Percent < 100; };
  std::string Message;
  const std::string Target = File.Folder.File("copy.vev");
  EXPECT_FALSE(Database.RepairByCopy(Target, Message, true));
  EXPECT_EQ(Message, "The copy was stopped before every table was copied.\n");
  EXPECT_FALSE(Database.Connected());
  EXPECT_FALSE(Database.Exclusive());
  EXPECT_TRUE(Database.SilentMode());

  // RepairByCopy requires a closed database and raises with the component's name in front.
  Database.SetConnected(true);
  EXPECT_EQ(ErrorMessageOf([&] { Database.RepairByCopy(Target, Message, true); }),
            "Database1: Cannot perform this operation on an open database");
}

TEST(DatabaseRepair, TooLittleFreeSpaceIsRefused) {
  TTempFolder Folder;
  // The largest int64 cannot fit in the target's folder and raises code 20303, while 1 byte fits
  // and raises nothing.
  ExpectError(20303, "not enough free space",
              [&] { CheckFreeSpace(Folder.File("copy.vev"), std::numeric_limits<int64_t>::max()); });
  CheckFreeSpace(Folder.File("copy.vev"), 1);
}

}  // namespace
}  // namespace vev::test
