// Rows per second of a disk table beside SQLite database files doing the same work.
//
// Table T (ID INTEGER, NAME STRING(40), AMOUNT FLOAT) with an index on NAME:
//   - 20 000 inserts, each committed on its own (a fresh file);
//   - 200 000 inserts of random 40-character names in one transaction;
//   - 100 000 point lookups of existing names through the index, the row read each time;
//   - one full scan reading every row.
// Table M (ID INTEGER, NOTE MEMO), in a file of its own for each size: 10 000
// values of 1 KB and 200 of 100 KB, written in one transaction and read back
// whole by a scan.
//
// SQLite runs with 4096-byte pages, synchronous OFF and prepared statements,
// once with journal_mode DELETE and once with OFF; ours commits without flush.
// Ours goes through the table data as a cursor does: InsertRecord keeps the
// index in step and commits unless the session is inside a transaction,
// FindKey positions on the record and reads it, GetRecord walks the natural
// order, memo values go through BLOB streams.
//
// The whole set runs Repeats times (default 3); every figure is the median.
//   build-bench/bench/disk_table_bench [repeats] [scale]   (scale 1 = the sizes above)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/base/byte_coding.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/table/base_session.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_blob_stream.h"
#include "engine/table/table_cursor.h"

namespace {

using namespace vev;
using namespace vev_bench;

// The measurements, in the order they are printed.
enum TMeasure { mCommits, mInserts, mLookups, mScan, mMemo1kWrite, mMemo1kRead, mMemo100kWrite, mMemo100kRead, mCount };

const char* const MeasureNames[mCount] = {
    "single-record commits", "inserts (one transaction)", "point lookups (index)", "full scan",
    "memo 1 KB written",     "memo 1 KB read back",       "memo 100 KB written",   "memo 100 KB read back",
};

// The least ratio to SQLite (journal DELETE) each measurement should reach; 0: no goal.
const double Goals[mCount] = {1.0, 0.7, 0.7, 0.5, 0, 0, 0, 0};

using TRates = std::vector<double>;

struct TWork {
  size_t Commits = 0;
  std::vector<std::string> Names;
  std::vector<size_t> Lookups;
  size_t SmallMemos = 0;
  size_t LargeMemos = 0;
};

std::string RandomText(std::mt19937& Random, size_t Size) {
  static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
  std::string Text(Size, ' ');
  for (char& C : Text) C = Letters[Random() % 63];
  return Text;
}

// The memo value of row I (Size bytes): a fixed random text with the row's number in front.
std::string MemoValue(const std::string& Base, size_t I) {
  std::string Value = Base;
  const std::string Number = std::to_string(I);
  std::memcpy(Value.data(), Number.data(), Number.size());
  return Value;
}

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "%s\n", What);
  std::exit(1);
}

// Our side: one database file with tables T and M, one session, one cursor per table.
class TEngineFile {
 public:
  TEngineFile() : Name(TempName("vevbench-disktable.vev")), Db(Name) {
    unlink(Name.c_str());
    Db.PageSize = 4096;
    Db.MaxConnections = 8;
    Db.CreateDatabase();
    Db.AttachHandle(&Session);
  }
  ~TEngineFile() {
    for (TVEVCursor* Cursor : {&Rows, &Memos})
      if (Table(Cursor)) Table(Cursor)->RemoveCursor(Cursor);
    Db.DetachHandle(&Session);
    unlink(Name.c_str());
  }

  void CreateRows() {
    TVEVFieldDefs Fields;
    TVEVIndexDefs Indexes;
    AddField(Fields, "ID", dtInteger, 0);
    AddField(Fields, "NAME", dtString, 40);
    AddField(Fields, "AMOUNT", dtFloat, 0);
    TVEVIndexDef& Index = Indexes.InternalAddCreated();
    Index.SetName("BY_NAME");
    Index.SetColumnCount(1);
    Index.Columns[0].FieldName = "NAME";
    RowsTable = Create(Rows, "T", Fields, Indexes, RowBuffer);
    Key.resize(RowBuffer.size());
    Rows.CurrentIndexId = RowsTable->IndexManager->IndexDefs.GetItem(0).ObjectID;
  }

  void CreateMemos() {
    TVEVFieldDefs Fields;
    AddField(Fields, "ID", dtInteger, 0);
    AddField(Fields, "NOTE", dtMemo, 0);
    MemosTable = Create(Memos, "M", Fields, {}, MemoBuffer);
  }

  void FillRow(uint8_t* Buffer, int32_t ID, const std::string& RowName) {
    const TVEVFieldDefs& Fields = RowsTable->FieldManager->FieldDefs;
    ClearRecordBuffer(Fields, Buffer);
    for (int32_t FieldNo = 0; FieldNo < 3; ++FieldNo) SetFieldNull(Buffer, FieldNo, false);
    EncodeI32(Buffer + Fields.Item(0).MemoryOffset, ID);
    std::memcpy(Buffer + Fields.Item(1).MemoryOffset, RowName.data(), RowName.size());
    EncodeDouble(Buffer + Fields.Item(2).MemoryOffset, ID * 0.25);
  }

  void InsertRow(int32_t ID, const std::string& RowName) {
    FillRow(RowBuffer.data(), ID, RowName);
    if (!RowsTable->InsertRecord(&Rows)) Fail("engine: insert refused");
  }

  void InsertMemo(int32_t ID, const std::string& Value) {
    uint8_t* Buffer = MemoBuffer.data();
    const TVEVFieldDefs& Fields = MemosTable->FieldManager->FieldDefs;
    ClearRecordBuffer(Fields, Buffer);
    SetFieldNull(Buffer, 0, false);
    EncodeI32(Buffer + Fields.Item(0).MemoryOffset, ID);
    std::unique_ptr<TVEVStream> Stream = MemosTable->OpenBlobStream(&Session, Buffer, true, bmWrite, 1);
    Stream->Write(Value.data(), static_cast<int64_t>(Value.size()));
    MemosTable->WriteBlob(Buffer, 1, *Stream);
    if (!MemosTable->InsertRecord(&Memos)) Fail("engine: memo insert refused");
    MemosTable->ReleaseRecord(Buffer);
  }

  // The memo of the current record, read whole into Value.
  void ReadMemo(std::string& Value) {
    uint8_t* Buffer = MemoBuffer.data();
    std::unique_ptr<TVEVStream> Stream = MemosTable->OpenBlobStream(&Session, Buffer, false, bmRead, 1);
    Value.resize(static_cast<size_t>(Stream->GetSize()));
    if (Stream->Read(Value.data(), Stream->GetSize()) != Stream->GetSize()) Fail("engine: short memo read");
    Stream.reset();
    MemosTable->FreeBlob(Buffer, 1);
  }

  int32_t MemoID() const {
    return DecodeI32(MemoBuffer.data() + MemosTable->FieldManager->FieldDefs.Item(0).MemoryOffset);
  }

  void Begin() { Session.InTransaction = true; }
  void Commit() {
    Session.InTransaction = false;
    Db.Commit(&Session, false);
  }

  std::string Name;
  TVEVDiskDatabaseData Db;
  TVEVBaseSession Session;
  TVEVCursor Rows;
  TVEVCursor Memos;
  TVEVDiskTableData* RowsTable = nullptr;
  TVEVDiskTableData* MemosTable = nullptr;
  std::vector<uint8_t> RowBuffer;
  std::vector<uint8_t> MemoBuffer;
  std::vector<uint8_t> Key;

 private:
  static void AddField(TVEVFieldDefs& Fields, const char* FieldName, TDataType Type, int32_t Size) {
    TVEVFieldDef& Field = Fields.InternalAddCreated();
    Field.SetName(FieldName);
    Field.SetDataType(Type, Size);
  }

  TVEVDiskTableData* Table(TVEVCursor* Cursor) {
    return Cursor->Session ? static_cast<TVEVDiskTableData*>(Db.FindTableData(Cursor)) : nullptr;
  }

  TVEVDiskTableData* Create(TVEVCursor& Cursor, std::string TableName, const TVEVFieldDefs& Fields,
                            const TVEVIndexDefs& Indexes, std::vector<uint8_t>& Buffer) {
    Cursor.TableName = std::move(TableName);
    Cursor.Session = &Session;
    auto* Data = static_cast<TVEVDiskTableData*>(Db.GetTableData(&Cursor));
    Data->CreateTable(&Cursor, Fields, Indexes, {});
    Data->AddCursor(&Cursor);
    Buffer.assign(static_cast<size_t>(Data->RecordManager->RecordBufferSize), 0);
    Cursor.CurrentRecord = Buffer.data();
    return Data;
  }
};

// Rows per second of Count operations that took Seconds.
double Rate(size_t Count, double Seconds) { return static_cast<double>(Count) / Seconds; }

void EngineCommits(const TWork& Work, TRates& Rates) {
  TEngineFile File;
  File.CreateRows();
  const TClock::time_point Start = TClock::now();
  for (size_t I = 0; I < Work.Commits; ++I) File.InsertRow(static_cast<int32_t>(I), Work.Names[I]);
  Rates[mCommits] = Rate(Work.Commits, SecondsSince(Start));
}

void EngineRows(const TWork& Work, TRates& Rates) {
  TEngineFile File;
  File.CreateRows();
  TClock::time_point Start = TClock::now();
  File.Begin();
  for (size_t I = 0; I < Work.Names.size(); ++I) File.InsertRow(static_cast<int32_t>(I), Work.Names[I]);
  File.Commit();
  Rates[mInserts] = Rate(Work.Names.size(), SecondsSince(Start));

  const int32_t IdOffset = File.RowsTable->FieldManager->FieldDefs.Item(0).MemoryOffset;
  const int32_t AmountOffset = File.RowsTable->FieldManager->FieldDefs.Item(2).MemoryOffset;
  size_t Found = 0;
  Start = TClock::now();
  for (size_t I : Work.Lookups) {
    File.FillRow(File.Key.data(), 0, Work.Names[I]);
    if (File.RowsTable->FindKey(&File.Rows, File.Key.data()) &&
        DecodeI32(File.RowBuffer.data() + IdOffset) == static_cast<int32_t>(I))
      ++Found;
  }
  Rates[mLookups] = Rate(Work.Lookups.size(), SecondsSince(Start));
  if (Found != Work.Lookups.size())
    std::fprintf(stderr, "engine lookups found %zu of %zu\n", Found, Work.Lookups.size());

  File.Rows.CurrentIndexId = -1;
  File.Rows.AtBOF = true;
  File.Rows.AtEOF = false;
  size_t Rows = 0;
  double Sum = 0;
  Start = TClock::now();
  while (File.RowsTable->GetRecord(&File.Rows, grmNext) == grOk) {
    ++Rows;
    Sum += DecodeDouble(File.RowBuffer.data() + AmountOffset);
  }
  Rates[mScan] = Rate(Rows, SecondsSince(Start));
  if (Rows != Work.Names.size() || Sum < 0) std::fprintf(stderr, "engine scan read %zu rows\n", Rows);
}

// Count memo values made from Base written in one transaction, then read back by a scan.
void EngineMemos(size_t Count, const std::string& Base, TMeasure Write, TMeasure Read, TRates& Rates) {
  TEngineFile File;
  File.CreateMemos();
  TClock::time_point Start = TClock::now();
  File.Begin();
  for (size_t I = 0; I < Count; ++I) File.InsertMemo(static_cast<int32_t>(I), MemoValue(Base, I));
  File.Commit();
  Rates[Write] = Rate(Count, SecondsSince(Start));

  File.Memos.AtBOF = true;
  File.Memos.AtEOF = false;
  size_t Matching = 0;
  std::string Value;
  Start = TClock::now();
  while (File.MemosTable->GetRecord(&File.Memos, grmNext) == grOk) {
    File.ReadMemo(Value);
    if (Value == MemoValue(Base, static_cast<size_t>(File.MemoID()))) ++Matching;
  }
  Rates[Read] = Rate(Count, SecondsSince(Start));
  if (Matching != Count) std::fprintf(stderr, "engine read back %zu of %zu memo values\n", Matching, Count);
}

void RunEngine(const TWork& Work, const std::string& SmallBase, const std::string& LargeBase, TRates& Rates) {
  EngineCommits(Work, Rates);
  EngineRows(Work, Rates);
  EngineMemos(Work.SmallMemos, SmallBase, mMemo1kWrite, mMemo1kRead, Rates);
  EngineMemos(Work.LargeMemos, LargeBase, mMemo100kWrite, mMemo100kRead, Rates);
}

// The SQLite side: one database file per run, in the given journal mode.
class TSqliteFile {
 public:
  explicit TSqliteFile(const char* JournalMode) : Name(TempName("vevbench-disktable.sqlite")) {
    unlink(Name.c_str());
    if (sqlite3_open(Name.c_str(), &Db) != SQLITE_OK) Fail("sqlite: cannot open");
    Exec(Db, "PRAGMA page_size=4096; PRAGMA synchronous=OFF");
    Exec(Db, (std::string("PRAGMA journal_mode=") + JournalMode).c_str());
    Exec(Db,
         "CREATE TABLE t(id INTEGER, name VARCHAR(40), amount REAL); CREATE INDEX t_name ON t(name);"
         "CREATE TABLE m(id INTEGER, note TEXT)");
  }
  ~TSqliteFile() {
    sqlite3_close(Db);
    unlink(Name.c_str());
    unlink((Name + "-journal").c_str());
  }

  sqlite3_stmt* Prepare(const char* Sql) {
    sqlite3_stmt* Statement = nullptr;
    if (sqlite3_prepare_v2(Db, Sql, -1, &Statement, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(Db));
    return Statement;
  }

  void Step(sqlite3_stmt* Statement) {
    if (sqlite3_step(Statement) != SQLITE_DONE) Fail(sqlite3_errmsg(Db));
    sqlite3_reset(Statement);
  }

  void InsertRows(const TWork& Work, size_t Count) {
    sqlite3_stmt* Insert = Prepare("INSERT INTO t(id, name, amount) VALUES(?, ?, ?)");
    for (size_t I = 0; I < Count; ++I) {
      sqlite3_bind_int(Insert, 1, static_cast<int>(I));
      sqlite3_bind_text(Insert, 2, Work.Names[I].data(), static_cast<int>(Work.Names[I].size()), SQLITE_STATIC);
      sqlite3_bind_double(Insert, 3, static_cast<double>(I) * 0.25);
      Step(Insert);
    }
    sqlite3_finalize(Insert);
  }

  std::string Name;
  sqlite3* Db = nullptr;
};

void SqliteCommits(const char* JournalMode, const TWork& Work, TRates& Rates) {
  TSqliteFile File(JournalMode);
  const TClock::time_point Start = TClock::now();
  File.InsertRows(Work, Work.Commits);
  Rates[mCommits] = Rate(Work.Commits, SecondsSince(Start));
}

void SqliteRows(const char* JournalMode, const TWork& Work, TRates& Rates) {
  TSqliteFile File(JournalMode);
  TClock::time_point Start = TClock::now();
  Exec(File.Db, "BEGIN");
  File.InsertRows(Work, Work.Names.size());
  Exec(File.Db, "COMMIT");
  Rates[mInserts] = Rate(Work.Names.size(), SecondsSince(Start));

  sqlite3_stmt* Lookup = File.Prepare("SELECT id, name, amount FROM t WHERE name = ?");
  size_t Found = 0;
  Start = TClock::now();
  for (size_t I : Work.Lookups) {
    sqlite3_bind_text(Lookup, 1, Work.Names[I].data(), static_cast<int>(Work.Names[I].size()), SQLITE_STATIC);
    if (sqlite3_step(Lookup) == SQLITE_ROW && sqlite3_column_int(Lookup, 0) == static_cast<int>(I) &&
        sqlite3_column_bytes(Lookup, 1) == 40 && sqlite3_column_double(Lookup, 2) >= 0)
      ++Found;
    sqlite3_reset(Lookup);
  }
  Rates[mLookups] = Rate(Work.Lookups.size(), SecondsSince(Start));
  if (Found != Work.Lookups.size())
    std::fprintf(stderr, "sqlite lookups found %zu of %zu\n", Found, Work.Lookups.size());
  sqlite3_finalize(Lookup);

  sqlite3_stmt* Scan = File.Prepare("SELECT id, name, amount FROM t");
  size_t Rows = 0;
  double Sum = 0;
  Start = TClock::now();
  while (sqlite3_step(Scan) == SQLITE_ROW) {
    ++Rows;
    Sum += sqlite3_column_double(Scan, 2);
    (void)sqlite3_column_text(Scan, 1);
  }
  Rates[mScan] = Rate(Rows, SecondsSince(Start));
  if (Rows != Work.Names.size() || Sum < 0) std::fprintf(stderr, "sqlite scan read %zu rows\n", Rows);
  sqlite3_finalize(Scan);
}

void SqliteMemos(const char* JournalMode, size_t Count, const std::string& Base, TMeasure Write, TMeasure Read,
                 TRates& Rates) {
  TSqliteFile File(JournalMode);
  sqlite3_stmt* Insert = File.Prepare("INSERT INTO m(id, note) VALUES(?, ?)");
  TClock::time_point Start = TClock::now();
  Exec(File.Db, "BEGIN");
  for (size_t I = 0; I < Count; ++I) {
    const std::string Value = MemoValue(Base, I);
    sqlite3_bind_int(Insert, 1, static_cast<int>(I));
    sqlite3_bind_text(Insert, 2, Value.data(), static_cast<int>(Value.size()), SQLITE_TRANSIENT);
    File.Step(Insert);
  }
  Exec(File.Db, "COMMIT");
  Rates[Write] = Rate(Count, SecondsSince(Start));
  sqlite3_finalize(Insert);

  sqlite3_stmt* Scan = File.Prepare("SELECT id, note FROM m");
  size_t Matching = 0;
  std::string Value;
  Start = TClock::now();
  while (sqlite3_step(Scan) == SQLITE_ROW) {
    const int ID = sqlite3_column_int(Scan, 0);
    const auto* Text = static_cast<const char*>(sqlite3_column_blob(Scan, 1));
    Value.assign(Text, static_cast<size_t>(sqlite3_column_bytes(Scan, 1)));
    if (Value == MemoValue(Base, static_cast<size_t>(ID))) ++Matching;
  }
  Rates[Read] = Rate(Count, SecondsSince(Start));
  if (Matching != Count) std::fprintf(stderr, "sqlite read back %zu of %zu memo values\n", Matching, Count);
  sqlite3_finalize(Scan);
}

void RunSqlite(const char* JournalMode, const TWork& Work, const std::string& SmallBase, const std::string& LargeBase,
               TRates& Rates) {
  SqliteCommits(JournalMode, Work, Rates);
  SqliteRows(JournalMode, Work, Rates);
  SqliteMemos(JournalMode, Work.SmallMemos, SmallBase, mMemo1kWrite, mMemo1kRead, Rates);
  SqliteMemos(JournalMode, Work.LargeMemos, LargeBase, mMemo100kWrite, mMemo100kRead, Rates);
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int Repeats = std::max(1, argc > 1 ? std::atoi(argv[1]) : 3);
  const double Scale = argc > 2 ? std::atof(argv[2]) : 1.0;
  TWork Work;
  Work.Commits = static_cast<size_t>(20000 * Scale);
  Work.SmallMemos = static_cast<size_t>(10000 * Scale);
  Work.LargeMemos = std::max<size_t>(1, static_cast<size_t>(200 * Scale));
  std::mt19937 Random(11);
  const size_t Rows = std::max(Work.Commits, static_cast<size_t>(200000 * Scale));
  for (size_t I = 0; I < Rows; ++I) Work.Names.push_back(RandomText(Random, 40));
  for (size_t I = 0; I < static_cast<size_t>(100000 * Scale); ++I) Work.Lookups.push_back(Random() % Rows);
  const std::string SmallBase = RandomText(Random, 1024), LargeBase = RandomText(Random, 102400);

  std::vector<TRates> Ours(Repeats, TRates(mCount)), Delete(Repeats, TRates(mCount)), Off(Repeats, TRates(mCount));
  for (int Round = 0; Round < Repeats; ++Round) {
    RunEngine(Work, SmallBase, LargeBase, Ours[Round]);
    RunSqlite("DELETE", Work, SmallBase, LargeBase, Delete[Round]);
    RunSqlite("OFF", Work, SmallBase, LargeBase, Off[Round]);
  }
  auto MedianOf = [&](const std::vector<TRates>& Runs, int Measure) {
    std::vector<double> Values;
    for (const TRates& Run : Runs) Values.push_back(Run[Measure]);
    return Median(Values);
  };

  std::printf("rows per second, median of %d runs\n", Repeats);
  std::printf("%-28s %12s %12s %12s %9s %9s  %s\n", "", "ours", "sqlite DEL", "sqlite OFF", "ours/DEL", "ours/OFF",
              "goal");
  int Missed = 0;
  for (int M = 0; M < mCount; ++M) {
    const double Mine = MedianOf(Ours, M), ToDelete = Mine / MedianOf(Delete, M), ToOff = Mine / MedianOf(Off, M);
    char Goal[48] = "";
    if (Goals[M] > 0) {
      const bool Met = ToDelete >= Goals[M];
      Missed += Met ? 0 : 1;
      std::snprintf(Goal, sizeof Goal, "%.1fx DEL: %s", Goals[M], Met ? "met" : "MISSED");
    }
    std::printf("%-28s %12.0f %12.0f %12.0f %9.2f %9.2f  %s\n", MeasureNames[M], Mine, MedianOf(Delete, M),
                MedianOf(Off, M), ToDelete, ToOff, Goal);
  }
  std::printf("%s\n", Missed == 0 ? "every goal met" : "goals missed: see MISSED");
  return 0;
}
