// A process killed at random moments while it commits single-record inserts: every insert it acknowledged survives, in a sound file or through the repair.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "disk/table_crash_test_support.h"
#include "support/child_process.h"

namespace vev::test {
namespace {

class TableCrash : public TableCrashFile {
 protected:
  // The kills land this long after the child is ready to insert.
  static constexpr int MaxDelayUs = 4000;
  // A new file every so many rounds keeps the rounds short.
  static constexpr int RoundsPerFile = 25;
  // More than a child inserts before its kill.
  static constexpr int MaxInsertsPerRound = 1000000;

  // A child inserts members from FirstKey on, each in its own commit, and
  // signals each one after its insert returned; it is killed after
  // DelayUs. Returns how many inserts it acknowledged.
  int KilledWhileInserting(int FirstKey, int DelayUs) {
    TChildProcess Child([&](const TChildChannel& Channel) {
      Db->AttachHandle(&Session);
      TTestCursor Cursor(Members, &Session);
      Open(Cursor);
      Channel.Signal('r');
      for (int Key = FirstKey; Key < FirstKey + MaxInsertsPerRound; ++Key) {
        Insert(Cursor, KeyName(Key), KeyNote(Key));
        Channel.Signal();
      }
      return 0;
    });
    EXPECT_TRUE(Child.AwaitSignal()) << "the child did not get ready";
    std::this_thread::sleep_for(std::chrono::microseconds(DelayUs));
    Child.Kill(SIGKILL);
    EXPECT_EQ(Child.Wait(), 128 + SIGKILL);
    int Acknowledged = 0;
    while (Child.AwaitSignal(0)) ++Acknowledged;
    return Acknowledged;
  }
};

uint32_t CrashSeed() {
  if (const char* Given = std::getenv("VEV_CRASH_SEED")) return static_cast<uint32_t>(std::strtoul(Given, nullptr, 10));
  return std::random_device{}();
}

TEST_F(TableCrash, EveryAcknowledgedInsertSurvivesAKill) {
  constexpr int Rounds = 200;
  const uint32_t Seed = CrashSeed();
  SCOPED_TRACE("seed " + std::to_string(Seed) + " (VEV_CRASH_SEED repeats the delays)");
  std::mt19937 Random(Seed);
  std::uniform_int_distribution<int> Delay(0, MaxDelayUs);
  int Clean = 0, Repaired = 0, AcknowledgedTotal = 0, Unacknowledged = 0, Damaged = 0;
  std::vector<int> Stored;
  int NextKey = 0;
  for (int Round = 0; Round < Rounds; ++Round) {
    SCOPED_TRACE("round " + std::to_string(Round));
    if (Round % RoundsPerFile == 0) {
      MakeMembersFile();
      Stored.clear();
    }
    const int Acknowledged = KilledWhileInserting(NextKey, Delay(Random));
    std::vector<int> Expected = Stored;
    for (int Key = NextKey; Key < NextKey + Acknowledged; ++Key) Expected.push_back(Key);
    // The insert after the last acknowledged one may have committed too.
    NextKey += Acknowledged + 1;
    AcknowledgedTotal += Acknowledged;

    const TSurvey Found = Survey();
    if (!Found.NeedRepair) {
      ASSERT_EQ(Found.Violations, "") << "a file that opens without NeedRepair must be sound";
    }
    ASSERT_EQ(Problems(Found, Expected, 1), "") << (Found.NeedRepair ? "after the repair" : "in the sound file");
    Unacknowledged += static_cast<int>(Found.Notes.size() + Found.Damaged - Expected.size());
    Damaged += Found.Damaged;
    if (!Found.NeedRepair) {
      ++Clean;
      Stored.clear();
      for (const auto& [MemberName, Note] : Found.Notes) Stored.push_back(KeyOf(MemberName));
      continue;
    }
    ++Repaired;
    Stored = RepairByCopy(Found);
    const TSurvey Copy = Survey();
    ASSERT_FALSE(Copy.NeedRepair);
    ASSERT_EQ(Copy.Violations, "");
    ASSERT_EQ(Problems(Copy, Stored, 0), "");
  }
  std::cout << "Killed while inserting, " << Rounds << " times (seed " << Seed << "): " << Clean
            << " opened sound, " << Repaired << " needed repair; " << AcknowledgedTotal
            << " acknowledged inserts all kept, " << Unacknowledged << " unacknowledged ones found (" << Damaged
            << " of them damaged, left out by the repair)\n";
}

// A child inserts a member with a note inside a transaction, which takes new
// pages, then takes one more step and is killed while it waits. The pages it
// took must never stay marked used, owned by nothing, in a file that opens
// without NeedRepair.
TEST_F(TableCrash, PagesTakenBeforeACommitAreNeverLeftUnnoticed) {
  struct TCase {
    const char* LastStep;
    std::function<void()> Step;
    bool NeedRepair;
    bool InsertKept;
  };
  const TCase Cases[] = {
      {"none", {}, true, false},
      {"rollback", [this] { Db->Rollback(&Session); }, false, false},
      {"another table created and committed", [this] { CreateMembers("OTHERS"); }, true, false},
      {"commit",
       [this] {
         Session.InTransaction = false;
         Db->Commit(&Session, false);
       },
       false, true},
  };
  constexpr int NewKey = 8;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string("last step: ") + Case.LastStep);
    MakeMembersFile();
    InsertKeys({1, 2, 3});
    TChildProcess Child([&](const TChildChannel& Channel) {
      Db->AttachHandle(&Session);
      TTestCursor Cursor(Members, &Session);
      Open(Cursor);
      Session.InTransaction = true;
      Insert(Cursor, KeyName(NewKey), KeyNote(NewKey));
      if (Db->DiskPages().FindSession(Session.SessionID)->AddedPages.empty()) return 3;
      if (Case.Step) Case.Step();
      Channel.Signal();
      Channel.Await();
      return 0;
    });
    ASSERT_TRUE(Child.AwaitSignal()) << "the child ended with " << Child.Wait();
    Child.Kill(SIGKILL);
    ASSERT_EQ(Child.Wait(), 128 + SIGKILL);
    const TSurvey Found = Survey();
    EXPECT_EQ(Found.NeedRepair, Case.NeedRepair);
    EXPECT_EQ(Found.Violations, "");
    std::vector<int> Expected{1, 2, 3};
    if (Case.InsertKept) Expected.push_back(NewKey);
    EXPECT_EQ(Problems(Found, Expected, 0), "");
  }
}

}  // namespace
}  // namespace vev::test
