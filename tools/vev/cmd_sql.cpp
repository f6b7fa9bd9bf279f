// vev sql: runs SQL statements against a database file and prints what each gave.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/base/code_page.h"
#include "engine/base/vev_exception.h"
#include "engine/components/vev_database.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_result_rows.h"
#include "tools/vev/command.h"
#include "tools/vev/sql_prompt.h"
#include "tools/vev/sql_result_printer.h"

namespace vevtool {
namespace {

constexpr char SQLDatabaseName[] = "VEV_SQL";

struct TSQLOptions {
  std::string File;
  std::string Password;
  std::string Text;
  bool Json = false;
};

// The statements run against the one database component of the command.
class TToolQuery : public vev::TVEVSQLQuery {
 public:
  explicit TToolQuery(vev::TVEVDatabase& Db) : Db(Db) {}
  vev::TVEVDatabase& Database() override { return Db; }

 private:
  vev::TVEVDatabase& Db;
};

void Print(const std::string& Text) {
  std::fwrite(Text.data(), 1, Text.size(), stdout);
  std::fflush(stdout);
}

// Runs Text (UTF-8), printing each statement's result as it completes. The
// engine keeps text in Windows-1252, so the text is converted on the way in.
void RunText(vev::TVEVSQLProcessor& Processor, const std::string& Text, bool Json) {
  Processor.SetSQLText(vev::Utf8ToWin1252(Text));
  Processor.SetCommandDone([Json](vev::TVEVSQLCommand& Command, int64_t RowsAffected) {
    if (!Command.HasResultSet()) return Print(RowsAffectedText(RowsAffected, Json));
    std::unique_ptr<vev::TVEVLocalCursor> Cursor = Command.TakeResultCursor();
    if (!Cursor) return Print(RowsAffectedText(RowsAffected, Json));
    vev::TVEVSQLResultRows Rows(*Cursor);
    Print(ResultSetText(Rows, Json));
  });
  Processor.Execute();
}

std::string ErrorText(const std::exception& Error) { return vev::Win1252ToUtf8(Error.what()); }

// At a terminal: statements until the end of input; an error is shown and
// the prompt goes on.
int RunInteractive(vev::TVEVSQLProcessor& Processor, bool Json) {
  TSQLPrompt Prompt;
  while (std::optional<std::string> Text = Prompt.ReadStatements()) {
    try {
      RunText(Processor, *Text, Json);
    } catch (const std::exception& Error) {
      std::fprintf(stderr, "%s\n", ErrorText(Error).c_str());
    }
  }
  return ExitOk;
}

int RunSQL(const TSQLOptions& Options) {
  vev::TVEVDatabase Database;
  Database.SetDatabaseName(SQLDatabaseName);
  Database.SetDatabaseFileName(Options.File);
  Database.SetPassword(Options.Password);
  Database.SetSilentMode(true);
  Database.SetConnected(true);
  TToolQuery Query(Database);
  int Status = ExitOk;
  {
    vev::TVEVSQLProcessor Processor(Query);
    if (Options.Text.empty() && isatty(STDIN_FILENO)) {
      Status = RunInteractive(Processor, Options.Json);
    } else {
      const std::string Text = Options.Text.empty()
                                   ? std::string(std::istreambuf_iterator<char>(std::cin), {})
                                   : Options.Text;
      try {
        RunText(Processor, Text, Options.Json);
      } catch (const std::exception& Error) {
        std::fprintf(stderr, "vev sql: %s\n", ErrorText(Error).c_str());
        Status = ExitFailure;
      }
    }
  }
  Database.SetConnected(false);
  return Status;
}

TVevRun SetupSQL(CLI::App& Command) {
  auto Options = std::make_shared<TSQLOptions>();
  Command.add_option("FILE", Options->File, "the database file")->required();
  Command.add_option("SQL", Options->Text,
                     "statements separated by \";\" (default: standard input; at a terminal, a prompt)");
  Command.add_flag("--json", Options->Json, "print one JSON line per statement");
  Command.add_option("--password", Options->Password, "the password of an encrypted file");
  return [Options] { return RunSQL(*Options); };
}

TVevCommandRegistrar Registrar({"sql", "run SQL statements against a database file", SetupSQL});

}  // namespace
}  // namespace vevtool
