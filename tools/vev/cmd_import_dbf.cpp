// vev import-dbf: creates a table in a database file from a dBase table and copies its records into it.
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "app/legacy/dbase_file.h"
#include "app/legacy/dbase_import.h"
#include "engine/base/vev_exception.h"
#include "engine/session/local_session.h"
#include "tools/vev/command.h"
#include "tools/vev/command_line.h"

namespace vevtool {
namespace {

struct TImportOptions {
  std::string FileName;
  std::string TableName;
  std::string DbfName;
  std::string Password;
};

constexpr int ProgressBarWidth = 40;

// "[#########...........]  25%  50000/200000" over itself on a terminal.
void DrawProgress(uint64_t Done, uint64_t Total) {
  const uint64_t Percent = Total == 0 ? 100 : Done * 100 / Total;
  const auto Filled = static_cast<int>(Total == 0 ? ProgressBarWidth : Done * ProgressBarWidth / Total);
  std::string Bar(static_cast<size_t>(Filled), '#');
  Bar.append(static_cast<size_t>(ProgressBarWidth - Filled), '.');
  std::fprintf(stderr, "\r[%s] %3llu%%  %llu/%llu", Bar.c_str(), static_cast<unsigned long long>(Percent),
               static_cast<unsigned long long>(Done), static_cast<unsigned long long>(Total));
  std::fflush(stderr);
}

// Clears the progress line, so that what follows (the closing line or an
// error) starts on a clean line.
struct TProgressLine {
  bool Shown = false;
  void Clear() {
    if (Shown) std::fprintf(stderr, "\r%*s\r", ProgressBarWidth + 30, "");
    Shown = false;
  }
  ~TProgressLine() { Clear(); }
};

void OpenSession(vev::TVEVLocalSession& Session, const TImportOptions& Options) {
  RequireDatabaseFile(Options.FileName);
  Session.DatabaseFileName = Options.FileName;
  Session.Password.Password = Options.Password;
  // The import works alone on the file: nobody else may open it meanwhile.
  Session.MultiUser = false;
  Session.Exclusive = true;
  try {
    Session.SetOpen(true);
  } catch (const vev::EVEVException& E) {
    RethrowOpenFailure(Options.FileName, E);
  }
}

int RunImport(const TImportOptions& Options) {
  // The whole dBase table is read and checked before the database is opened,
  // so that a damaged table leaves the database untouched.
  const vev::TDbfFile File(Options.DbfName);
  vev::TVEVLocalSession Session;
  OpenSession(Session, Options);
  TProgressLine Line;
  vev::TDbfImportOptions Import;
  if (::isatty(STDERR_FILENO)) {
    Line.Shown = true;
    Import.Progress = DrawProgress;
  }
  const uint64_t Copied = vev::ImportDbfTable(Session, File, Options.TableName, Import);
  Line.Clear();
  Session.SetOpen(false);
  std::printf("%llu record%s copied from %s into table %s\n", static_cast<unsigned long long>(Copied),
              Copied == 1 ? "" : "s", Options.DbfName.c_str(), Options.TableName.c_str());
  return ExitOk;
}

TVevRun SetupImport(CLI::App& Command) {
  auto Options = std::make_shared<TImportOptions>();
  Command.add_option("FILE", Options->FileName, "the database file (it must exist)")->required();
  Command.add_option("TABLE", Options->TableName, "the new table")
      ->required()
      ->check(CLI::Validator([](std::string& Text) { return Text.empty() ? std::string("must not be empty") : ""; },
                             ""));
  Command.add_option("OLD", Options->DbfName, "the dBase table; its memo file (.dbt) is found beside it")
      ->required()
      ->type_name("OLD.dbf");
  Command.add_option("--password", Options->Password, "the password of an encrypted file");
  return [Options] { return RunImport(*Options); };
}

TVevCommandRegistrar Registrar({"import-dbf", "create a table from a dBase table and copy its records into it",
                                SetupImport});

}  // namespace
}  // namespace vevtool
