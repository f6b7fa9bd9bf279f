// SQL statements per second through the statement processor, beside SQLite running the same script.
//
//   sql_bench [scale]      (scale 1: the figures of the README; 0.1 for a quick look)
//
// Both sides run the same statements on a new file each: single-row INSERTs
// in autocommit, INSERTs inside one transaction, point SELECTs by the
// indexed key, and a join with GROUP BY. SQLite prepares each statement once
// and binds the values; the processor takes the same text with named
// parameters and reads it again on every run, as a query component does.
// SQLite runs with journal DELETE and synchronous OFF, since the engine's
// commit does not wait for the disk either.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/bench_support.h"
#include "engine/components/vev_database.h"
#include "engine/session/local_cursor.h"
#include "engine/session/local_session.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_result_rows.h"

namespace {

using namespace vev_bench;

// Table g holds groups 0 to 99 and each b row gets grp = Id % 100, so every group has rows and the
// join returns exactly 100 rows.
constexpr int32_t GroupCount = 100;

// Default counts at scale 1. main scales the first three; Joins stays at 5.
struct TCounts {
  int64_t Autocommit = 20000;
  int64_t Transaction = 200000;
  int64_t Lookups = 100000;
  int64_t Joins = 5;
};

struct TFigures {
  // The figures are statements per second, so a higher number is faster.
  double Autocommit = 0, Transaction = 0, Lookups = 0, Join = 0;  // statements per second
};

// The two CREATE statements are separated by a semicolon and run as one script on both sides.
const char* const CreateScript =
    "CREATE TABLE g (grp INTEGER PRIMARY KEY, label VARCHAR(20));"
    "CREATE TABLE b (id INTEGER PRIMARY KEY, name VARCHAR(30), grp INTEGER, amount FLOAT)";
// The named parameters appear in the order id, name, grp, amount. This matches the order the
// processor's parameters are added and SQLite's positional binds 1 to 4.
const char* const InsertText = "INSERT INTO b (id, name, grp, amount) VALUES (:id, :name, :grp, :amount)";
const char* const LookupText = "SELECT name, amount FROM b WHERE id = :id";
const char* const JoinText =
    "SELECT g.label, COUNT(*), SUM(b.amount) FROM b JOIN g ON b.grp = g.grp GROUP BY g.label";

// For example, Id 20 gives 158380 % 100003 = 58377, so the name is "lid 58377".
std::string NameOf(int64_t Id) { return "lid " + std::to_string(Id * 7919 % 100003); }

// Unlike a plain timer, this answers statements per second: 20000 statements in 2 s give 10000.
double Timed(const std::function<void()>& Work, int64_t Statements) {
  const auto Start = TClock::now();
  Work();
  return static_cast<double>(Statements) / SecondsSince(Start);
}

// The side is itself the query object the processor is built on. Database() hands the processor
// the connected Db.
class TEngineSide : public vev::TVEVSQLQuery {
 public:
  // The inner block creates the file through a local session and ends that session before Db
  // connects to the same file.
  explicit TEngineSide(const std::string& FileName) {
    {
      vev::TVEVLocalSession Session;
      Session.DatabaseFileName = FileName;
      Session.CreateDatabase();
    }
    Db.SetDatabaseName("SQLBENCH");
    Db.SetDatabaseFileName(FileName);
    Db.SetSilentMode(true);
    Db.SetConnected(true);
    // The processor is created only after Db is connected, with this object as its query.
    Processor = std::make_unique<vev::TVEVSQLProcessor>(*this);
    // Parameter indexes 0 to 3 used by Insert and Lookup depend on this order.
    for (const char* Name : {"id", "name", "grp", "amount"}) Processor->Params().Add().Name = Name;
  }
  // The processor is destroyed first, while Db is still connected, and only then is the connection
  // closed.
  ~TEngineSide() override {
    Processor.reset();
    Db.SetConnected(false);
  }
  vev::TVEVDatabase& Database() override { return Db; }

  // The text is set again on every call, so the processor reads the statement anew each time.
  void Run(const char* Text) {
    Processor->SetSQLText(Text);
    Processor->Execute();
  }
  // Amount is (Id % 1000) / 10, so Id 1234 gives 23.4. grp is Id % 100, the join key into g.
  void Insert(int64_t Id) {
    Processor->Params().Items(0).SetAsLargeInt(Id);
    Processor->Params().Items(1).SetAsString(NameOf(Id));
    Processor->Params().Items(2).SetAsInteger(static_cast<int32_t>(Id % GroupCount));
    Processor->Params().Items(3).SetAsFloat(static_cast<double>(Id % 1000) / 10);
    Run(InsertText);
  }
  // Reads every value of the result, as a caller would.
  int64_t Read(const char* Text) {
    Processor->SetSQLText(Text);
    std::unique_ptr<vev::TVEVLocalCursor> Cursor = Processor->Execute();
    vev::TVEVSQLResultRows Rows(*Cursor);
    vev::TVEVVariant Value;
    int64_t Count = 0;
    for (bool Found = Rows.First(); Found; Found = Rows.Next(), ++Count)
      for (int32_t C = 0; C < Rows.ColumnCount(); ++C) Rows.GetValue(C, Value);
    return Count;
  }
  // Only :id is set. The other parameters keep the values of the last insert, which the lookup
  // text does not use.
  int64_t Lookup(int64_t Id) {
    Processor->Params().Items(0).SetAsLargeInt(Id);
    return Read(LookupText);
  }

 private:
  vev::TVEVDatabase Db;
  std::unique_ptr<vev::TVEVSQLProcessor> Processor;
};

// The file is removed before the run and again after the block. The block ends Engine, closing the
// connection, before the second removal.
TFigures RunEngine(const TCounts& Counts) {
  const std::string FileName = TempName("sql-bench") + ".vev";
  std::remove(FileName.c_str());
  TFigures Figures;
  {
    TEngineSide Engine(FileName);
    Engine.Run(CreateScript);
    // The group rows go in before any timer starts, so they count in neither figure.
    for (int32_t G = 0; G < GroupCount; ++G)
      Engine.Run(("INSERT INTO g VALUES (" + std::to_string(G) + ", 'groep " + std::to_string(G) + "')").c_str());
    Figures.Autocommit = Timed([&] { for (int64_t I = 0; I < Counts.Autocommit; ++I) Engine.Insert(I); },
                               Counts.Autocommit);
    Figures.Transaction = Timed(
        [&] {
          Engine.Run("START TRANSACTION");
          // Transaction IDs start after the autocommit IDs, so with the defaults they run from
          // 20000 to 219999 and no key repeats.
          for (int64_t I = 0; I < Counts.Transaction; ++I) Engine.Insert(Counts.Autocommit + I);
          Engine.Run("COMMIT");
        },
        Counts.Transaction);
    const int64_t Rows = Counts.Autocommit + Counts.Transaction;
    Figures.Lookups = Timed(
        [&] {
          // Rows is 220000 by default, and I * 7 % Rows always lands on an inserted ID: I = 40000
          // gives 280000 % 220000 = 60000. Any other row count than 1 ends the run with an
          // exception.
          for (int64_t I = 0; I < Counts.Lookups; ++I)
            if (Engine.Lookup(I * 7 % Rows) != 1) throw std::runtime_error("a lookup found no row");
        },
        Counts.Lookups);
    Figures.Join = Timed(
        [&] {
          for (int64_t I = 0; I < Counts.Joins; ++I)
            if (Engine.Read(JoinText) != GroupCount) throw std::runtime_error("the join lost groups");
        },
        Counts.Joins);
  }
  std::remove(FileName.c_str());
  return Figures;
}

// A statement that fails to prepare prints SQLite's message and ends the program.
sqlite3_stmt* Prepare(sqlite3* Db, const char* Text) {
  sqlite3_stmt* Statement = nullptr;
  if (sqlite3_prepare_v2(Db, Text, -1, &Statement, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
    std::exit(1);
  }
  return Statement;
}

// Fetches every column value like the engine's Read, then resets so the statement can run again.
// An INSERT returns 0 rows.
int64_t StepAll(sqlite3_stmt* Statement) {
  int64_t Rows = 0;
  while (sqlite3_step(Statement) == SQLITE_ROW) {
    for (int C = 0; C < sqlite3_column_count(Statement); ++C) sqlite3_column_value(Statement, C);
    ++Rows;
  }
  sqlite3_reset(Statement);
  return Rows;
}

// The same script runs on SQLite. Journal DELETE and synchronous OFF are set before any table
// exists.
TFigures RunSQLite(const TCounts& Counts) {
  const std::string FileName = TempName("sql-bench") + ".sqlite";
  std::remove(FileName.c_str());
  sqlite3* Db = nullptr;
  sqlite3_open(FileName.c_str(), &Db);
  Exec(Db, "PRAGMA page_size=4096; PRAGMA synchronous=OFF; PRAGMA journal_mode=DELETE");
  Exec(Db, CreateScript);
  // Group rows use unprepared Exec calls and fall outside every timed span.
  for (int32_t G = 0; G < GroupCount; ++G)
    Exec(Db, ("INSERT INTO g VALUES (" + std::to_string(G) + ", 'groep " + std::to_string(G) + "')").c_str());
  sqlite3_stmt* Insert = Prepare(Db, InsertText);
  // SQLITE_TRANSIENT makes SQLite copy the name, since Name is local to each call.
  auto InsertRow = [&](int64_t Id) {
    const std::string Name = NameOf(Id);
    sqlite3_bind_int64(Insert, 1, Id);
    sqlite3_bind_text(Insert, 2, Name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(Insert, 3, static_cast<int>(Id % GroupCount));
    sqlite3_bind_double(Insert, 4, static_cast<double>(Id % 1000) / 10);
    StepAll(Insert);
  };
  TFigures Figures;
  Figures.Autocommit = Timed([&] { for (int64_t I = 0; I < Counts.Autocommit; ++I) InsertRow(I); },
                             Counts.Autocommit);
  Figures.Transaction = Timed(
      [&] {
        Exec(Db, "BEGIN");
        for (int64_t I = 0; I < Counts.Transaction; ++I) InsertRow(Counts.Autocommit + I);
        Exec(Db, "COMMIT");
      },
      Counts.Transaction);
  const int64_t Rows = Counts.Autocommit + Counts.Transaction;
  sqlite3_stmt* Lookup = Prepare(Db, LookupText);
  Figures.Lookups = Timed(
      [&] {
        for (int64_t I = 0; I < Counts.Lookups; ++I) {
          // Uses the same keys as the engine side. A lookup that does not find exactly one row
          // ends the program.
          sqlite3_bind_int64(Lookup, 1, I * 7 % Rows);
          if (StepAll(Lookup) != 1) std::exit(1);
        }
      },
      Counts.Lookups);
  sqlite3_stmt* Join = Prepare(Db, JoinText);
  Figures.Join = Timed(
      [&] {
        for (int64_t I = 0; I < Counts.Joins; ++I) StepAll(Join);
      },
      Counts.Joins);
  for (sqlite3_stmt* S : {Insert, Lookup, Join}) sqlite3_finalize(S);
  sqlite3_close(Db);
  std::remove(FileName.c_str());
  return Figures;
}

// A ratio above 1 means the engine ran more statements per second: 30000 against 60000 prints
// 0.50.
void Report(const char* What, double Ours, double Theirs) {
  std::printf("%-44s %12.0f %12.0f %8.2f\n", What, Ours, Theirs, Ours / Theirs);
}

}  // namespace

int main(int argc, char** argv) {
  // With no argument the scale is 1. An unreadable argument gives 0, which the clamp below turns
  // into counts of 1.
  const double Scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  TCounts Counts;
  // Each count is rounded and kept at least 1: scale 0.1 gives 2000, 20000 and 10000.
  auto Scaled = [&](int64_t& N) { N = std::max<int64_t>(1, std::llround(static_cast<double>(N) * Scale)); };
  Scaled(Counts.Autocommit);
  Scaled(Counts.Transaction);
  Scaled(Counts.Lookups);
  // The engine's lookup and join checks throw. Such a failure is printed and ends the run with 1
  // before any table appears.
  try {
    const TFigures Ours = RunEngine(Counts);
    const TFigures Theirs = RunSQLite(Counts);
    std::printf("%-44s %12s %12s %8s\n", "statements per second", "engine", "SQLite", "ratio");
    Report(("INSERT, autocommit (" + std::to_string(Counts.Autocommit) + ")").c_str(), Ours.Autocommit,
           Theirs.Autocommit);
    Report(("INSERT in one transaction (" + std::to_string(Counts.Transaction) + ")").c_str(), Ours.Transaction,
           Theirs.Transaction);
    Report(("SELECT by indexed key (" + std::to_string(Counts.Lookups) + ")").c_str(), Ours.Lookups, Theirs.Lookups);
    Report(("join with GROUP BY (" + std::to_string(Counts.Joins) + ")").c_str(), Ours.Join, Theirs.Join);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "failed: %s\n", Error.what());
    return 1;
  }
  return 0;
}
