// Parsing the command line of overzetten with CLI11.
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>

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
  try {
    App.parse(argc, argv);
  } catch (const CLI::Success& Done) {  // --help: printed, nothing else to do
    return App.exit(Done);
  } catch (const CLI::ParseError& Error) {
    return ReportUsageError(Error.what());
  }
  if (DriveCOption->count() > 0) {
    if (DriveC.empty()) return ReportUsageError("--drive-c needs a folder");
    Result.DriveC = DriveC;
  }
  Result.OtherArguments = App.remaining();
  return std::nullopt;
}

}  // namespace vev
