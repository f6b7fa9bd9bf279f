// Records read and time of filtered cursors walking a disk or memory table, beside SQLite running the same queries.
//
// Table T (ID INTEGER, NAME STRING(40), AMOUNT FLOAT) with an index on NAME,
// 200 000 rows whose names are distinct and in no relation to their order
// of insertion. Three filters, each walked from the first match to the end
// with one searching move per row (no record bitmap), the way a filtered
// cursor moves:
//   indexed equality  NAME = one name                 (natural order)
//   indexed range     NAME >= a AND NAME < b, 1 %     (ordered by NAME)
//   no index serves   AMOUNT < a bound, 1 %           (natural order)
// The table data counts the records it reads; the indexed walks must read
// only the rows they return (plus at most one). SQLite runs the same
// SELECTs as prepared statements over an index on NAME.
// The disk table lives in a database file (filled in one transaction), and
// SQLite then uses a file too; the memory table is compared with :memory:.
//   build-bench/bench/record_search_bench [disk|memory] [scale]   (default disk; scale 1 = 200 000 rows)
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "bench_table.h"
#include "engine/base/byte_coding.h"
#include "engine/disk/disk_database_data.h"
#include "engine/expr/expression.h"
#include "engine/memory/memory_database_data.h"
#include "engine/table/base_session.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_cursor.h"
#include "engine/table/table_data.h"

namespace {

using namespace vev;
using vev_bench::SecondsSince;
using vev_bench::TClock;

std::string NameOf(int64_t Number) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "N%08lld", static_cast<long long>(Number));
  return Text;
}

struct TCase {
  const char* Title;
  std::string Filter;
  bool ByName;
  std::string Sql;
};

class TEngineTable {
 public:
  // A file name makes a disk table in a new database file; none, a memory table.
  explicit TEngineTable(const std::string& FileName) {
    Session.SessionID = 1;
    if (FileName.empty()) {
      Database = std::make_unique<TVEVMemoryDatabaseData>();
    } else {
      auto Disk = std::make_unique<TVEVDiskDatabaseData>(FileName);
      Disk->CreateDatabase();
      Disk->AttachHandle(&Session);
      Database = std::move(Disk);
    }
    Cursor.TableName = "T";
    Cursor.Session = &Session;
    TVEVFieldDefs Fields;
    TVEVIndexDefs Indexes;
    vev_bench::DefineBenchTable(Fields, Indexes);
    Table = Database->GetTableData(&Cursor);
    Table->CreateTable(&Cursor, Fields, Indexes, {});
    // A table in a file is closed after creation.
    if (!Table->RecordManager) {
      Table->AddCursor(&Cursor);
      Opened = true;
    }
    Record.resize(static_cast<size_t>(Table->RecordManager->RecordBufferSize));
    Cursor.CurrentRecord = Record.data();
    Cursor.FilterRow.Attach(Table, "T");
    ByName = Table->IndexManager->IndexDefs.GetItem(0).ObjectID;
  }

  void Insert(int32_t ID, const std::string& Name, double Amount) {
    const TVEVFieldDefs& Fields = Table->FieldManager->FieldDefs;
    ClearRecordBuffer(Fields, Record.data());
    EncodeI32(Record.data() + Fields.Item(0).MemoryOffset, ID);
    std::memcpy(Record.data() + Fields.Item(1).MemoryOffset, Name.c_str(), Name.size() + 1);
    std::memcpy(Record.data() + Fields.Item(2).MemoryOffset, &Amount, sizeof Amount);
    for (int32_t FieldNo = 0; FieldNo < 3; ++FieldNo) SetFieldNull(Record.data(), FieldNo, false);
    if (!Table->InsertRecord(&Cursor)) std::exit(1);
  }

  // Walks the filter from before the first record to the end: rows, records read, seconds.
  void Walk(const TCase& Case, int64_t& Rows, int64_t& Reads, double& Seconds) {
    std::unique_ptr<TVEVExpression> Filter = ParseExpressionText(Case.Filter, true);
    Filter->Bind(&Cursor.FilterRow);
    Cursor.Filter = Filter.get();
    Cursor.CurrentIndexId = Case.ByName ? ByName : -1;
    Cursor.AtBOF = true;
    Cursor.AtEOF = false;
    const int64_t ReadsBefore = Table->RecordReads;
    Rows = 0;
    const TClock::time_point Start = TClock::now();
    while (Table->GetRecord(&Cursor, grmNext) == grOk) ++Rows;
    Seconds = SecondsSince(Start);
    Reads = Table->RecordReads - ReadsBefore;
    Cursor.Filter = nullptr;
  }

  ~TEngineTable() {
    if (Opened) Table->RemoveCursor(&Cursor);
  }

  // The inserts go into one transaction.
  void BeginFill() { Session.InTransaction = true; }
  void EndFill() {
    Session.InTransaction = false;
    Database->Commit(&Session, false);
  }

  TVEVBaseSession Session;
  std::unique_ptr<TVEVDatabaseData> Database;
  TVEVCursor Cursor;
  TVEVTableData* Table = nullptr;
  std::vector<uint8_t> Record;
  int32_t ByName = -1;
  bool Opened = false;
};

double SqliteWalk(sqlite3* Db, const std::string& Sql, int64_t& Rows) {
  sqlite3_stmt* Statement = nullptr;
  if (sqlite3_prepare_v2(Db, Sql.c_str(), -1, &Statement, nullptr) != SQLITE_OK) std::exit(1);
  Rows = 0;
  const TClock::time_point Start = TClock::now();
  while (sqlite3_step(Statement) == SQLITE_ROW) ++Rows;
  const double Seconds = SecondsSince(Start);
  sqlite3_finalize(Statement);
  return Seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const bool OnDisk = argc < 2 || std::string(argv[1]) != "memory";
  const double Scale = argc > 2 ? std::atof(argv[2]) : 1.0;
  const int64_t Count = std::max<int64_t>(1000, static_cast<int64_t>(200000 * Scale));
  std::vector<int64_t> Numbers(static_cast<size_t>(Count));
  for (int64_t I = 0; I < Count; ++I) Numbers[static_cast<size_t>(I)] = I;
  std::mt19937_64 Random(7);
  std::shuffle(Numbers.begin(), Numbers.end(), Random);

  const std::string OurFile = OnDisk ? vev_bench::TempName("vevbench-search.vev") : "";
  const std::string SqlFile = OnDisk ? vev_bench::TempName("vevbench-search.sqlite") : ":memory:";
  TEngineTable Engine(OurFile);
  sqlite3* Db = nullptr;
  sqlite3_open(SqlFile.c_str(), &Db);
  vev_bench::Exec(Db, "PRAGMA page_size = 4096");
  vev_bench::Exec(Db, "CREATE TABLE T (ID INTEGER, NAME VARCHAR(40), AMOUNT REAL)");
  vev_bench::Exec(Db, "CREATE INDEX BY_NAME ON T (NAME)");
  vev_bench::Exec(Db, "BEGIN");
  Engine.BeginFill();
  sqlite3_stmt* Insert = nullptr;
  sqlite3_prepare_v2(Db, "INSERT INTO T VALUES (?, ?, ?)", -1, &Insert, nullptr);
  for (int64_t I = 0; I < Count; ++I) {
    const std::string Name = NameOf(Numbers[static_cast<size_t>(I)]);
    // AMOUNT runs 0 .. Count - 1 in another shuffled order.
    const double Amount = static_cast<double>(Numbers[static_cast<size_t>((I * 7919) % Count)]);
    Engine.Insert(static_cast<int32_t>(I), Name, Amount);
    sqlite3_bind_int64(Insert, 1, I);
    sqlite3_bind_text(Insert, 2, Name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(Insert, 3, Amount);
    sqlite3_step(Insert);
    sqlite3_reset(Insert);
  }
  sqlite3_finalize(Insert);
  vev_bench::Exec(Db, "COMMIT");
  Engine.EndFill();

  const std::string One = NameOf(Count / 3);
  const std::string From = NameOf(Count / 2), To = NameOf(Count / 2 + Count / 100);
  const std::string Below = std::to_string(Count / 100);
  const TCase Cases[] = {
      {"indexed equality", "NAME = '" + One + "'", false, "SELECT * FROM T WHERE NAME = '" + One + "'"},
      {"indexed range 1%", "NAME >= '" + From + "' AND NAME < '" + To + "'", true,
       "SELECT * FROM T WHERE NAME >= '" + From + "' AND NAME < '" + To + "' ORDER BY NAME"},
      {"filter, no index", "AMOUNT < " + Below, false, "SELECT * FROM T WHERE AMOUNT < " + Below},
  };
  std::printf("%lld rows, %s (index on NAME) beside SQLite %s\n", static_cast<long long>(Count),
              OnDisk ? "disk table" : "memory table", OnDisk ? "database file" : ":memory:");
  std::printf("%-18s %10s %14s %12s %12s %12s\n", "case", "rows", "records read", "ours (ms)", "sqlite (ms)",
              "sqlite rows");
  for (const TCase& Case : Cases) {
    int64_t Rows = 0, Reads = 0, SqlRows = 0;
    double Seconds = 0;
    Engine.Walk(Case, Rows, Reads, Seconds);
    const double SqlSeconds = SqliteWalk(Db, Case.Sql, SqlRows);
    std::printf("%-18s %10lld %14lld %12.3f %12.3f %12lld\n", Case.Title, static_cast<long long>(Rows),
                static_cast<long long>(Reads), Seconds * 1000, SqlSeconds * 1000, static_cast<long long>(SqlRows));
  }
  sqlite3_close(Db);
  if (OnDisk) {
    std::remove(OurFile.c_str());
    std::remove(SqlFile.c_str());
  }
  return 0;
}
