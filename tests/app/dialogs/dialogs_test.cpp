// The Qt dialogs of the engine: captions and labels, the password the OK button keeps, the wait window's timer and abort.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/dialogs/message_boxes.h"
#include "app/dialogs/pass_dialog.h"
#include "app/dialogs/qt_user_interaction.h"
#include "app/dialogs/wait_window.h"
#include "engine/components/vev_database.h"
#include "support/error_code.h"
#include "support/temp_file.h"

// The system's font configuration library keeps a cache it never frees;
// the leak checker of a sanitizer build is told so (other builds never call this).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace vevapp {
namespace {

// One application for the whole program, on the offscreen platform.
QApplication& Application() {
  // The lambda runs only on the first call, so every test shares one QApplication, which is never
  // deleted and outlives the widgets the tests create. The platform is set to offscreen only when
  // QT_QPA_PLATFORM is empty, so a caller can still choose another platform.
  static QApplication* App = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps a reference to argc and uses argv after its constructor, so both are
    // static and stay alive as long as the application.
    static int Argc = 1;
    static char Name[] = "app_dialogs_tests";
    static char* Argv[] = {Name, nullptr};
    return new QApplication(Argc, Argv);
  }();
  return *App;
}

// Runs Step once a modal dialog is up (from inside its event loop), looking
// every 10 ms for at most 5 s.
void WhenModalShows(std::function<void(QWidget*)> Step, int Tries = 500) {
  // Each try is a single-shot timer on the application's event loop. A dialog's own exec loop also
  // dispatches timers, so the check runs while the dialog is modal. 500 tries of 10 ms give the 5
  // s limit.
  QTimer::singleShot(10, &Application(), [Step, Tries] {
    QWidget* Modal = QApplication::activeModalWidget();
    if (Modal && Modal->isVisible()) {
      // Step runs once, for the first modal widget found visible. After that no further tries are
      // scheduled.
      Step(Modal);
    } else if (Tries > 0) {
      WhenModalShows(Step, Tries - 1);
    } else {
      // This is a non-fatal failure because the code runs inside a timer callback, not in the test
      // body, where a fatal assertion would only return from the lambda.
      ADD_FAILURE() << "no modal dialog appeared";
    }
  });
}

class Dialogs : public ::testing::Test {
 protected:
  // Widgets may only be made once a QApplication exists, so each test creates or reuses it before
  // its body runs.
  void SetUp() override { Application(); }
};

TEST_F(Dialogs, PasswordDialogShowsItsTextsAndKeepsWhatOkConfirms) {
  TVEVPassDialog Dialog;
  EXPECT_EQ(Dialog.windowTitle(), "Database authentication");
  EXPECT_EQ(Dialog.NameLabel()->text(), "");
  // Alignment is a set of flags, so the test checks the horizontal centre bit without fixing the
  // vertical one.
  EXPECT_TRUE(Dialog.NameLabel()->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(Dialog.PasswordLabel()->text(), "Password:");
  EXPECT_EQ(Dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
  // The masking character is not a property of the edit; it comes from the style's
  // password-character hint, so the test asks the edit's own style.
  EXPECT_EQ(Dialog.PasswordEdit()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                      Dialog.PasswordEdit()),
            '*');
  EXPECT_EQ(Dialog.OkButton()->text(), "OK");
  EXPECT_TRUE(Dialog.OkButton()->isDefault());
  EXPECT_EQ(Dialog.CancelButton()->text(), "Cancel");

  // What was typed before is cleared; OK keeps the new entry (as 8-bit text).
  Dialog.PasswordEdit()->setText("oud");
  // This must be scheduled before Execute, which blocks in the modal loop. The typing and the OK
  // click then happen from inside that loop.
  WhenModalShows([&](QWidget*) {
    QTest::keyClicks(Dialog.PasswordEdit(), "geh");
    // The accented character is inserted directly between the typed keys. Password returns the
    // entry as 8-bit text, so it comes back as the single byte in the expected string below.
    Dialog.PasswordEdit()->insert(QString::fromUtf8("\u00e9"));
    QTest::keyClicks(Dialog.PasswordEdit(), "im");
    QTest::mouseClick(Dialog.OkButton(), Qt::LeftButton);
  });
  // "oud" was set before Execute but is absent from the result, so showing the dialog empties the
  // edit first.
  EXPECT_TRUE(Dialog.Execute());
  EXPECT_EQ(Dialog.Password(), "geh\xE9im");

  // The same dialog is run a second time. Cancel makes Execute return false.
  WhenModalShows([&](QWidget*) { QTest::mouseClick(Dialog.CancelButton(), Qt::LeftButton); });
  EXPECT_FALSE(Dialog.Execute());
}

// The boxes are built from engine message identifiers and checked without being shown, so no modal
// loop is needed.
TEST_F(Dialogs, RepairQuestionAndOldFormatInformation) {
  auto Question = MakeQuestionBox(vev::NeedRepairQuestion);
  EXPECT_EQ(Question->text(), "Database file was not correctly closed last time. Do you want to repair it?");
  EXPECT_EQ(Question->standardButtons(), QMessageBox::Yes | QMessageBox::No);
  auto Information = MakeInformationBox(vev::OldFormatInformation);
  // Only the start is compared, because the information text goes on past its first sentence.
  EXPECT_TRUE(Information->text().startsWith("Database file you are opening is of old format."));
  EXPECT_EQ(Information->standardButtons(), QMessageBox::Ok);
}

TEST_F(Dialogs, WaitWindowAppearsOnlyForAnOperationThatIsNotHalfDone) {
  for (int Progress : {0, 50, 51}) {
    SCOPED_TRACE(Progress);
    TfrmWait Wait;
    EXPECT_EQ(Wait.windowTitle(), "Please Wait...");
    EXPECT_EQ(Wait.MessageLabel()->text(), "Wait...");
    EXPECT_TRUE(Wait.MessageLabel()->wordWrap());
    EXPECT_EQ(Wait.ProgressBar()->minimum(), 0);
    EXPECT_EQ(Wait.ProgressBar()->maximum(), 100);
    EXPECT_EQ(Wait.AbortButton()->text(), "Abort");
    EXPECT_TRUE(Wait.AbortButton()->isDefault());
    EXPECT_EQ(Wait.BackgroundButton()->text(), "Background Mode");
    Wait.Start();
    Wait.SetProgress(Progress);
    // After half the show delay the window is still hidden, whatever the progress.
    QTest::qWait(TfrmWait::ShowDelayMs / 2);
    EXPECT_FALSE(Wait.isVisible());
    // By now 1.5 show delays have passed, so the delay timer has fired. It shows the window only
    // if the last reported progress is at most ShowAtMostPercent.
    QTest::qWait(TfrmWait::ShowDelayMs);
    EXPECT_EQ(Wait.isVisible(), Progress <= TfrmWait::ShowAtMostPercent);
  }
}

TEST_F(Dialogs, AbortInTheWaitWindowStopsTheOperationAtItsNextReport) {
  TQtUserInteraction Interaction;
  // ShowWait creates the wait window with the engine's message text. The test reaches the window
  // through WaitWindow.
  Interaction.ShowWait(vev::RepairingDatabaseText);
  ASSERT_NE(Interaction.WaitWindow(), nullptr);
  EXPECT_EQ(Interaction.WaitWindow()->MessageLabel()->text(), "Repairing Database...");
  // WaitProgress returns true while the user has not aborted, so the operation goes on.
  EXPECT_TRUE(Interaction.WaitProgress(10));
  // The test waits past the show delay (progress 10 is low enough to show), so the Abort button is
  // on screen and can be clicked.
  QTest::qWait(TfrmWait::ShowDelayMs + 200);
  ASSERT_TRUE(Interaction.WaitWindow()->isVisible());
  QTest::mouseClick(Interaction.WaitWindow()->AbortButton(), Qt::LeftButton);
  // The abort is seen at the next progress report, which returns false so the operation stops.
  EXPECT_FALSE(Interaction.WaitProgress(20));
  Interaction.HideWait();
  // HideWait drops the window, so WaitWindow returns null again.
  EXPECT_EQ(Interaction.WaitWindow(), nullptr);
}

TEST_F(Dialogs, ADatabaseAsksThePasswordDialogUntilTheFileTakesTheEntry) {
  vev::test::TTempFolder Folder;
  const std::string FileName = Folder.File("geheim.vev");
  {
    // The creating session lives in its own scope, so it is finished with the file before the
    // database opens it.
    vev::TVEVLocalSession Creator;
    Creator.DatabaseFileName = FileName;
    Creator.Password.Password = "geheim";
    Creator.CreateDatabase();
  }
  RegisterQtDialogs();
  vev::TVEVDatabase Database;
  Database.SetDatabaseName("Geheim");
  Database.SetDatabaseFileName(FileName);
  int Shown = 0;
  // A std::function is used so the lambda can schedule itself again by name.
  std::function<void(QWidget*)> Answer = [&](QWidget* Modal) {
    auto* Dialog = qobject_cast<TVEVPassDialog*>(Modal);
    ASSERT_NE(Dialog, nullptr);
    ++Shown;
    // The next check is queued before the OK click, so it is already waiting when the database
    // shows the dialog again after the wrong entry.
    if (Shown == 1) WhenModalShows(Answer);  // the dialog comes back after a wrong entry
    QTest::keyClicks(Dialog->PasswordEdit(), Shown == 1 ? "fout" : "geheim");
    QTest::mouseClick(Dialog->OkButton(), Qt::LeftButton);
  };
  // This is scheduled before SetConnected, because connecting blocks in the password dialog's
  // modal loop.
  WhenModalShows(Answer);
  Database.SetConnected(true);
  EXPECT_TRUE(Database.Connected());
  // Two dialogs were shown: one for the wrong entry and one for the right entry.
  EXPECT_EQ(Shown, 2);
  vev::SetUserInteraction(nullptr);
}

}  // namespace
}  // namespace vevapp
