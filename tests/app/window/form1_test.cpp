// The transfer tool's window on the offscreen platform: its layout at start, the administration
// switch with the folder check, Start, Stop and close, and errors shown by the application.
#include <QButtonGroup>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/colour_button.h"
#include "app/data_module1.h"
#include "app/form1.h"
#include "app/legacy/legacy_test_support.h"
#include "app/logo_name_file.h"
#include "app/overzetten_application.h"
#include "app/start_up.h"
#include "app/transfer_globals.h"
#include "app/word_mark.h"
#include "support/destination_database.h"
#include "support/file_bytes.h"
#include "support/temp_file.h"

namespace vev {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Every message the application's error box was asked to show.
std::vector<QString> ShownErrors;

// A window over a drive C: and an alias store of its own, with the waits recorded instead of taken.
struct TWindowSetup {
  // With UnwritableConfig the configuration folder is a file, so the alias store cannot be written.
  explicit TWindowSetup(bool UnwritableConfig = false)
      : Xdg("XDG_CONFIG_HOME", UnwritableConfig ? FileInsteadOfFolder(Config) : Config.Path()) {
    // The form's pauses are recorded in Waits instead of taken, so a test checks their lengths (a
    // single 400 at show, two of 200 per switch) and runs without delay. Form is a member of this
    // setup, so the captured this outlives it.
    Form.SetSleepFunction([this](milliseconds Wait) { Waits.push_back(Wait.count()); });
  }

  // The temporary stream creates an empty file named config and closes it at the end of the
  // statement, so the file exists before its path goes into XDG_CONFIG_HOME.
  static std::string FileInsteadOfFolder(const test::TTempFolder& Folder) {
    std::ofstream(Folder / "config") << "";
    return Folder.File("config");
  }

  // Copies the complete set of old tables into the folder that stands for WindowsFolder.
  void AddOldTables(const std::string& HostFolderName) const {
    // Copies the whole fixture tree under the temporary drive. Copying into the same folder twice
    // throws, because std::filesystem::copy does not overwrite existing files by default.
    fs::copy(test::DbaseFixture("quil3"), fs::path(DriveC.Path()) / HostFolderName, fs::copy_options::recursive);
  }
  // The PATH of the alias as stored, read by a session of its own.
  std::string StoredAliasPath() const {
    // A session of its own reads the store from disk, so the result shows what was saved, not what
    // the setup's Session holds in memory.
    TLegacySession Reader(TLegacySession::DefaultStoreFile(), TWindowsPathResolver(DriveC.Path()));
    return Reader.GetAlias(LegacyAliasName).Param("PATH");
  }
  void Show() {
    Form.show();
    // A failing QVERIFY here returns from this helper only; the failure is still recorded, but the
    // calling test goes on.
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
  }
  QRadioButton* Item(int Index) const {
    // Items come in findChildren order, which is creation order; LayoutAtStart checks that index 0
    // is the standard administration.
    return Form.RadioGroup1->findChildren<QRadioButton*>().at(Index);
  }
  // Clicks a radio item as the user does, through the application's event delivery.
  void ClickItem(int Index) const {
    // The point lies near the button's left edge at half its height, so it is inside the button
    // whatever the length of its text.
    QTest::mouseClick(Item(Index), Qt::LeftButton, Qt::NoModifier, QPoint(6, Item(Index)->height() / 2));
  }
  std::vector<bool> SwitchedTablesActive() const {
    // One flag per table, in the order of SwitchedLegacyTables; tests compare the result with
    // AllOpen, AllClosed or a mixed list of seven.
    std::vector<bool> Active;
    for (TLegacyTable* Table : DataModule.SwitchedLegacyTables()) Active.push_back(Table->Active());
    return Active;
  }

  // A database file with the destination tables in the new folder of each administration.
  static bool AddNewDatabases(const test::TTempFolder& DriveC) {
    // Built once per process; each folder then gets a copy of its own, so a test can delete one
    // database (reruvovi02 below) without touching the others.
    static const test::TTempFolder TemplateFolder;
    static const std::string Template = [] {
      const std::string File = TemplateFolder.File("reruvovi.vev");
      test::CreateDestinationDatabase(File);
      return File;
    }();
    // Five folders, one per radio item: item 0 has no suffix, items 1 to 4 get "01" to "04".
    for (const char* Folder : {"reruvovi", "reruvovi01", "reruvovi02", "reruvovi03", "reruvovi04"}) {
      fs::create_directory(DriveC / Folder);
      fs::copy_file(Template, DriveC / Folder / "reruvovi.vev");
    }
    // The true result only lets the call initialise NewDatabasesAdded, which runs the copying
    // after DriveC is built and before the session, module and form are.
    return true;
  }
  // The host file of the new edition's database in HostFolderName.
  std::string NewDatabase(const std::string& HostFolderName) const {
    return DriveC.File(HostFolderName + "/reruvovi.vev");
  }

  test::TTempFolder Config;
  test::TTempFolder DriveC;
  // Members are built in declaration order, so the new databases exist before the data module and
  // the form are constructed.
  const bool NewDatabasesAdded = AddNewDatabases(DriveC);
  // Xdg follows Config, so FileInsteadOfFolder can write into it, and precedes Session, so
  // DefaultStoreFile() is called with the variable already set.
  test::TScopedEnvironment Xdg;
  TLegacySession Session{TLegacySession::DefaultStoreFile(), TWindowsPathResolver(DriveC.Path())};
  TDataModule1 DataModule{Session};
  // Declared after DataModule, so it is destroyed before the module it is built over.
  TForm1 Form{DataModule};
  std::vector<long> Waits;
};

// Seven flags, one per table in SwitchedLegacyTables.
const std::vector<bool> AllOpen(7, true), AllClosed(7, false);

// An object whose every event fails, as a handler outside the window's own would.
class TFailingObject : public QObject {
 public:
  // Throws for any event, including the user event the test sends; the application catches it and
  // passes its message to the error reporter.
  bool event(QEvent*) override { throw std::runtime_error("Gebeurtenis mislukt"); }
};

}  // namespace

// Each private slot is one test; QTest calls init before and cleanup after every slot.
class Form1Test : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TWindowSetup> S;

 private slots:
  void init() {
    // The shared values start as at program start.
    SourceFolder.clear();
    DestFolder.clear();
    TablesOk = false;
    ShownErrors.clear();
    // One data module at a time: its Database1 holds the name "quil" in the default session.
    S.reset();
    S = std::make_unique<TWindowSetup>();
  }
  void cleanup() { S.reset(); }

  void LayoutAtStart() {
    S->Show();
    QVERIFY(ShownErrors.empty());
    TForm1& F = S->Form;
    QCOMPARE(F.windowTitle(), QStringLiteral("Overzetten bestanden Quil+ naar Reruvovi"));
    // The height of 622 lies between the minimum of 600 and the maximum of 700, so the window can
    // be resized vertically only.
    QCOMPARE(F.size(), QSize(800, 622));
    QCOMPARE(F.minimumSize(), QSize(800, 600));
    QCOMPARE(F.maximumSize(), QSize(800, 700));
    const Qt::WindowFlags Flags = F.windowFlags();
    QVERIFY(Flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(Flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(Flags & Qt::WindowMaximizeButtonHint));
    // The gradient background covers the whole client area.
    QCOMPARE(F.findChild<QWidget*>("GradientBackground")->geometry(), F.rect());

    struct TControl {
      const char* Name;
      QRect Geometry;
      QString Text;
      bool Visible;
      int PixelSize;  // 0: not a text control
      bool Bold;
      QColor Colour;
    };
    const QColor Hint(0xB9, 0xB9, 0xDD), Notice(0xD1, 0xD1, 0xE9), Folder(0xE2, 0xE2, 0xE2);
    const TControl Controls[] = {
        {"Label30", {227, 10, 320, 20}, "Overzetten vanaf versie 1.3.0  t/m  1.4.7", true, 16, true, QColor(0xE3, 0xE3, 0xF2)},
        {"Bevel1", {216, 34, 353, 63}, {}, true, 0, false, {}},
        {"Label25", {230, 42, 330, 16}, "Zorg dat versie 1.5.0 of hoger van Quil+ is geïnstalleerd", true, 13, false, Notice},
        {"Label26", {256, 58, 251, 16}, "voordat met het overzetten wordt gestart !!!!", true, 13, false, Notice},
        {"Label44", {275, 74, 201, 16}, "Tabellen moeten al aanwezig zijn.", true, 13, false, Notice},
        {"Label46", {180, 111, 409, 16}, "Reruvovi mag NIET actief zijn met dit overzetprogramma !!!!", true, 13, true, QColor(0xFF, 0xF0, 0xF0)},
        {"Image2", {133, 140, 172, 73}, {}, true, 0, false, {}},
        {"Label1", {333, 164, 84, 29}, "NAAR", true, 24, true, QColor(0x80, 0x80, 0xC0)},
        {"Image3", {445, 140, 169, 73}, {}, true, 0, false, {}},
        {"Label5", {605, 189, 94, 16}, "1.5.0 of hoger", true, 13, true, Hint},
        {"Panel1", {82, 228, 143, 25}, {}, true, 0, false, {}},
        {"Label29", {0, 0, 143, 25}, "Administratie", true, 11, true, QColor(0xDD, 0xDD, 0xEE)},
        {"RadioGroup1", {93, 263, 129, 105}, " Kies een administratie ", true, 11, false, QColor(0xC4, 0xC4, 0xE1)},
        {"Panel2", {280, 272, 265, 73}, {}, false, 0, false, {}},
        {"Label3", {0, 0, 265, 73}, "MAPPEN/BESTANDEN OK\nBestanden kunnen worden overgezet", false, 11, true, Qt::black},
        {"Panel3", {280, 272, 265, 73}, {}, true, 0, false, {}},
        {"Label4", {0, 0, 265, 73}, "MAPPEN/BESTANDEN NIET OK\nBestanden kunnen NIET worden overgezet", true, 11, true, Qt::black},
        {"Label45", {261, 357, 318, 13}, "", true, 11, false, Hint},
        {"Label32", {261, 391, 24, 13}, "Map:", true, 11, false, Hint},
        {"Label31", {317, 389, 57, 16}, "c:\\quil+", true, 13, true, Folder},
        {"Label2", {413, 391, 21, 13}, "naar", true, 11, false, Hint},
        {"Label17", {485, 390, 78, 16}, "c:\\reruvovi", true, 13, true, Folder},
        {"StartButton", {341, 434, 142, 33}, "Start", true, 11, true, {}},
        {"Gauge1", {141, 487, 534, 22}, "0%", true, 11, true, {}},
        {"Label6", {341, 518, 164, 16}, "Administratie overgezet", false, 13, true, QColor(0xFF, 0xFF, 0x80)},
        {"StopButton", {624, 11, 137, 33}, "        Stop      ", true, 11, true, {}},
    };
    // Each control is found by object name; geometry, visibility and text are checked for all of
    // them, font and colour only for text controls.
    for (const TControl& C : Controls) {
      const QByteArray Where = QByteArray("control ") + C.Name;
      auto* W = F.findChild<QWidget*>(C.Name);
      QVERIFY2(W, Where);
      QVERIFY2(W->geometry() == C.Geometry, Where);
      QVERIFY2(W->isVisible() == C.Visible, Where);
      QString Text;
      // Widgets of none of these kinds keep an empty text, which matches the {} entries for
      // Bevel1, Image2, Image3 and the panels.
      if (auto* L = qobject_cast<QLabel*>(W)) Text = L->text();
      else if (auto* B = qobject_cast<QAbstractButton*>(W)) Text = B->text();
      else if (auto* G = qobject_cast<QGroupBox*>(W)) Text = G->title();
      else if (auto* P = qobject_cast<QProgressBar*>(W)) Text = P->text();
      QVERIFY2(Text == C.Text, Where + " text " + Text.toUtf8());
      if (C.PixelSize == 0) continue;
      QVERIFY2(W->font().pixelSize() == C.PixelSize && W->font().bold() == C.Bold, Where);
      // A default QColor is invalid, so entries given {} skip the colour check, as for the buttons
      // and the gauge.
      if (C.Colour.isValid()) QVERIFY2(W->palette().color(QPalette::WindowText) == C.Colour, Where);
      // The whole text shows within the fixed width, whatever the host's font.
      if (qobject_cast<QLabel*>(W))
        for (const QString& Line : Text.split('\n'))
          QVERIFY2(QFontMetricsF(W->font()).horizontalAdvance(Line) <= C.Geometry.width(), Where);
    }
    QVERIFY(F.Label1->font().italic());

    const QStringList Items{"Quil+ (standaard)", "Quil+01", "Quil+02", "Quil+03", "Quil+04"};
    for (int Index = 0; Index < Items.size(); ++Index) {
      QCOMPARE(S->Item(Index)->text(), Items[Index]);
      QVERIFY(S->Item(Index)->isVisible());
    }
    QCOMPARE(F.RadioGroup1ItemIndex(), 0);
    QVERIFY(S->Item(0)->isChecked());
    // The radio group comes first when the user tabs through the window.
    QWidget* FirstFocus = &F;
    // Walks the focus chain from the window to the first widget that accepts Tab focus; if there
    // is none, the loop stops back at the window and the comparison fails.
    do FirstFocus = FirstFocus->nextInFocusChain();
    while (FirstFocus != &F && !(FirstFocus->focusPolicy() & Qt::TabFocus));
    QCOMPARE(FirstFocus, static_cast<QWidget*>(S->Item(0)));

    // The word marks are painted, not left empty.
    for (QWidget* Mark : {static_cast<QWidget*>(F.Image2), static_cast<QWidget*>(F.Image3)}) {
      // Counts pixels with non-zero alpha in the rendered mark.
      const QImage Picture = Mark->grab().toImage();
      int Painted = 0;
      for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X) Painted += qAlpha(Picture.pixel(X, Y)) > 0 ? 1 : 0;
      // More than a twentieth of the pixels must be painted: Image2 is 172 by 73, 12556 pixels, so
      // more than 627.
      QVERIFY2(Painted > Picture.width() * Picture.height() / 20, Mark->objectName().toUtf8());
    }

    // VEV_SCREENSHOT_DIR is a string literal from the build, joined to the file name at compile
    // time.
    const QString Screenshot = QStringLiteral(VEV_SCREENSHOT_DIR "/overzetten-start.png");
    QVERIFY(F.grab().save(Screenshot));
  }

  void ShowPointsTheAliasAtTheStandardAdministrationAndChecksIt() {
    // Old tables in the standard folder, so the check run at show passes.
    S->AddOldTables("Quil+");
    // The alias is left over from an earlier run, pointing elsewhere.
    S->Session.AddStandardAlias(LegacyAliasName, "c:\\quil+03", "DBASE");
    S->Session.SaveConfigFile();
    S->Show();
    QVERIFY(ShownErrors.empty());
    QCOMPARE(S->StoredAliasPath(), std::string("c:\\quil+"));
    // Show pauses once, for 400 ms, before its check.
    QCOMPARE(S->Waits, std::vector<long>{400});
    QCOMPARE(SourceFolder, std::string("c:\\quil+"));
    QCOMPARE(DestFolder, std::string("c:\\reruvovi"));
    QCOMPARE(S->DataModule.Database1->DatabaseFileName(), S->NewDatabase("reruvovi"));
    QVERIFY(S->DataModule.Database1->Connected());
    QVERIFY(TablesOk);
    QVERIFY(S->Form.Panel2->isVisible());
    QVERIFY(!S->Form.Panel3->isVisible());
    // Not opened at start.
    QCOMPARE(S->SwitchedTablesActive(), AllClosed);
  }

  // The store has no alias beforehand, so show adds it with these parameters; with no old tables
  // copied, the check fails and Panel3 shows.
  void ShowCreatesTheAliasOnce() {
    S->Show();
    TLegacySession Reader(TLegacySession::DefaultStoreFile(), TWindowsPathResolver(S->DriveC.Path()));
    const TLegacyAlias Alias = Reader.GetAlias(LegacyAliasName);
    QCOMPARE(Alias.Type, std::string("STANDARD"));
    QCOMPARE(Alias.Param("PATH"), std::string("c:\\quil+"));
    QCOMPARE(Alias.Param("DEFAULT DRIVER"), std::string("DBASE"));
    QVERIFY(!TablesOk);
    QVERIFY(!S->Form.Panel2->isVisible());
    QVERIFY(S->Form.Panel3->isVisible());
  }

  void ChoosingEachAdministrationSwitchesAliasDatabaseAndCheck() {
    S->AddOldTables("quil+02");
    S->Show();
    TForm1& F = S->Form;
    // Index 2 is clicked twice to show that clicking the checked item runs the switch again; the
    // loop ends back at the standard administration.
    for (int Index : {1, 2, 2, 3, 4, 0}) {
      const QByteArray Where = "administration " + QByteArray::number(Index);
      // Index 0 gives an empty suffix, index 3 gives "03".
      const std::string Suffix = Index == 0 ? "" : "0" + std::to_string(Index);
      // A different path in the store shows that every click rewrites it, the same item too.
      S->Session.ModifyAlias(LegacyAliasName, {"PATH=c:\\elders"});
      S->Session.SaveConfigFile();
      // Label6 is shown beforehand so the test can see that every switch hides it.
      F.Label6->show();
      S->Waits.clear();
      S->ClickItem(Index);
      QVERIFY2(ShownErrors.empty(), Where);
      QCOMPARE(F.RadioGroup1ItemIndex(), Index);
      QCOMPARE(F.Label31->text(), QString::fromStdString("c:\\quil+" + Suffix));
      QCOMPARE(F.Label17->text(), QString::fromStdString("c:\\reruvovi" + Suffix));
      QCOMPARE(S->StoredAliasPath(), "c:\\quil+" + Suffix);
      QCOMPARE(S->DataModule.Database1->DatabaseFileName(), S->NewDatabase("reruvovi" + Suffix));
      QVERIFY2(S->DataModule.Database1->Connected(), Where);
      // Each switch pauses twice for 200 ms.
      QCOMPARE(S->Waits, (std::vector<long>{200, 200}));
      QVERIFY2(!F.Label6->isVisible(), Where);
      // Only quil+02 got old tables, so only index 2 passes: there all seven switched tables open,
      // elsewhere all stay closed, and HulpNT stays closed either way.
      const bool Complete = Index == 2;
      QVERIFY2(TablesOk == Complete, Where);
      QVERIFY2(F.Panel2->isVisible() == Complete && F.Panel3->isVisible() == !Complete, Where);
      QVERIFY2(S->SwitchedTablesActive() == (Complete ? AllOpen : AllClosed), Where);
      QVERIFY2(!S->DataModule.HulpNT->Active(), Where);
    }
  }

  void CheckClearsStatusAndFailsOnAMissingTable() {
    S->AddOldTables("quil+01");
    // Without begroting.dbf the set of old tables is incomplete, so the check must fail.
    fs::remove(fs::path(S->DriveC.Path()) / "quil+01" / "begroting.dbf");
    S->Show();
    // Status text and gauge are set before the switch so the test can see that the check clears
    // them.
    S->Form.SetStatusText("Leden worden overgezet");
    S->Form.SetGaugePosition(40);
    S->ClickItem(1);
    QVERIFY(!TablesOk);
    QVERIFY(!S->Form.Panel2->isVisible());
    QVERIFY(S->Form.Panel3->isVisible());
    QCOMPARE(S->Form.Label45->text(), QString());
    QCOMPARE(S->Form.Gauge1->value(), 0);
    QCOMPARE(S->SwitchedTablesActive(), AllClosed);
  }

  void StartWithAFailedCheckDoesNothing() {
    S->Show();
    S->Form.Label6->show();
    // No old tables, so the check failed at show; Start then only hides Label6 and reports
    // nothing.
    QTest::mouseClick(S->Form.StartButton, Qt::LeftButton);
    QVERIFY(!S->Form.Label6->isVisible());
    QVERIFY(S->Form.Panel3->isVisible());
    QVERIFY(ShownErrors.empty());
  }

  void StartCopiesTheTablesAndSideFilesThenShowsTheLabel() {
    S->AddOldTables("quil+01");
    // A logo record naming a file in the administration's own folder is written as logonaam.dat,
    // one of the side files Start handles.
    const TLogoNameRecord Logo = EncodeLogoNameRecord("c:\\quil+01\\logo.jpg");
    test::WriteBytes(fs::path(S->DriveC.Path()) / "quil+01" / "logonaam.dat", {Logo.begin(), Logo.end()});
    S->Show();
    S->ClickItem(1);
    S->Waits.clear();
    QTest::mouseClick(S->Form.StartButton, Qt::LeftButton);
    QVERIFY(ShownErrors.empty());
    QVERIFY(S->Form.Label6->isVisible());
    QCOMPARE(S->Form.Label45->text(), QStringLiteral("*.rtf naar *.rtf"));
    // The gauge ends at 12 and the status line at the last side-file step.
    QCOMPARE(S->Form.Gauge1->value(), 12);
    // The table steps pause five times, the side files four times.
    QCOMPARE(S->Waits, (std::vector<long>{1000, 1000, 1000, 1000, 1000, 300, 300, 300, 300}));
    S->DataModule.ledentabel->Open();
    // The fixture's two member records reach the destination table.
    QCOMPARE(S->DataModule.ledentabel->RecordCount(), int64_t{2});
    S->DataModule.ledentabel->Close();
    QCOMPARE(S->SwitchedTablesActive(), AllClosed);
  }

  void TheGaugeKeepsItsPositionWithinItsMaximum() {
    TForm1& F = S->Form;
    F.SetGaugeMaximum(2);
    // A position beyond the maximum is clamped to it and shows as 100%; a negative one is clamped
    // to 0.
    F.SetGaugePosition(5);
    QCOMPARE(F.Gauge1->value(), 2);
    QCOMPARE(F.Gauge1->text(), QStringLiteral("100%"));
    F.SetGaugePosition(-1);
    QCOMPARE(F.Gauge1->value(), 0);
    // No maximum: an empty bar, not a busy indicator.
    F.SetGaugeMaximum(0);
    F.SetGaugePosition(3);
    QCOMPARE(F.Gauge1->value(), 0);
    QVERIFY(F.Gauge1->maximum() > F.Gauge1->minimum());
  }

  void StopAndTheSystemMenuCloseTheSameWay() {
    for (bool ByStopButton : {true, false}) {
      // Calling init by hand gives each way of closing fresh globals and a fresh setup, since
      // QTest calls init only once per slot.
      init();
      S->AddOldTables("quil+03");
      S->Show();
      S->ClickItem(3);
      QCOMPARE(S->SwitchedTablesActive(), AllOpen);
      if (ByStopButton) QTest::mouseClick(S->Form.StopButton, Qt::LeftButton);
      else QVERIFY(S->Form.close());
      QVERIFY(!S->Form.isVisible());
      QCOMPARE(S->SwitchedTablesActive(), AllClosed);
      QVERIFY(!S->DataModule.Database1->Connected());
      QVERIFY(ShownErrors.empty());
    }
  }

  void ASwitchToAMissingNewDatabaseKeepsThePreviousPanel() {
    S->AddOldTables("quil+");
    S->AddOldTables("quil+02");
    // Administration 2 has its old tables but no new database.
    fs::remove(S->NewDatabase("reruvovi02"));
    S->Show();
    // Switching to 0 first leaves Panel2 showing from a passing check, so the test can see that
    // the failed switch keeps it.
    S->ClickItem(0);
    QVERIFY(S->Form.Panel2->isVisible());
    S->ClickItem(2);
    const QString Expected =
        QString::fromStdString("Database1: Database file '" + S->NewDatabase("reruvovi02") + "' does not exist");
    QCOMPARE(ShownErrors, std::vector<QString>{Expected});
    // The switch stopped at the connect: folders and database name the new
    // administration, the check and the labels are those of the previous one.
    QCOMPARE(SourceFolder, std::string("c:\\quil+02"));
    QCOMPARE(DestFolder, std::string("c:\\reruvovi02"));
    QCOMPARE(S->StoredAliasPath(), std::string("c:\\quil+02"));
    QVERIFY(!S->DataModule.Database1->Connected());
    QVERIFY(S->Form.Panel2->isVisible());
    QVERIFY(!S->Form.Panel3->isVisible());
    QVERIFY(TablesOk);
    QCOMPARE(S->SwitchedTablesActive(), AllClosed);
    QCOMPARE(S->Form.Label17->text(), QStringLiteral("c:\\reruvovi"));
    QVERIFY(S->Form.isVisible());
  }

  void AMissingStandardDatabaseEndsTheStartWithItsMessage() {
    // Without the setup's module, which holds the database name "quil".
    S.reset();
    test::TTempFolder EmptyDriveC;
    TLegacySession Session(TLegacySession::DefaultStoreFile(), TWindowsPathResolver(EmptyDriveC.Path()));
    // The application object created in main; the cast gives CreateDataModule1 its concrete type.
    const auto& App = *dynamic_cast<const TOverzettenApplication*>(QCoreApplication::instance());
    // With no database file, CreateDataModule1 returns null and reports the connect error, whose
    // path uses the folder name RERUVOVI.
    QVERIFY(CreateDataModule1(App, Session) == nullptr);
    const QString Expected = QString::fromStdString("Database1: Database file '" +
                                                    EmptyDriveC.File("RERUVOVI/reruvovi.vev") + "' does not exist");
    QCOMPARE(ShownErrors, std::vector<QString>{Expected});

    // With the file there it loads, without a message.
    ShownErrors.clear();
    test::TTempFolder DriveC;
    // Static, so it can fill a drive without a window setup.
    TWindowSetup::AddNewDatabases(DriveC);
    TLegacySession Complete(TLegacySession::DefaultStoreFile(), TWindowsPathResolver(DriveC.Path()));
    const std::unique_ptr<TDataModule1> Loaded = CreateDataModule1(App, Complete);
    QVERIFY(Loaded && Loaded->Database1->Connected());
    QVERIFY(ShownErrors.empty());
  }

  void AnErrorStopsItsHandlerAndTheWindowGoesOn() {
    S->AddOldTables("quil+");
    S->Show();
    S->ClickItem(0);
    QCOMPARE(S->SwitchedTablesActive(), AllOpen);
    // The alias store cannot be read: the switch fails in the middle.
    const fs::path Store = TLegacySession::DefaultStoreFile();
    // The store's bytes are saved, then the file is replaced by a folder so reading it fails; the
    // error names the store's path.
    const std::vector<uint8_t> Saved = test::ReadBytes(Store);
    fs::remove(Store);
    fs::create_directory(Store);
    S->ClickItem(1);
    QCOMPARE(ShownErrors.size(), size_t(1));
    QVERIFY2(ShownErrors[0].contains(QString::fromStdString(Store.string())), ShownErrors[0].toUtf8());
    // The steps before the error are done, those after it are not.
    QCOMPARE(S->SwitchedTablesActive(), AllClosed);
    // SourceFolder is already set for administration 1 while Label31 still shows the standard
    // folder.
    QCOMPARE(SourceFolder, std::string("c:\\quil+01"));
    QCOMPARE(S->Form.Label31->text(), QStringLiteral("c:\\quil+"));
    QVERIFY(S->Form.Panel2->isVisible());
    QVERIFY(S->Form.isVisible());

    fs::remove(Store);
    test::WriteBytes(Store, Saved);
    // With the store restored, the same item switches fully: no new error, the labels follow, and
    // Panel3 shows because quil+01 has no old tables.
    S->ClickItem(1);
    QCOMPARE(ShownErrors.size(), size_t(1));
    QCOMPARE(S->Form.Label31->text(), QStringLiteral("c:\\quil+01"));
    QVERIFY(S->Form.Panel3->isVisible());
  }

  void ATableThatPassesTheCheckButCannotBeOpenedStopsTheOpening() {
    S->AddOldTables("quil+04");
    // Present, so the check passes, but not a table.
    std::ofstream(fs::path(S->DriveC.Path()) / "quil+04" / "teontvangen.dbf", std::ios::trunc) << "geen tabel";
    S->Show();
    S->ClickItem(4);
    // One error, from the opening, while the check itself passed.
    QCOMPARE(ShownErrors.size(), size_t(1));
    QVERIFY(TablesOk);
    QVERIFY(S->Form.Panel2->isVisible());
    // Opened in the order LedenNT, RekNT, JourNT, TeontNT, ...: those before the bad one stay open.
    QCOMPARE(S->SwitchedTablesActive(), (std::vector<bool>{true, true, true, false, false, false, false}));
    // Label31 still shows the standard folder: the failed opening ends the switch before the
    // labels change.
    QCOMPARE(S->Form.Label31->text(), QStringLiteral("c:\\quil+"));
  }

  void ErrorTextsAreReadAsUtf8OrAsTheEnginesEightBitText() {
    // Valid UTF-8 comes through unchanged.
    QCOMPARE(ErrorMessageText("Map c:\\quil+ \xC3\xA9\xC3\xA9n"), QString::fromUtf8("Map c:\\quil+ \xC3\xA9\xC3\xA9n"));
    // This text is not valid UTF-8, so its bytes are read as the engine's eight-bit text; the
    // expected value gives the same text in UTF-8.
    QCOMPARE(ErrorMessageText("Veld \xE9\xE9n \x80"), QString::fromUtf8("Veld \xC3\xA9\xC3\xA9n \xE2\x82\xAC"));
  }

  void AnyEventHandlersErrorReachesTheErrorBox() {
    TFailingObject Failing;
    QEvent Event(QEvent::User);
    // sendEvent returns false because the application catches the throw, reports its message and
    // treats the event as unhandled.
    QVERIFY(!QCoreApplication::sendEvent(&Failing, &Event));
    QCOMPARE(ShownErrors, std::vector<QString>{QStringLiteral("Gebeurtenis mislukt")});
  }

  void AnErrorAtShowLeavesTheWindowUpWithoutACheck() {
    S.reset();
    // The configuration folder is a file here, so the alias cannot be saved at show.
    S = std::make_unique<TWindowSetup>(true);
    S->Show();
    QCOMPARE(ShownErrors.size(), size_t(1));
    // No waits: show stops at the error before its pause, and the folders are never set.
    QVERIFY(S->Waits.empty());
    QVERIFY(S->Form.isVisible());
    QVERIFY(!TablesOk);
    QVERIFY(SourceFolder.empty());
  }
};

}  // namespace vev

int main(int argc, char** argv) {
  // Set before the application is constructed, since the platform plugin is chosen during
  // construction.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  vev::TOverzettenApplication App(argc, argv);
  // Errors are collected into ShownErrors instead of being shown in a box, so tests can compare
  // the exact messages.
  App.SetErrorReporter([](const QString& Message) { vev::ShownErrors.push_back(Message); });
  vev::Form1Test Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "form1_test.moc"
