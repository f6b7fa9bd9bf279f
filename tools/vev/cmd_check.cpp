// vev check: verifies the structures of a database file and lists every violation with its page.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/disk/database_checker.h"
#include "engine/disk/disk_page_manager.h"
#include "tools/vev/command.h"
#include "tools/vev/command_line.h"

namespace vevtool {
namespace {

struct TCheckOptions {
  std::string FileName;
  std::string Password;
};

// Opens the file for reading, runs the checker and prints one line per violation. Any violation
// makes the exit status a failure; otherwise it prints the page total from the file header.
int RunCheck(const TCheckOptions& Options) {
  const std::string& FileName = Options.FileName;
  vev::TVEVDiskPageManager Manager;
  OpenDatabaseForReading(Manager, FileName, Options.Password);
  vev::TVEVDatabaseReport Report = vev::TVEVDatabaseChecker(Manager).Run();
  for (const vev::TVEVCheckViolation& V : Report.Violations) {
    // A negative page number marks a violation that concerns the file as a whole.
    if (V.PageNo < 0)
      std::printf("file: %s\n", V.Text.c_str());
    else
      std::printf("page %d: %s\n", V.PageNo, V.Text.c_str());
  }
  if (!Report.Violations.empty()) {
    size_t Count = Report.Violations.size();
    std::printf("%s: %zu problem%s found\n", FileName.c_str(), Count, Count == 1 ? "" : "s");
    return ExitFailure;
  }
  std::printf("%s: ok, %d pages checked\n", FileName.c_str(), Manager.Header.TotalPageCount);
  return ExitOk;
}

// The options live in a shared pointer, so the returned closure still sees the values CLI11 fills
// in during parsing, after SetupCheck has returned.
TVevRun SetupCheck(CLI::App& Command) {
  auto Options = std::make_shared<TCheckOptions>();
  Command.add_option("FILE", Options->FileName, "the database file")->required();
  Command.add_option("--password", Options->Password, "the password of an encrypted file");
  return [Options] { return RunCheck(*Options); };
}

// This static object registers the command before main runs.
TVevCommandRegistrar Registrar({"check", "verify the structures of a database and list every problem", SetupCheck});

}  // namespace
}  // namespace vevtool
