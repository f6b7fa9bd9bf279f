// Fuzz target: arbitrary text through the SQL statement processor on a small fixed database.
//
// Nothing may crash or leak, every statement error must be an engine error
// (never another exception escaping the processor), and after each input
// no temporary table may be left behind. The database file is put back from
// a pristine copy before every input, so that one input's DROP or DELETE
// does not change what the next one sees.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/vev_exception.h"
#include "engine/components/vev_database.h"
#include "engine/session/local_cursor.h"
#include "engine/session/local_session.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_result_rows.h"

namespace {

using namespace vev;

constexpr char SetupScript[] =
    "CREATE TABLE leden (id INTEGER PRIMARY KEY, naam VARCHAR(30) NOT NULL, plaats VARCHAR(20), "
    "geboren DATE, bedrag FLOAT, actief BOOLEAN, notitie MEMO, INDEX ix_naam (naam));"
    "CREATE TABLE journaal (nr AUTOINC, lid INTEGER, bedrag FLOAT, omschrijving VARCHAR(40));"
    "INSERT INTO leden VALUES (1, 'Jansen', 'Delft', DATE '1970-03-01', 12.5, TRUE, 'eerste lid');"
    "INSERT INTO leden VALUES (2, 'de Vries', NULL, NULL, NULL, FALSE, NULL);"
    "INSERT INTO leden VALUES (3, 'Bakker', 'Delft', DATE '1985-11-30', 0, TRUE, 'tweede');"
    "INSERT INTO journaal (lid, bedrag, omschrijving) VALUES (1, 10, 'contributie'), (1, 2.5, 'gift'), "
    "(3, 7, 'contributie'), (9, 1, 'wees')";

class TFixedDatabase : public TVEVSQLQuery {
 public:
  TFixedDatabase() {
    Folder = std::filesystem::temp_directory_path() / ("vev_sql_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(Folder);
    FileName = (Folder / "fuzz.vev").string();
    {
      TVEVLocalSession Session;
      Session.DatabaseFileName = FileName;
      Session.CreateDatabase();
    }
    Connect();
    TVEVSQLProcessor Processor(*this);
    Processor.SetSQLText(SetupScript);
    Processor.Execute();
    Component.SetConnected(false);
    std::ifstream In(FileName, std::ios::binary);
    Pristine.assign(std::istreambuf_iterator<char>(In), {});
  }

  // Each input ends with the database disconnected: the file can go.
  ~TFixedDatabase() override {
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
  }

  TVEVDatabase& Database() override { return Component; }

  void Reset() {
    std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
    Out.write(Pristine.data(), static_cast<std::streamsize>(Pristine.size()));
  }

  void Connect() {
    Component.SetDatabaseName("FUZZ");
    Component.SetDatabaseFileName(FileName);
    Component.SetSilentMode(true);
    Component.SetConnected(true);
  }

  TVEVDatabase Component;

 private:
  std::filesystem::path Folder;
  std::string FileName;
  std::string Pristine;
};

// The engine keeps what it materialises in "TEMP" under these prefixes; any
// other table there was named by the input itself (SELECT ... INTO TEMP.t).
bool IsEngineTemporary(const std::string& Name) {
  return Name.starts_with("TEMPORARY_TABLE_") || Name.starts_with("TmpTableForInsert");
}

std::vector<std::string> TableNames(TVEVLocalSession& Session) {
  std::vector<std::string> Names;
  Session.GetTableNames(Names);
  return Names;
}

// Drops every table of an engine database that Keep does not ask to leave,
// so that the next input starts from an empty one.
template <typename Predicate>
void DropTables(const char* EngineDatabase, Predicate Keep) {
  TVEVLocalSession Session;
  Session.DatabaseName = Session.DatabaseFileName = EngineDatabase;
  Session.SetOpen(true);
  for (const std::string& Name : TableNames(Session)) {
    if (Keep(Name)) continue;
    TVEVLocalCursor Cursor(&Session, Name);
    Cursor.DeleteTable();
  }
}

int32_t EngineTemporaryCount() {
  TVEVLocalSession Session;
  Session.DatabaseName = Session.DatabaseFileName = "TEMP";
  Session.SetOpen(true);
  const std::vector<std::string> Names = TableNames(Session);
  return static_cast<int32_t>(std::count_if(Names.begin(), Names.end(), IsEngineTemporary));
}

// Reads every row of every result, as a caller would.
void ReadResult(TVEVSQLCommand& Command) {
  if (!Command.HasResultSet()) return;
  std::unique_ptr<TVEVLocalCursor> Cursor = Command.TakeResultCursor();
  if (!Cursor) return;
  TVEVSQLResultRows Rows(*Cursor);
  TVEVVariant Value;
  for (bool Found = Rows.First(); Found; Found = Rows.Next())
    for (int32_t C = 0; C < Rows.ColumnCount(); ++C) Rows.GetValue(C, Value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static TFixedDatabase Fixed;
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  Fixed.Reset();
  Fixed.Connect();
  try {
    TVEVSQLProcessor Processor(Fixed);
    Processor.SetCommandDone([](TVEVSQLCommand& Command, int64_t) { ReadResult(Command); });
    Processor.SetSQLText(Text);
    Processor.Execute();
  } catch (const EVEVException&) {
  }
  if (Fixed.Component.InTransaction()) Fixed.Component.RollbackTransaction();
  Fixed.Component.SetConnected(false);
  DropTables("MEMORY", [](const std::string&) { return false; });
  DropTables("TEMP", IsEngineTemporary);
  if (const int32_t Left = EngineTemporaryCount(); Left != 0) {
    std::fprintf(stderr, "%d temporary tables left behind\n", Left);
    std::abort();
  }
  return 0;
}
