// overzetten --batch: a complete run on a terminal, a failed check, an error that ends the run,
// the progress bar, and the program itself without a display.
#include "app/batch_transfer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/logo_name_file.h"
#include "app/terminal_progress.h"
#include "app/transfer/transfer_test_support.h"
#include "support/tool_run.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

// Builds on the administration fixture and adds a logo-name file to the old folder quil+, so a run
// has every side file to copy.
class BatchTransferTest : public test::TAdministrationFixture {
 protected:
  void SetUp() override {
    TAdministrationFixture::SetUp();
    AddLogoNameFile();
  }
  void AddLogoNameFile() const {
    // The record names the logo in the old folder; the run must rewrite it to the new one.
    const TLogoNameRecord Record = EncodeLogoNameRecord("c:\\quil+\\logo.jpg");
    std::ofstream(DriveC / "quil+" / "logonaam.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(Record.data()), static_cast<std::streamsize>(Record.size()));
  }
  // The batch run has a data module of its own; the test's is let go first.
  int RunBatch() {
    DataModule.reset();
    // Both streams are emptied so the output of each run is checked on its own.
    Out.str("");
    Err.str("");
    // 0 is the administration number, as --batch 0 gives on the command line.
    return RunBatchTransfer(Session, 0, Out, Err, false);
  }
  size_t MemberCount() { return test::DestinationRows(*Module().ledentabel).size(); }

  std::ostringstream Out;
  std::ostringstream Err;
};

TEST_F(BatchTransferTest, PrintsEachStatusTextWithItsBarAndCompletes) {
  ASSERT_EQ(RunBatch(), ExitTransferred) << Err.str();
  auto Bar = TTerminalProgress::Bar;
  // Each copied file prints its status line and then its bar. The position may pass the maximum
  // (rekeningen: 5 of 2) and still draw a full bar, an empty table draws Bar(0, 0), and the five
  // side files share one gauge of 12 that moves 0, 2, 4, 8, 12.
  const std::string Expected = "Map: c:\\quil+ naar c:\\reruvovi\n"
                               "leden.dbf naar reruvovi.vev\n" + Bar(2, 2) + "\n"
                               "rekeningen.dbf naar rekeningen.vev\n" + Bar(5, 2) + "\n"
                               "teontvangen.dbf naar reruvovi.vev\n" + Bar(3, 3) + "\n"
                               "tebetalen.dbf naar reruvovi.vev\n" + Bar(0, 0) + "\n"
                               "journaal.dbf naar reruvovi.vev\n" + Bar(1, 1) + "\n"
                               "mailtjes.dbf naar reruvovi.vev\n" + Bar(1, 1) + "\n"
                               "contribuutlogo.jpg naar contribuutlogo.jpg\n" + Bar(0, 12) + "\n"
                               "contribuutlogo.bmp naar contribuutlogo.bmp\n" + Bar(2, 12) + "\n"
                               "logonaam.dat naar logonaam.dat\n" + Bar(4, 12) + "\n"
                               "instellst.dat naar instellst.dat\n" + Bar(8, 12) + "\n"
                               "*.rtf naar *.rtf\n" + Bar(12, 12) + "\n"
                               "Administratie overgezet\n";
  EXPECT_EQ(Out.str(), Expected);
  EXPECT_EQ(Err.str(), "");
  EXPECT_EQ(MemberCount(), 2u);
  // The copied logo-name file keeps the record size and names the logo in c:\reruvovi.
  const std::vector<uint8_t> Stored = test::ReadBytes(DriveC / "reruvovi" / "logonaam.dat");
  ASSERT_EQ(Stored.size(), LogoNameRecordSize);
  TLogoNameRecord Record;
  std::copy(Stored.begin(), Stored.end(), Record.begin());
  EXPECT_EQ(DecodeLogoNameRecord(Record), "c:\\reruvovi\\logo.jpg");
}

TEST_F(BatchTransferTest, AFailedCheckCopiesNothingAndAnErrorEndsTheRun) {
  ASSERT_EQ(RunBatch(), ExitTransferred) << Err.str();
  // The old folder lacks a table: the check fails and the new tables keep what they hold.
  fs::rename(DriveC / "quil+" / "begroting.dbf", DriveC / "begroting.dbf");
  // The check runs before any copy, so nothing goes to standard output and the two members from
  // the first run stay.
  EXPECT_EQ(RunBatch(), ExitNotTransferred);
  EXPECT_NE(Err.str().find("MAPPEN/BESTANDEN NIET OK"), std::string::npos) << Err.str();
  EXPECT_EQ(Out.str(), "");
  EXPECT_EQ(MemberCount(), 2u);

  // Without a logo-name file in either folder the side files fail after the tables.
  UseOldTables("quil_empty");
  // The first run copied logonaam.dat to the new folder; removing it leaves neither folder with
  // one.
  fs::remove(DriveC / "reruvovi" / "logonaam.dat");
  EXPECT_EQ(RunBatch(), ExitNotTransferred);
  // The error text begins with the program name and a colon.
  EXPECT_EQ(Err.str().rfind("overzetten: ", 0), 0u) << Err.str();
  EXPECT_NE(Out.str().find("logonaam.dat naar logonaam.dat\n"), std::string::npos);
  EXPECT_EQ(Out.str().find("Administratie overgezet"), std::string::npos);
  // The tables were already copied from the empty set, so the members are gone although the run
  // failed.
  EXPECT_EQ(MemberCount(), 0u);
}

TEST(TerminalProgressTest, TheBarKeepsWithinItsMaximumAndRedrawsInPlaceOnATerminal) {
  const std::string Full(40, '#'), Empty(40, '-');
  struct TCase {
    int32_t Position, Maximum;
    std::string Bar;
  };
  // The bar is 40 characters wide and drawn in whole steps: 1 of 3 gives 40/3 = 13.3, so 13 marks
  // and 33 percent. A position below 0 or a maximum of 0 draws an empty bar, and a position above
  // the maximum draws a full one.
  const TCase Cases[] = {{0, 10, "[" + Empty + "] 0%"},
                         {5, 10, "[" + std::string(20, '#') + std::string(20, '-') + "] 50%"},
                         {1, 3, "[" + std::string(13, '#') + std::string(27, '-') + "] 33%"},
                         {7, 2, "[" + Full + "] 100%"},
                         {-4, 2, "[" + Empty + "] 0%"},
                         {3, 0, "[" + Empty + "] 0%"}};
  for (const TCase& Case : Cases)
    EXPECT_EQ(TTerminalProgress::Bar(Case.Position, Case.Maximum), Case.Bar) << Case.Position << "/" << Case.Maximum;

  std::ostringstream Out;
  // true marks the stream as a terminal, so the bar is redrawn in place after a carriage return.
  TTerminalProgress Progress(Out, true);
  Progress.SetStatusText("leden.dbf naar reruvovi.vev");
  Progress.SetGaugeMaximum(2);
  Progress.SetGaugePosition(2);
  Progress.Finish();
  const std::string Text = Out.str();
  // The status text ends with a line break, and the first drawing of the bar starts with '\r'.
  EXPECT_EQ(Text.rfind("leden.dbf naar reruvovi.vev\n\r", 0), 0u);
  // Finish leaves the last bar, at 100 percent, on the line and ends it with a line break.
  EXPECT_EQ(Text.substr(Text.size() - 2 - ("[" + Full + "] 100%").size()), "\r[" + Full + "] 100%\n");
}

#ifdef VEV_OVERZETTEN_PATH
TEST_F(BatchTransferTest, TheProgramRunsWithoutADisplay) {
  // Removing the display variables makes the program run without a window system; XDG_CONFIG_HOME
  // points it at the fixture's alias store.
  const std::string Command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME='" +
                              Config.Path() + "' '" VEV_OVERZETTEN_PATH "' --batch 0 --drive-c '" + DriveC.Path() + "'";
  const test::TToolResult Result = test::RunShell(Command);
  EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
  EXPECT_NE(Result.Out.find("Administratie overgezet"), std::string::npos) << Result.Out;
  EXPECT_EQ(MemberCount(), 2u);
}
#endif

}  // namespace
}  // namespace vev
