// Rows per second of a memory table beside an SQLite :memory: database doing the same work.
//
// Table T (ID INTEGER, NAME STRING(40), AMOUNT FLOAT) with an index on NAME:
// 200 000 inserts of random 40-character names, 100 000 point lookups of
// existing names through the index (the row read each time), one full scan
// reading every row. Both sides insert in one transaction; SQLite runs
// prepared statements. Ours goes through the table data as a cursor does:
// InsertRecord keeps the index in step, FindKey positions on the record and
// reads it, GetRecord walks the natural order. The autocommit line shows the
// inserts again with a commit after each record.
//   build-bench/bench/memory_table_bench [scale]   (scale 1 = the sizes above)
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/memory/memory_database_data.h"
#include "engine/memory/memory_table_data.h"
#include "engine/table/base_session.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_cursor.h"

#include "bench_table.h"

namespace {

using namespace vev;
using TClock = std::chrono::steady_clock;

// Wall time from Start to now in seconds, on the monotonic steady clock, so a clock change during
// a phase cannot bend a rate.
double Seconds(TClock::time_point Start) { return std::chrono::duration<double>(TClock::now() - Start).count(); }

// Rows per second for each phase, always the work done divided by the seconds measured for it, so
// a larger number is faster.
struct TRates {
  double Inserts = 0;
  double Lookups = 0;
  double Scan = 0;
};

struct TWork {
  std::vector<std::string> Names;
  std::vector<size_t> Lookups;
};

// Each of the 40 characters is one of the 62 letters and digits, chosen by Random() % 62; 40
// matches the NAME STRING(40) column, so Fill's memcpy fills the whole field.
std::string RandomName(std::mt19937& Random) {
  static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string Text(40, ' ');
  for (char& C : Text) C = Letters[Random() % 62];
  return Text;
}

// Ties a session, a memory database and one cursor on table T together; the table calls read and
// write Record through Cursor.CurrentRecord, and Key has the same size so a search key can be
// built in record layout.
class TEngineTable {
 public:
  // The order matters: the cursor needs its table name and session before GetTableData, and Record
  // can only be sized after CreateTable. Record must not be resized afterwards, or CurrentRecord
  // would point into freed memory.
  TEngineTable() {
    Session.SessionID = 1;
    Cursor.TableName = "T";
    Cursor.Session = &Session;
    TVEVFieldDefs Fields;
    TVEVIndexDefs Indexes;
    vev_bench::DefineBenchTable(Fields, Indexes);
    Table = static_cast<TVEVMemoryTableData*>(Database.GetTableData(&Cursor));
    Table->CreateTable(&Cursor, Fields, Indexes, {});
    Record.resize(static_cast<size_t>(Table->RecordManager->RecordBufferSize));
    Key.resize(Record.size());
    Cursor.CurrentRecord = Record.data();
    Cursor.CurrentIndexId = Table->IndexManager->IndexDefs.GetItem(0).ObjectID;
  }

  // Clears the buffer, marks fields 0 to 2 not null, then writes ID, the name bytes and ID * 0.25
  // at each field's MemoryOffset; ID 8 gives AMOUNT 2.0.
  void Fill(uint8_t* Buffer, int32_t ID, const std::string& Name) {
    const TVEVFieldDefs& Fields = Table->FieldManager->FieldDefs;
    ClearRecordBuffer(Fields, Buffer);
    for (int32_t FieldNo = 0; FieldNo < 3; ++FieldNo) SetFieldNull(Buffer, FieldNo, false);
    EncodeI32(Buffer + Fields.Item(0).MemoryOffset, ID);
    std::memcpy(Buffer + Fields.Item(1).MemoryOffset, Name.data(), Name.size());
    EncodeDouble(Buffer + Fields.Item(2).MemoryOffset, ID * 0.25);
  }

  TVEVBaseSession Session;
  TVEVMemoryDatabaseData Database;
  TVEVCursor Cursor;
  TVEVMemoryTableData* Table = nullptr;
  std::vector<uint8_t> Record;
  std::vector<uint8_t> Key;
};

// Inserts every row and commits; rows per second.
double InsertAll(TEngineTable& Engine, const TWork& Work, bool OneTransaction) {
  // With OneTransaction false the inserts run outside a transaction, which main reports as commit
  // per record.
  Engine.Session.InTransaction = OneTransaction;
  const TClock::time_point Start = TClock::now();
  for (size_t I = 0; I < Work.Names.size(); ++I) {
    Engine.Fill(Engine.Record.data(), static_cast<int32_t>(I), Work.Names[I]);
    // A failed insert ends the program with status 1, so no rate is printed for a partial table.
    if (!Engine.Table->InsertRecord(&Engine.Cursor)) std::exit(1);
  }
  // The session leaves its transaction before CommitChanges, and that commit falls inside the
  // timed interval.
  Engine.Session.InTransaction = false;
  Engine.Table->CommitChanges(&Engine.Session, false);
  return static_cast<double>(Work.Names.size()) / Seconds(Start);
}

TRates RunEngine(const TWork& Work) {
  TRates Rates;
  TEngineTable Engine;
  Rates.Inserts = InsertAll(Engine, Work, true);

  TClock::time_point Start;
  const int32_t IdOffset = Engine.Table->FieldManager->FieldDefs.Item(0).MemoryOffset;
  size_t Found = 0;
  Start = TClock::now();
  for (size_t I : Work.Lookups) {
    // The key is built in record layout with ID 0; the ID checked afterwards is read from Record,
    // which must hold row I's ID after a successful FindKey.
    Engine.Fill(Engine.Key.data(), 0, Work.Names[I]);
    if (Engine.Table->FindKey(&Engine.Cursor, Engine.Key.data()) &&
        DecodeI32(Engine.Record.data() + IdOffset) == static_cast<int32_t>(I))
      ++Found;
  }
  Rates.Lookups = static_cast<double>(Work.Lookups.size()) / Seconds(Start);
  // A mismatch is reported, but the lookup rate is still printed.
  if (Found != Work.Lookups.size()) std::fprintf(stderr, "engine lookups found %zu of %zu\n", Found, Work.Lookups.size());

  // No current index and a position before the first record make grmNext walk the natural order
  // from the start.
  Engine.Cursor.CurrentIndexId = -1;
  Engine.Cursor.AtBOF = true;
  size_t Rows = 0;
  double Sum = 0;
  Start = TClock::now();
  while (Engine.Table->GetRecord(&Engine.Cursor, grmNext) == grOk) {
    ++Rows;
    // Summing AMOUNT and testing Sum afterwards gives every read a use that the compiler cannot
    // drop.
    Sum += DecodeDouble(Engine.Record.data() + Engine.Table->FieldManager->FieldDefs.Item(2).MemoryOffset);
  }
  Rates.Scan = static_cast<double>(Rows) / Seconds(Start);
  if (Rows != Work.Names.size() || Sum < 0) std::fprintf(stderr, "engine scan read %zu rows\n", Rows);
  return Rates;
}

// OK, DONE and ROW all pass, so one check serves exec, prepare and step; any other code prints
// SQLite's message and exits with status 1.
void Check(int Code, sqlite3* Db) {
  if (Code != SQLITE_OK && Code != SQLITE_DONE && Code != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
    std::exit(1);
  }
}

TRates RunSqlite(const TWork& Work) {
  TRates Rates;
  sqlite3* Db = nullptr;
  sqlite3_open(":memory:", &Db);
  Check(sqlite3_exec(Db, "CREATE TABLE t(id INTEGER, name VARCHAR(40), amount REAL); CREATE INDEX t_name ON t(name);",
                     nullptr, nullptr, nullptr),
        Db);
  sqlite3_stmt* Insert = nullptr;
  Check(sqlite3_prepare_v2(Db, "INSERT INTO t(id, name, amount) VALUES(?, ?, ?)", -1, &Insert, nullptr), Db);
  // The clock starts before BEGIN, so opening and committing the transaction count in the insert
  // rate, as CommitChanges does for the engine.
  TClock::time_point Start = TClock::now();
  Check(sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr), Db);
  for (size_t I = 0; I < Work.Names.size(); ++I) {
    sqlite3_bind_int(Insert, 1, static_cast<int>(I));
    sqlite3_bind_text(Insert, 2, Work.Names[I].data(), static_cast<int>(Work.Names[I].size()), SQLITE_STATIC);
    sqlite3_bind_double(Insert, 3, static_cast<double>(I) * 0.25);
    Check(sqlite3_step(Insert), Db);
    sqlite3_reset(Insert);
  }
  Check(sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr), Db);
  Rates.Inserts = static_cast<double>(Work.Names.size()) / Seconds(Start);
  sqlite3_finalize(Insert);

  sqlite3_stmt* Lookup = nullptr;
  // LIMIT 1, together with the checks on id, name length and amount below, makes each lookup read
  // the whole row, as the engine's FindKey does.
  Check(sqlite3_prepare_v2(Db, "SELECT id, name, amount FROM t WHERE name = ? LIMIT 1", -1, &Lookup, nullptr), Db);
  size_t Found = 0;
  Start = TClock::now();
  for (size_t I : Work.Lookups) {
    sqlite3_bind_text(Lookup, 1, Work.Names[I].data(), static_cast<int>(Work.Names[I].size()), SQLITE_STATIC);
    if (sqlite3_step(Lookup) == SQLITE_ROW && sqlite3_column_int(Lookup, 0) == static_cast<int>(I) &&
        sqlite3_column_bytes(Lookup, 1) == 40 && sqlite3_column_double(Lookup, 2) >= 0)
      ++Found;
    sqlite3_reset(Lookup);
  }
  Rates.Lookups = static_cast<double>(Work.Lookups.size()) / Seconds(Start);
  if (Found != Work.Lookups.size()) std::fprintf(stderr, "sqlite lookups found %zu of %zu\n", Found, Work.Lookups.size());
  sqlite3_finalize(Lookup);

  sqlite3_stmt* Scan = nullptr;
  Check(sqlite3_prepare_v2(Db, "SELECT id, name, amount FROM t", -1, &Scan, nullptr), Db);
  size_t Rows = 0;
  double Sum = 0;
  Start = TClock::now();
  while (sqlite3_step(Scan) == SQLITE_ROW) {
    ++Rows;
    Sum += sqlite3_column_double(Scan, 2);
    (void)sqlite3_column_text(Scan, 1);
  }
  Rates.Scan = static_cast<double>(Rows) / Seconds(Start);
  if (Rows != Work.Names.size() || Sum < 0) std::fprintf(stderr, "sqlite scan read %zu rows\n", Rows);
  sqlite3_finalize(Scan);
  sqlite3_close(Db);
  return Rates;
}

}  // namespace

int main(int argc, char** argv) {
  const double Scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  // Both counts scale together; scale 0.5 gives 100 000 rows and 50 000 lookups.
  const auto Rows = static_cast<size_t>(200000 * Scale);
  const auto Lookups = static_cast<size_t>(100000 * Scale);
  TWork Work;
  std::mt19937 Random(11);
  for (size_t I = 0; I < Rows; ++I) Work.Names.push_back(RandomName(Random));
  // The lookups come from the same seeded generator after the names, so every run repeats the same
  // workload.
  for (size_t I = 0; I < Lookups; ++I) Work.Lookups.push_back(Random() % Rows);

  const TRates Ours = RunEngine(Work);
  const TRates Theirs = RunSqlite(Work);
  // A fresh table, so the commit-per-record inserts start empty; they are compared with SQLite's
  // one-transaction rate.
  TEngineTable Again;
  const double Autocommit = InsertAll(Again, Work, false);
  std::printf("%-32s %14s %14s %8s\n", "rows per second", "memory table", "sqlite", "ratio");
  // A ratio above 1 means the memory table did more rows per second than SQLite.
  auto Line = [](const char* Name, double Mine, double Peer) {
    std::printf("%-32s %14.0f %14.0f %8.2f\n", Name, Mine, Peer, Mine / Peer);
  };
  Line("inserts (one transaction)", Ours.Inserts, Theirs.Inserts);
  Line("point lookups through the index", Ours.Lookups, Theirs.Lookups);
  Line("full scan", Ours.Scan, Theirs.Scan);
  Line("inserts (commit per record)", Autocommit, Theirs.Inserts);
  return 0;
}
