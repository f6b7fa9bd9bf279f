// vev sql: runs SQL statements against a database file and prints what each gave.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/code_page.h"
#include "engine/base/vev_exception.h"
#include "engine/components/vev_database.h"
#include "engine/components/vev_query.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/sql_result_rows.h"
#include "tools/vev/command.h"
#include "tools/vev/sql_prompt.h"
#include "tools/vev/sql_result_printer.h"
#include "tools/vev/tool_database.h"

namespace vevtool {
namespace {

constexpr char SQLDatabaseName[] = "VEV_SQL";

struct TSQLOptions {
  std::string File;
  std::string Password;
  std::string Text;
  std::vector<std::string> Params;  // NAME=VALUE
  bool Json = false;
};

void Print(const std::string& Text) {
  std::fwrite(Text.data(), 1, Text.size(), stdout);
  std::fflush(stdout);
}

// A parameter's value from the command line: a whole number, a decimal
// number, or else text (UTF-8, kept by the engine in Windows-1252).
void SetParamValue(vev::TParam& Param, const std::string& Text) {
  // Words the number parser also takes ("inf", "nan") stay text.
  const bool LooksNumeric = Text.find_first_of("0123456789") != std::string::npos &&
                            Text.find_first_not_of("0123456789+-.eE") == std::string::npos;
  if (LooksNumeric) {
    size_t Used = 0;
    try {
      const long long Whole = std::stoll(Text, &Used);
      if (Used == Text.size()) return Param.SetAsLargeInt(Whole);
      const double Number = std::stod(Text, &Used);
      if (Used == Text.size()) return Param.SetAsFloat(Number);
    } catch (const std::exception&) {
      // out of range: kept as text
    }
  }
  Param.SetAsString(vev::Utf8ToWin1252(Text));
}

// Runs Text (UTF-8) through a query component, printing each statement's
// result as it completes. The engine keeps text in Windows-1252, so the text
// is converted on the way in.
void RunText(const std::string& Text, const std::vector<std::string>& Params, bool Json) {
  vev::TVEVQuery Query;
  Query.SetDatabaseName(SQLDatabaseName);
  Query.SetSQLText(vev::Utf8ToWin1252(Text));
  for (const std::string& Param : Params) {
    const size_t Equals = Param.find('=');
    SetParamValue(Query.ParamByName(Param.substr(0, Equals)), Param.substr(Equals + 1));
  }
  Query.OnCommandDone = [Json](vev::TVEVSQLCommand& Command, int64_t RowsAffected) {
    if (!Command.HasResultSet()) return Print(RowsAffectedText(RowsAffected, Json));
    std::unique_ptr<vev::TVEVLocalCursor> Cursor = Command.TakeResultCursor();
    if (!Cursor) return Print(RowsAffectedText(RowsAffected, Json));
    vev::TVEVSQLResultRows Rows(*Cursor);
    Print(ResultSetText(Rows, Json));
  };
  Query.ExecSQL();
}

std::string ErrorText(const std::exception& Error) { return vev::Win1252ToUtf8(Error.what()); }

// At a terminal: statements until the end of input; an error is shown and
// the prompt goes on.
int RunInteractive(const TSQLOptions& Options) {
  TSQLPrompt Prompt;
  while (std::optional<std::string> Text = Prompt.ReadStatements()) {
    try {
      RunText(*Text, Options.Params, Options.Json);
    } catch (const std::exception& Error) {
      std::fprintf(stderr, "%s\n", ErrorText(Error).c_str());
    }
  }
  return ExitOk;
}

int RunSQL(const TSQLOptions& Options) {
  vev::TVEVDatabase Database;
  ConnectToolDatabase(Database, SQLDatabaseName, Options.File, Options.Password, false);
  int Status = ExitOk;
  if (Options.Text.empty() && isatty(STDIN_FILENO)) {
    Status = RunInteractive(Options);
  } else {
    const std::string Text =
        Options.Text.empty() ? std::string(std::istreambuf_iterator<char>(std::cin), {}) : Options.Text;
    try {
      RunText(Text, Options.Params, Options.Json);
    } catch (const std::exception& Error) {
      std::fprintf(stderr, "vev sql: %s\n", ErrorText(Error).c_str());
      Status = ExitFailure;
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
  Command.add_option("--param", Options->Params, "the value of parameter :NAME (repeatable); numbers as numbers")
      ->type_name("NAME=VALUE")
      ->each([](const std::string& Param) {
        if (Param.find('=') == std::string::npos || Param.front() == '=')
          throw CLI::ValidationError("--param", "expected NAME=VALUE, got '" + Param + "'");
      });
  return [Options] { return RunSQL(*Options); };
}

TVevCommandRegistrar Registrar({"sql", "run SQL statements against a database file", SetupSQL});

}  // namespace
}  // namespace vevtool
