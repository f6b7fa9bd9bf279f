// vev check: verifies the structures of a database file and lists every violation with its page.
#include <cstdio>
#include <string>

#include "engine/disk/database_checker.h"
#include "engine/disk/disk_page_manager.h"
#include "tools/vev/command.h"
#include "tools/vev/command_line.h"

namespace vevtool {
namespace {

int RunCheck(const std::vector<std::string>& Arguments) {
  std::string Error;
  auto Args = ParseArgs(Arguments, {"--password"}, {}, Error);
  if (!Args) return UsageError(Error);
  if (Args->Positional.size() != 1) return UsageError("check needs exactly one FILE");
  const std::string& FileName = Args->Positional[0];
  vev::TVEVDiskPageManager Manager;
  OpenDatabaseForReading(Manager, FileName, Args->Value("--password"));
  vev::TVEVDatabaseReport Report = vev::TVEVDatabaseChecker(Manager).Run();
  for (const vev::TVEVCheckViolation& V : Report.Violations) {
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

TVevCommandRegistrar Registrar({"check", "check FILE [--password TEXT]",
                                "verify the structures of a database and list every problem", RunCheck});

}  // namespace
}  // namespace vevtool
