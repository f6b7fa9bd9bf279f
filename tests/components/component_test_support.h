// What the component tests share: a database file with a MEMBERS table, a user interaction that answers from a script.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/user_interaction.h"
#include "session/session_test_support.h"
#include "support/temp_file.h"

namespace vev::test {

// A new file members.vev in a folder of its own with Count members (IDs 1..Count).
class TMembersFile {
 public:
  explicit TMembersFile(int32_t Count = 3, const std::string& Password = "") {
    FileName = Folder.File("members.vev");
    TVEVLocalSession Session;
    Session.DatabaseFileName = FileName;
    Session.Password.Password = Password;
    Session.CreateDatabase();
    Session.SetOpen(true);
    CreateMembers(Session);
    TMembersCursor Members(Session);
    Members.Open();
    for (int32_t ID = 1; ID <= Count; ++ID) {
      std::string Name = "lid " + std::to_string(ID);
      EXPECT_EQ(Members.Insert(ID, Name.c_str()), 0);
    }
  }

  // The IDs of MEMBERS read through a new engine session.
  std::vector<int32_t> MemberIds(const std::string& Password = "") const { return StoredMemberIds(FileName, Password); }

  TTempFolder Folder;
  std::string FileName;
};

// Registered for its lifetime: answers and records what the engine asks.
class TScriptedInteraction : public TVEVUserInteraction {
 public:
  TScriptedInteraction() { SetUserInteraction(this); }
  ~TScriptedInteraction() override { SetUserInteraction(nullptr); }

  bool AskPassword(std::string& Password) override {
    Asked.push_back("password");
    if (Passwords.empty()) return false;
    Password = Passwords.front();
    Passwords.erase(Passwords.begin());
    return true;
  }
  bool AskRepair(const std::string& Text) override {
    Asked.push_back(Text);
    return RepairAnswer;
  }
  bool ConfirmConversion(const std::string& Text) override {
    Asked.push_back(Text);
    return true;
  }
  void ShowWarning(const std::string& Text) override { Asked.push_back("warning: " + Text); }
  void ShowError(const std::string& Text) override { Asked.push_back("error: " + Text); }
  void ShowWait(const std::string& Text) override { Asked.push_back("wait: " + Text); }
  bool WaitProgress(int32_t PercentDone) override {
    Progress.push_back(PercentDone);
    return true;
  }
  void HideWait() override { Asked.push_back("hide"); }

  // Answers of AskPassword in turn; none left: cancel.
  std::vector<std::string> Passwords;
  bool RepairAnswer = false;
  std::vector<std::string> Asked;
  std::vector<int32_t> Progress;
};

}  // namespace vev::test
