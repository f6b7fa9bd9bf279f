// The batch transfer: switch, check, tables, side files, reported on a terminal.
#include "app/batch_transfer.h"

#include <exception>
#include <memory>

#include "app/administration.h"
#include "app/administration_switch.h"
#include "app/data_module1.h"
#include "app/folder_check.h"
#include "app/side_file_transfer.h"
#include "app/table_transfer.h"
#include "app/terminal_progress.h"
#include "app/transfer_globals.h"
#include "engine/base/code_page.h"

namespace vev {

namespace {

// Turns the engine's Windows-1252 message into UTF-8 and prefixes it with the program name, so
// every error line on Err starts with "overzetten:".
void ReportError(std::ostream& Err, const char* Message) {
  // Messages are the engine's 8-bit text; terminals read UTF-8.
  Err << "overzetten: " << Win1252ToUtf8(Message) << '\n';
}

}  // namespace

int RunBatchTransfer(TLegacySession& Session, size_t Index, std::ostream& Out, std::ostream& Err,
                     bool Interactive) {
  // Made outside the try so the catch can still close the progress line before the error is
  // printed.
  TTerminalProgress Progress(Out, Interactive);
  try {
    // Built inside the try: a missing standard database file already fails while the module loads,
    // and the run then ends with ExitNotTransferred through the catch.
    TDataModule1 DataModule1(Session);
    EnsureLegacyAlias(Session);
    SwitchAdministration(DataModule1, Index);
    const TAdministration& Chosen = AdministrationByIndex(Index);
    // TablesOk is the shared flag that the window's check also sets. It is checked against the
    // administration's CheckedFolder, not the alias path.
    TablesOk = LegacyTablesPresent(Session.PathResolver(), Chosen.CheckedFolder);
    if (!TablesOk) {
      Err << "overzetten: MAPPEN/BESTANDEN NIET OK: Bestanden kunnen NIET worden overgezet (" << SourceFolder
          << ")\n";
      return ExitNotTransferred;
    }
    Out << "Map: " << SourceFolder << " naar " << DestFolder << '\n';
    TransferTables(DataModule1, Progress);
    TransferSideFiles(Session.PathResolver(), SourceFolder, DestFolder, Progress);
    Progress.Finish();
    Out << "Administratie overgezet\n";
    return ExitTransferred;
  } catch (const std::exception& Error) {
    // Closing the progress line and flushing Out first keeps the error text from landing in the
    // middle of a half-drawn bar when both streams share one terminal.
    Progress.Finish();
    Out.flush();
    ReportError(Err, Error.what());
    return ExitNotTransferred;
  }
}

}  // namespace vev
