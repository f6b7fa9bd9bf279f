// Parsing the command line of overzetten with CLI11.
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/administration.h"

namespace vev {

int ReportUsageError(const std::string& Message) {
  std::fprintf(stderr, "overzetten: %s\nTry 'overzetten --help'.\n", Message.c_str());
  return ExitUsage;
}

std::optional<int> ParseCommandLine(int argc, const char* const* argv, TCommandLine& Result) {
  CLI::App App("Transfers a Quil+ administration into Reruvovi.", "overzetten");
  // The GUI toolkit's own options pass through untouched.
  App.allow_extras();
  std::string DriveC;
  CLI::Option* DriveCOption =
      App.add_option("--drive-c", DriveC, "host folder that stands for drive C: (default: $RERUVOVI_DRIVE_C, "
                                          "else ~/.wine/drive_c)")
          ->type_name("DIR");
  // The Range check makes an N outside 0 to AdministrationCount - 1 a ParseError, so "--batch 5"
  // exits with ExitUsage.
  size_t Batch = 0;
  CLI::Option* BatchOption =
      App.add_option("--batch", Batch,
                     "transfer administration N without a window (0 standard, 1 to 4 Quil+01 to Quil+04) and exit")
          ->type_name("N")
          ->check(CLI::Range(size_t{0}, AdministrationCount - 1));
  std::string MakeDemo;
  // Giving --make-demo together with --drive-c or --batch is rejected by CLI11 as a parse error.
  CLI::Option* MakeDemoOption =
      App.add_option("--make-demo", MakeDemo,
                     "write a drive C: with two sample administrations (old tables and new database files) into "
                     "DIR and exit; refuses when DIR already holds one of their folders")
          ->type_name("DIR")
          ->excludes(DriveCOption)
          ->excludes(BatchOption);
  try {
    App.parse(argc, argv);
  } catch (const CLI::Success& Done) {  // --help: printed, nothing else to do
    // App.exit prints the help text and answers the success status.
    return App.exit(Done);
  } catch (const CLI::ParseError& Error) {
    return ReportUsageError(Error.what());
  }
  if (DriveCOption->count() > 0) {
    // A value that was given but is empty, such as --drive-c "", is a usage error rather than an
    // empty host folder.
    if (DriveC.empty()) return ReportUsageError("--drive-c needs a folder");
    Result.DriveC = DriveC;
  }
  Result.OtherArguments = App.remaining();
  if (MakeDemoOption->count() > 0) {
    if (MakeDemo.empty()) return ReportUsageError("--make-demo needs a folder");
    // --make-demo ends the program without a window, so leftover arguments would have no one to
    // take them.
    if (!Result.OtherArguments.empty())
      return ReportUsageError("unknown argument '" + Result.OtherArguments.front() + "'");
    Result.MakeDemo = MakeDemo;
  }
  if (BatchOption->count() > 0) {
    // Without a window nobody takes the GUI toolkit's options.
    if (!Result.OtherArguments.empty())
      return ReportUsageError("unknown argument '" + Result.OtherArguments.front() + "'");
    Result.Batch = Batch;
  }
  return std::nullopt;
}

}  // namespace vev
