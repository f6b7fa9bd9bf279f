// vev repair: copies every table of a damaged database file, record by readable record, into a new file and reports what it kept.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/components/database_repair.h"
#include "engine/components/vev_database.h"
#include "engine/disk/database_checker.h"
#include "engine/disk/database_system_files.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/disk/stored_table.h"
#include "tools/vev/command.h"
#include "tools/vev/command_line.h"

namespace vevtool {
namespace {

namespace fs = std::filesystem;

// An empty Output makes RunRepair work in place: it writes beside FILE, then swaps the copy in.
struct TRepairOptions {
  std::string FileName;
  std::string Password;
  std::string Output;
};

// The record count each table's counters give, where they can be read: what
// the table held before the damage, to set against what the copy kept.
std::map<std::string, int64_t> StoredRecordCounts(const TRepairOptions& Options) {
  std::map<std::string, int64_t> Counts;
  // Any failure to open the file or its system files ends here with an empty or partial map. The
  // repair run then gives the real error, and tables without a figure print only their kept count.
  try {
    vev::TVEVDiskPageManager Manager;
    OpenDatabaseForReading(Manager, Options.FileName, Options.Password);
    // The read lock is held for the whole scope. The header is read after taking it, so the table
    // list comes from one consistent state.
    vev::TVEVDatabaseReadLock Lock(Manager);
    Manager.ReadHeader();
    vev::TVEVDatabaseSystemFiles Files(Manager);
    Files.OpenSystemFiles();
    for (const vev::TVEVTableListEntry& Entry : Files.TableList().Entries()) {
      try {
        vev::TVEVStoredTable Table(Manager, Entry);
        Table.ReadCounters();
        Counts[Entry.Name] = Table.RecordCount();
      } catch (const std::exception&) {
        // A table without readable counters is reported without the figure.
      }
    }
  } catch (const std::exception&) {
    // The repair itself reports why the file cannot be read.
  }
  return Counts;
}

// With a stored count this prints "ORDERS: 95 of 100 records kept". Without one it prints "ORDERS:
// 95 records kept". The plural follows RecordsKept, not the stored count.
void PrintTable(const vev::TVEVDatabaseRepair::TTableResult& Table, const std::map<std::string, int64_t>& Stored) {
  auto Before = Stored.find(Table.Name);
  std::string Kept = std::to_string(Table.RecordsKept);
  if (Before != Stored.end()) Kept += " of " + std::to_string(Before->second);
  std::printf("%s: %s record%s kept", Table.Name.c_str(), Kept.c_str(), Table.RecordsKept == 1 ? "" : "s");
  if (!Table.Error.empty()) std::printf("; cannot be read: %s", Table.Error.c_str());
  std::printf("\n");
}

// The error_code overload never throws; an error reading the path counts as "does not exist".
bool Exists(const std::string& Name) {
  std::error_code Error;
  return fs::exists(Name, Error);
}

// For data.vev in place, the copy goes to data.vev.tmp, then the original becomes data.vev.bak and
// the copy takes its name. With --output, only that file is written.
int RunRepair(const TRepairOptions& Options) {
  const bool InPlace = Options.Output.empty();
  const std::string Target = InPlace ? Options.FileName + ".tmp" : Options.Output;
  const std::string Backup = Options.FileName + ".bak";
  if (!fs::is_regular_file(Options.FileName)) {
    std::fprintf(stderr, "vev repair: %s: no such file\n", Options.FileName.c_str());
    return ExitFailure;
  }
  // Nothing the user has is overwritten.
  std::vector<std::string> MustNotExist{Target};
  if (InPlace) MustNotExist.push_back(Backup);
  for (const std::string& Name : MustNotExist) {
    if (Exists(Name)) {
      std::fprintf(stderr, "vev repair: %s exists already; move it away first\n", Name.c_str());
      return ExitFailure;
    }
  }
  // The counts are read from the original before the repair touches anything.
  const std::map<std::string, int64_t> Stored = StoredRecordCounts(Options);

  vev::TVEVDatabase Database;
  Database.SetDatabaseName("RepairSource");
  Database.SetDatabaseFileName(Options.FileName);
  Database.SetPassword(Options.Password);
  Database.SetSilentMode(true);
  vev::TVEVDatabaseRepair Repair(Database, true);
  std::string Message;
  bool Done = false;
  try {
    Done = Repair.Run(Target, Message);
  } catch (...) {
    std::error_code Ignored;
    fs::remove(Target, Ignored);
    throw;
  }
  if (!Done) {
    std::error_code Ignored;
    fs::remove(Target, Ignored);
    std::fprintf(stderr, "vev repair: %s", Message.empty() ? "the copy failed\n" : Message.c_str());
    return ExitFailure;
  }
  if (InPlace) {
    // These overloads throw on failure. The original is moved aside first, so if the second rename
    // fails, both files still exist under .bak and .tmp.
    fs::rename(Options.FileName, Backup);
    fs::rename(Target, Options.FileName);
  }
  int64_t Kept = 0;
  size_t Unreadable = 0;
  for (const auto& Table : Repair.Tables()) {
    PrintTable(Table, Stored);
    Kept += Table.RecordsKept;
    if (!Table.Error.empty()) ++Unreadable;
  }
  // Tables with an error still count in Count. With 5 tables and 1 unreadable, the line says "4
  // tables copied" and then "1 table could not be read".
  const size_t Count = Repair.Tables().size();
  std::printf("%s: %zu table%s copied, %lld record%s kept", InPlace ? Options.FileName.c_str() : Target.c_str(),
              Count - Unreadable, Count - Unreadable == 1 ? "" : "s", static_cast<long long>(Kept),
              Kept == 1 ? "" : "s");
  if (Unreadable > 0) std::printf(", %zu table%s could not be read", Unreadable, Unreadable == 1 ? "" : "s");
  std::printf("\n");
  if (InPlace) std::printf("the original file is kept as %s\n", Backup.c_str());
  // The copy stays in place even on failure; the status only signals that some table was lost.
  return Unreadable == 0 ? ExitOk : ExitFailure;
}

TVevRun SetupRepair(CLI::App& Command) {
  auto Options = std::make_shared<TRepairOptions>();
  Command.add_option("FILE", Options->FileName, "the database file")->required();
  Command.add_option("--password", Options->Password, "the password of an encrypted file");
  Command.add_option("--output", Options->Output, "write the repaired copy here and leave FILE as it is");
  return [Options] { return RunRepair(*Options); };
}

TVevCommandRegistrar Registrar({"repair", "copy every readable record of a damaged database into a new file",
                                SetupRepair});

}  // namespace
}  // namespace vevtool
