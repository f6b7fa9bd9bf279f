// Rows per second and peak memory of importing a dBase table (vev import-dbf), beside SQLite inserting the same rows.
//
// A dBase III table of 200 000 rows is written into a temporary folder with
// its memo file: NAAM C(30), NUMMER N(8,0), BEDRAG N(12,2), DATUM D,
// ACTIEF L, PLAATS C(25) and NOTITIE M (a memo of 40 to 400 characters in
// nine rows of ten, none in the tenth).
//
// Ours: the import as the command runs it: the table file and its memo file
// read and checked whole, then ImportDbfTable into a new database file,
// committing every 4096 records. SQLite: the same file read the same way,
// then every live row inserted through one prepared statement in one
// transaction (4096-byte pages, synchronous OFF, journal_mode DELETE); ours
// commits without flush too.
//
// Each run is a child process of its own, so that getrusage's ru_maxrss is
// the peak memory of that run alone. Ours and SQLite take turns; every figure
// is the median of Repeats runs (default 3).
//   build-bench/bench/import_dbf_bench [repeats] [scale]   (scale 1 = 200 000 rows)
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/legacy/dbase_file.h"
#include "app/legacy/dbase_import.h"
#include "app/legacy/dbase_writer.h"
#include "bench_support.h"
#include "random_text.h"
#include "engine/session/local_session.h"

namespace {

using namespace vev_bench;

struct TField {
  const char* Name;
  char Type;
  uint8_t Length;
  uint8_t Decimals;
};

const TField Fields[] = {{"NAAM", 'C', 30, 0},  {"NUMMER", 'N', 8, 0}, {"BEDRAG", 'N', 12, 2}, {"DATUM", 'D', 8, 0},
                         {"ACTIEF", 'L', 1, 0}, {"PLAATS", 'C', 25, 0}, {"NOTITIE", 'M', 10, 0}};
constexpr size_t FieldCount = std::size(Fields);

// Writes Base.dbf and Base.dbt; answers the number of rows.
size_t WriteDbase(const std::string& Base, size_t Rows) {
  std::mt19937 Random(7);
  std::vector<vev::TDbfFieldDef> Defs;
  for (const TField& F : Fields) Defs.push_back({F.Name, static_cast<vev::TDbfFieldType>(F.Type), F.Length, F.Decimals});
  vev::TDbaseWriter Writer(Base + ".dbf", Defs, vev::TDbfDate{2024, 1, 15});
  for (size_t Row = 0; Row < Rows; ++Row) {
    std::string Note;
    if (Row % 10 != 9)
      while (Note.size() < 40 + Random() % 360) Note += RandomWord(Random, 3 + Random() % 9) + ' ';
    char Amount[32], Date[16];
    std::snprintf(Amount, sizeof Amount, "%.2f", static_cast<double>(Random() % 10000000) / 100 - 20000);
    std::snprintf(Date, sizeof Date, "%04u%02u%02u", static_cast<unsigned>(1950 + Random() % 70),
                  static_cast<unsigned>(1 + Random() % 12), static_cast<unsigned>(1 + Random() % 28));
    std::string Name = RandomWord(Random, 5 + Random() % 20);
    Name += ' ';
    Name += RandomWord(Random, 6);
    Name.resize(std::min<size_t>(Name.size(), Fields[0].Length));  // the writer takes no longer text
    const std::string Active = Random() % 2 ? "T" : "F";
    Writer.Add({Name, std::to_string(Row + 1), Amount, Date, Active, RandomWord(Random, 4 + Random() % 15), Note});
  }
  Writer.Finish();
  return Rows;
}

struct TRun {
  double Seconds = 0;
  uint64_t Rows = 0;
  long PeakKB = 0;
};

uint64_t ImportOurs(const std::string& Dbf, const std::string& Database) {
  const vev::TDbfFile File(Dbf);
  vev::TVEVLocalSession Session;
  Session.DatabaseFileName = Database;
  Session.CreateDatabase();
  Session.Exclusive = true;
  Session.SetOpen(true);
  const uint64_t Rows = vev::ImportDbfTable(Session, File, "LEDEN");
  Session.SetOpen(false);
  return Rows;
}

void Check(int Result, int Wanted, sqlite3* Db) {
  if (Result == Wanted) return;
  std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
  std::exit(1);
}

uint64_t InsertSqlite(const std::string& Dbf, const std::string& Database) {
  const vev::TDbfFile File(Dbf);
  sqlite3* Db = nullptr;
  Check(sqlite3_open(Database.c_str(), &Db), SQLITE_OK, Db);
  Exec(Db, "PRAGMA page_size=4096; PRAGMA synchronous=OFF; PRAGMA journal_mode=DELETE");
  Exec(Db,
       "CREATE TABLE LEDEN (NAAM TEXT, NUMMER INTEGER, BEDRAG REAL, DATUM REAL, ACTIEF INTEGER, PLAATS TEXT, "
       "NOTITIE TEXT)");
  sqlite3_stmt* Insert = nullptr;
  Check(sqlite3_prepare_v2(Db, "INSERT INTO LEDEN VALUES (?, ?, ?, ?, ?, ?, ?)", -1, &Insert, nullptr), SQLITE_OK, Db);
  Exec(Db, "BEGIN");
  uint64_t Rows = 0;
  for (uint32_t Record : File.LiveRecords()) {
    for (size_t F = 0; F < FieldCount; ++F) {
      const vev::TDbfValue Value = File.Value(Record, F);
      const int Slot = static_cast<int>(F) + 1;
      switch (Value.Kind) {
        case vev::TDbfValueKind::Null: sqlite3_bind_null(Insert, Slot); break;
        case vev::TDbfValueKind::Text: {
          const std::string Text = File.ToWin1252(Value.Text);
          sqlite3_bind_text(Insert, Slot, Text.data(), static_cast<int>(Text.size()), SQLITE_TRANSIENT);
          break;
        }
        case vev::TDbfValueKind::Boolean: sqlite3_bind_int(Insert, Slot, Value.Boolean ? 1 : 0); break;
        case vev::TDbfValueKind::Number:
          if (Fields[F].Decimals == 0)
            sqlite3_bind_int64(Insert, Slot, static_cast<int64_t>(Value.Number));
          else
            sqlite3_bind_double(Insert, Slot, Value.Number);
          break;
        default: sqlite3_bind_double(Insert, Slot, Value.Number); break;
      }
    }
    Check(sqlite3_step(Insert), SQLITE_DONE, Db);
    sqlite3_reset(Insert);
    ++Rows;
  }
  Exec(Db, "COMMIT");
  sqlite3_finalize(Insert);
  sqlite3_close(Db);
  return Rows;
}

// Runs Work in a child process; its time, rows and peak resident memory.
TRun InChild(uint64_t (*Work)(const std::string&, const std::string&), const std::string& Dbf,
             const std::string& Database) {
  std::filesystem::remove(Database);
  const TRun Run = RunInChild([&] {
    TRun Timed;
    const TClock::time_point Start = TClock::now();
    Timed.Rows = Work(Dbf, Database);
    Timed.Seconds = SecondsSince(Start);
    return Timed;
  });
  std::filesystem::remove(Database);
  return Run;
}

}  // namespace

int main(int argc, char** argv) {
  const int Repeats = std::max(1, argc > 1 ? std::atoi(argv[1]) : 3);
  const double Scale = argc > 2 ? std::atof(argv[2]) : 1.0;
  const size_t Rows = std::max<size_t>(1, static_cast<size_t>(std::llround(200000 * Scale)));
  const std::string Folder = TempName("import-dbf-bench");
  std::filesystem::create_directories(Folder);
  const std::string Base = Folder + "/leden";
  WriteDbase(Base, Rows);
  const auto TableBytes = std::filesystem::file_size(Base + ".dbf");
  const auto MemoBytes = std::filesystem::file_size(Base + ".dbt");

  std::vector<double> OurRates, OurPeaks, SqliteRates, SqlitePeaks;
  for (int Round = 0; Round < Repeats; ++Round) {
    const TRun Ours = InChild(ImportOurs, Base + ".dbf", Folder + "/leden.vev");
    const TRun Peer = InChild(InsertSqlite, Base + ".dbf", Folder + "/leden.sqlite");
    OurRates.push_back(static_cast<double>(Ours.Rows) / Ours.Seconds);
    OurPeaks.push_back(static_cast<double>(Ours.PeakKB));
    SqliteRates.push_back(static_cast<double>(Peer.Rows) / Peer.Seconds);
    SqlitePeaks.push_back(static_cast<double>(Peer.PeakKB));
  }
  std::filesystem::remove_all(Folder);

  std::printf("dBase table: %zu rows, %.1f MB table file, %.1f MB memo file; median of %d runs\n", Rows,
              static_cast<double>(TableBytes) / 1e6, static_cast<double>(MemoBytes) / 1e6, Repeats);
  std::printf("%-30s %12s %12s %9s\n", "", "ours", "sqlite", "ours/sql");
  const double Mine = Median(OurRates), Theirs = Median(SqliteRates);
  std::printf("%-30s %12.0f %12.0f %9.2f\n", "rows per second", Mine, Theirs, Mine / Theirs);
  const double MyPeak = Median(OurPeaks) / 1024, TheirPeak = Median(SqlitePeaks) / 1024;
  std::printf("%-30s %12.1f %12.1f %9.2f\n", "peak memory (MB, ru_maxrss)", MyPeak, TheirPeak, MyPeak / TheirPeak);
  return 0;
}
