// Record manager insert throughput: 100-byte records in one transaction and in batches of 1000, beside SQLite, and
// the time per insert as the table grows.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/disk/disk_record_manager.h"
#include "engine/table/base_session.h"
#include "engine/table/record_layout.h"

#include "bench_support.h"

namespace {

using namespace vev_bench;

constexpr int TotalRecords = 200000;
constexpr int BatchSize = 1000;

struct TInsertRun {
  double RecordsPerSecond = 0;
  // Microseconds per insert over the 1000 inserts before each mark.
  double MicrosAt10k = 0;
  double MicrosAtEnd = 0;
};

// One table of 100-byte disk records (an integer and a 94-character string)
// in a fresh database file.
class TTable {
 public:
  TTable() : Fields(nullptr), Name(TempName("vevbench-records.vev")) {
    AddField("ID", vev::dtInteger, 0);
    AddField("NAME", vev::dtString, 94);
    Fields.CalculateOffsets();
    Pages.CreateDatabaseFile(Name, {}, 8, 4096);
    Records = std::make_unique<vev::TVEVDiskRecordManager>(Pages, Fields, 77, Fields.FieldDefs.MemoryRecordSize(),
                                                           Fields.FieldDefs.StoredRecordSize());
    Records->CreatePageIndex();
    Pages.Commit(vev::SystemSessionID);
    Session.SessionID = 0;
    Record.resize(static_cast<size_t>(Fields.FieldDefs.MemoryRecordSize()));
    vev::ClearRecordBuffer(Fields.FieldDefs, Record.data());
    vev::SetFieldNull(Record.data(), 0, false);
  }
  ~TTable() {
    Records.reset();
    Pages.CloseDatabaseFile();
    unlink(Name.c_str());
  }

  void Insert(int32_t ID) {
    std::memcpy(Record.data() + Fields.FieldDefs.Item(0).MemoryOffset, &ID, sizeof ID);
    vev::TVEVRecordID RecordID;
    if (!Records->InsertRecord(&Session, Record.data(), RecordID)) {
      std::fprintf(stderr, "insert %d failed\n", ID);
      std::exit(1);
    }
  }
  void Commit() { Pages.Commit(Session.SessionID); }

  vev::TVEVDiskPageManager Pages;
  vev::TVEVBaseFieldManager Fields;
  std::unique_ptr<vev::TVEVDiskRecordManager> Records;

 private:
  void AddField(const char* FieldName, vev::TDataType Type, int32_t Size) {
    vev::TVEVFieldDef& Field = Fields.FieldDefs.InternalAddCreated();
    Field.SetName(FieldName);
    Field.SetDataType(Type, Size);
  }

  std::string Name;
  vev::TVEVBaseSession Session;
  std::vector<uint8_t> Record;
};

// Count inserts, a commit after every CommitEvery (and at the end). With
// ForgetHints the room search starts from scratch at every insert, as a
// search without a hint would.
TInsertRun EngineInserts(int Count, int CommitEvery, bool ForgetHints = false, int FirstMark = 10000) {
  TTable Table;
  TInsertRun Run;
  double Total = 0;
  for (int Done = 0; Done < Count;) {
    const int Chunk = std::min(BatchSize, Count - Done);
    auto Start = TClock::now();
    for (int I = 0; I < Chunk; ++I) {
      if (ForgetHints) Table.Records->ForgetRoomHints();
      Table.Insert(Done + I);
    }
    const double Inserting = SecondsSince(Start);
    Done += Chunk;
    auto CommitStart = TClock::now();
    if (Done % CommitEvery == 0 || Done == Count) Table.Commit();
    Total += Inserting + SecondsSince(CommitStart);
    if (Done == FirstMark) Run.MicrosAt10k = Inserting * 1e6 / Chunk;
    if (Done == Count) Run.MicrosAtEnd = Inserting * 1e6 / Chunk;
  }
  Run.RecordsPerSecond = Count / Total;
  return Run;
}

// The comparable SQLite work: a rowid table of an integer and a 94-byte text, no fsync.
double SqliteInsertRate(int Count, int CommitEvery) {
  std::string Name = TempName("vevbench-records.sqlite");
  sqlite3* Db = nullptr;
  sqlite3_open(Name.c_str(), &Db);
  Exec(Db, "PRAGMA synchronous=OFF; PRAGMA page_size=4096; CREATE TABLE t(id INTEGER, name TEXT)");
  sqlite3_stmt* Insert = nullptr;
  sqlite3_prepare_v2(Db, "INSERT INTO t(id, name) VALUES(?, ?)", -1, &Insert, nullptr);
  const std::string Text(94, 'x');
  auto Start = TClock::now();
  Exec(Db, "BEGIN");
  for (int I = 1; I <= Count; ++I) {
    sqlite3_bind_int(Insert, 1, I);
    sqlite3_bind_text(Insert, 2, Text.data(), static_cast<int>(Text.size()), SQLITE_STATIC);
    sqlite3_step(Insert);
    sqlite3_reset(Insert);
    if (I % CommitEvery == 0 || I == Count) {
      Exec(Db, "COMMIT");
      if (I != Count) Exec(Db, "BEGIN");
    }
  }
  double Rate = Count / SecondsSince(Start);
  sqlite3_finalize(Insert);
  sqlite3_close(Db);
  unlink(Name.c_str());
  return Rate;
}

}  // namespace

int main() {
  std::printf("200000 inserts of 100-byte records into one record manager\n");
  std::printf("%-34s %12s %14s %16s %12s\n", "commits", "records/s", "us/insert@10k", "us/insert@200k", "SQLite r/s");
  const TInsertRun One = EngineInserts(TotalRecords, TotalRecords);
  std::printf("%-34s %12.0f %14.2f %16.2f %12.0f\n", "one transaction", One.RecordsPerSecond, One.MicrosAt10k,
              One.MicrosAtEnd, SqliteInsertRate(TotalRecords, TotalRecords));
  const TInsertRun Batched = EngineInserts(TotalRecords, BatchSize);
  std::printf("%-34s %12.0f %14.2f %16.2f %12.0f\n", "a commit every 1000 records", Batched.RecordsPerSecond,
              Batched.MicrosAt10k, Batched.MicrosAtEnd, SqliteInsertRate(TotalRecords, BatchSize));
  // For scale: the same inserts when every room search walks the index from its first page.
  const TInsertRun Unhinted = EngineInserts(20000, BatchSize, true, 2000);
  std::printf("%-34s %12.0f %14s %16s\n", "without room hints, 20000 records", Unhinted.RecordsPerSecond, "", "");
  std::printf("%-34s %12s %14.2f %16.2f   (at 2k and 20k)\n", "", "", Unhinted.MicrosAt10k, Unhinted.MicrosAtEnd);
  return 0;
}
