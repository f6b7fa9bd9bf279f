// Session components: the default session, names given and made, activation and what deactivation does to databases.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/component_test_support.h"
#include "engine/components/session_list.h"
#include "engine/components/vev_database.h"
#include "engine/components/vev_session.h"
#include "support/error_code.h"

namespace vev::test {
namespace {

// The default session comes from the global session list, and lookups by an empty name or by
// "DEFAULT" both return it, so session names match without regard to case and an empty name stands
// for the default.
TEST(VEVSession, TheDefaultSessionIsFirstAndNamedDefault) {
  TVEVSession& Default = Sessions().DefaultSession();
  EXPECT_TRUE(Default.IsDefault());
  EXPECT_EQ(Default.SessionName(), "Default");
  EXPECT_EQ(Sessions().FindSession(""), &Default);
  EXPECT_EQ(Sessions().FindSession("DEFAULT"), &Default);
  EXPECT_EQ(Sessions().List().front(), &Default);
  // A freshly made session component is not the default one, even before it has a session name.
  TVEVSession Other;
  EXPECT_FALSE(Other.IsDefault());
  // A database component without a session of its own is in the default one.
  TVEVDatabase Database;
  EXPECT_EQ(Database.Session(), &Default);
  EXPECT_EQ(Database.SessionName(), "Default");
}

TEST(VEVSession, ADatabaseIsInTheSessionItsNameOrItsOwnerGives) {
  TVEVSession Work;
  Work.SetSessionName("Work");
  // Own makes Work the database's owner and returns a reference to it; the owned database takes
  // its session from that owner without any session name set on it.
  auto& Kept = Work.Own(std::make_unique<TVEVDatabase>());
  EXPECT_EQ(Kept.Session(), &Work);
  EXPECT_EQ(Kept.SessionName(), "Work");

  TVEVDatabase Database;
  // The lower-case "work" still finds the session named "Work".
  Database.SetSessionName("work");
  EXPECT_EQ(Database.Session(), &Work);
  // An unknown name takes it out of Work; an empty one puts it back in the default session.
  Database.SetSessionName("Elders");
  EXPECT_EQ(Database.Session(), nullptr);
  // Only the owned database stays in Work's list once the other one names a session that does not
  // exist.
  EXPECT_EQ(Work.Databases(), std::vector<TVEVDatabase*>{&Kept});
  Database.SetSessionName("");
  EXPECT_EQ(Database.Session(), &Sessions().DefaultSession());
}

TEST(VEVSession, NamesAreUniqueAndFixedWhileActive) {
  TVEVSession Session;
  Session.SetName("Session1");
  // Activation needs a session name: the attempt throws with the component name as prefix, and the
  // session stays inactive.
  EXPECT_EQ(ErrorMessageOf([&] { Session.SetActive(true); }), "Session1: Session name missing");
  EXPECT_FALSE(Session.Active());
  // "default" clashes with the default session's name even in lower case.
  EXPECT_EQ(ErrorMessageOf([&] { Session.SetSessionName("default"); }), "Session1: Duplicate session name 'default'");
  Session.SetSessionName("Work");
  int Startups = 0;
  Session.OnStartup = [&](TComponent* Sender) {
    EXPECT_EQ(Sender, &Session);
    ++Startups;
  };
  // Activating a named session also activates the default session, and OnStartup runs once with
  // the session as sender.
  Session.SetActive(true);
  EXPECT_TRUE(Session.Active());
  EXPECT_TRUE(Sessions().DefaultSession().Active());
  EXPECT_EQ(Startups, 1);
  EXPECT_EQ(ErrorMessageOf([&] { Session.SetSessionName("Elders"); }),
            "Session1: Cannot perform this operation on an active session");
  // Each activation runs OnStartup again, so deactivating and reactivating brings the count to 2.
  Session.SetActive(false);
  Session.SetActive(true);
  EXPECT_EQ(Startups, 2);
}

TEST(VEVSession, AutomaticNamesTakeTheLowestFreeNumberAndCarryTheOwnersDatabases) {
  TComponent Form;
  auto& First = Form.Own(std::make_unique<TVEVSession>());
  First.SetName("Session1");
  auto& Database = Form.Own(std::make_unique<TVEVDatabase>());
  First.SetAutoSessionName(true);
  EXPECT_EQ(First.SessionName(), "Session1_1");
  EXPECT_EQ(Database.Session(), &First);
  EXPECT_EQ(ErrorMessageOf([&] { First.SetSessionName("Work"); }),
            "Session1: Cannot modify SessionName while AutoSessionName is enabled");
  First.SetName("Leden");
  EXPECT_EQ(First.SessionName(), "Leden_1");
  EXPECT_EQ(Database.SessionName(), "Leden_1");

  TComponent OtherForm;
  auto& Second = OtherForm.Own(std::make_unique<TVEVSession>());
  Second.SetName("Session1");
  Second.SetAutoSessionName(true);
  EXPECT_EQ(Second.SessionName(), "Session1_2");
  // A freed number is given out again.
  First.SetAutoSessionName(false);
  auto& Third = Form.Own(std::make_unique<TVEVSession>());
  Third.SetName("Extra");
  EXPECT_EQ(ErrorMessageOf([&] { Third.SetAutoSessionName(true); }),
            "Extra: Cannot enable AutoSessionName property with more than one session on a form or data-module");
  Form.FreeComponent(&Third);
  First.SetAutoSessionName(true);
  EXPECT_EQ(First.SessionName(), "Leden_1");
}

TEST(VEVSession, DeactivationFreesTemporaryDatabasesAndDisconnectsTheOthers) {
  TMembersFile File;
  TVEVSession Session;
  Session.SetSessionName("Work");
  TVEVDatabase Database;
  Database.SetSessionName("Work");
  Database.SetDatabaseName("Members");
  Database.SetDatabaseFileName(File.FileName);
  Database.SetConnected(true);
  EXPECT_TRUE(Session.Active());
  TVEVDatabase& Temporary = Sessions().OpenDatabaseFor("Work", "MEMORY", nullptr);
  Sessions().ReleaseDatabase(Temporary);
  ASSERT_EQ(Session.Databases().size(), 2u);
  Session.SetActive(false);
  EXPECT_FALSE(Database.Connected());
  EXPECT_EQ(Session.Databases(), std::vector<TVEVDatabase*>{&Database});
}

}  // namespace
}  // namespace vev::test
