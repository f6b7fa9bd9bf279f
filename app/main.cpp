// overzetten: transfers one Quil+ administration into Reruvovi.
//
// With --batch N it transfers administration N without a window and exits;
// with --make-demo DIR it writes a drive C: to try it on and exits.
//
// Start-up order: the application object, then the data module (every table
// component; the destination database opens while it loads), then the window,
// then the event loop until the window closes.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/batch_transfer.h"
#include "app/command_line.h"
#include "app/data_module1.h"
#include "app/dialogs/qt_user_interaction.h"
#include "app/form1.h"
#include "app/legacy/legacy_session.h"
#include "app/legacy/windows_path.h"
#include "app/make_demo.h"
#include "app/overzetten_application.h"
#include "app/start_up.h"

int main(int argc, char** argv) {
  vev::TCommandLine CommandLine;
  if (const std::optional<int> ExitStatus = vev::ParseCommandLine(argc, argv, CommandLine)) return *ExitStatus;
  // Before the application object, so that neither needs a display.
  if (CommandLine.MakeDemo) return vev::MakeDemoDriveC(*CommandLine.MakeDemo, argv[0], std::cout, std::cerr);
  if (CommandLine.Batch) {
    // No application object: the batch mode needs no display.
    vev::TLegacySession Session(
        vev::TLegacySession::DefaultStoreFile(),
        vev::TWindowsPathResolver(vev::TWindowsPathResolver::DefaultDriveC(CommandLine.DriveC)));
    return vev::RunBatchTransfer(Session, *CommandLine.Batch, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
  }

  // The toolkit sees only the arguments that are not ours; they must outlive it.
  std::vector<std::string> ToolkitArguments{argv[0]};
  ToolkitArguments.insert(ToolkitArguments.end(), CommandLine.OtherArguments.begin(),
                          CommandLine.OtherArguments.end());
  std::vector<char*> ToolkitArgv;
  for (std::string& Argument : ToolkitArguments) ToolkitArgv.push_back(Argument.data());
  ToolkitArgv.push_back(nullptr);
  int ToolkitArgc = static_cast<int>(ToolkitArguments.size());

  vev::TOverzettenApplication App(ToolkitArgc, ToolkitArgv.data());
  if (ToolkitArgc > 1) return vev::ReportUsageError(std::string("unknown argument '") + ToolkitArgv[1] + "'");
  // The engine asks the user (password, repair, progress) through the window's dialogs.
  vevapp::RegisterQtDialogs();

  vev::TLegacySession LegacySession(vev::TLegacySession::DefaultStoreFile(),
                                    vev::TWindowsPathResolver(vev::TWindowsPathResolver::DefaultDriveC(CommandLine.DriveC)));
  const std::unique_ptr<vev::TDataModule1> DataModule1 = vev::CreateDataModule1(App, LegacySession);
  if (!DataModule1) return 1;
  vev::TForm1 Form1(*DataModule1);
  Form1.show();
  return App.exec();
}
