// Rows per second of a disk table beside SQLite database files doing the same work.
//
// Table T (ID INTEGER, NAME STRING(40), AMOUNT FLOAT) with an index on NAME:
//   - 20 000 inserts, each committed on its own (a file of their own);
//   - 200 000 inserts of random 40-character names in one transaction;
//   - 100 000 point lookups of existing names through the index, the row read each time;
//   - a full scan reading every row (timed over 5 scans).
// Table M (ID INTEGER, NOTE MEMO), in a file of its own for each size: 10 000
// values of 1 KB and 200 of 100 KB, written in one transaction and read back
// whole by a scan (timed over 3 scans).
//
// SQLite runs with 4096-byte pages, synchronous OFF and prepared statements,
// once with journal_mode DELETE and once with OFF; ours commits without flush.
// Ours goes through the table data as a cursor does: InsertRecord keeps the
// index in step and commits unless the session is inside a transaction,
// FindKey positions on the record and reads it, GetRecord walks the natural
// order, memo values go through BLOB streams.
//
// The three sides take turns in slices of each run (a twentieth of the rows,
// or one scan), so that a change in the machine's load meets them alike. The
// whole set runs Repeats times (default 3); every figure is the median.
//   build-bench/bench/disk_table_bench [repeats] [scale]   (scale 1 = the sizes above)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "bench_table.h"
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

constexpr int ScanRounds = 5;
constexpr int MemoReadRounds = 3;
constexpr size_t Slices = 20;

enum TMemoKind { mkSmall, mkLarge };

struct TWork {
  size_t Commits = 0;
  std::vector<std::string> Names;
  std::vector<size_t> Lookups;
  size_t MemoCount[2] = {0, 0};
  std::string MemoBase[2];
};

std::string RandomText(std::mt19937& Random, size_t Size) {
  static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
  std::string Text(Size, ' ');
  for (char& C : Text) C = Letters[Random() % 63];
  return Text;
}

// Memo value I of a kind: the kind's random text with the number in front.
std::string MemoValue(const TWork& Work, TMemoKind Kind, size_t I) {
  std::string Value = Work.MemoBase[Kind];
  const std::string Number = std::to_string(I);
  std::memcpy(Value.data(), Number.data(), Number.size());
  return Value;
}

// A scratch file name of its own for every file this program makes.
std::string ScratchName(const char* Stem) {
  static int Made = 0;
  return TempName(Stem) + "-" + std::to_string(++Made);
}

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "%s\n", What);
  std::exit(1);
}

// One side of the comparison: every step of the work, on files it made beforehand.
class TSide {
 public:
  virtual ~TSide() = default;
  // Row I into the commits file, committed on its own.
  virtual void InsertCommitted(size_t I) = 0;
  // Row I into the rows file, inside the transaction the two others open and commit.
  virtual void BeginRows() = 0;
  virtual void InsertRow(size_t I) = 0;
  virtual void CommitRows() = 0;
  // Finds row I by its name; true when the row read back is row I.
  virtual bool Lookup(size_t I) = 0;
  // Reads every row of the rows file; the number read.
  virtual size_t Scan() = 0;
  // Memo value I into the kind's file, inside one transaction.
  virtual void BeginMemos(TMemoKind Kind) = 0;
  virtual void InsertMemo(TMemoKind Kind, size_t I) = 0;
  virtual void CommitMemos(TMemoKind Kind) = 0;
  // Reads every memo value of the kind's file; the number that read back right.
  virtual size_t ReadMemos(TMemoKind Kind) = 0;
};

// Our side: one database file with tables T and M, one session, one cursor per table.
class TEngineFile {
 public:
  TEngineFile() : Name(ScratchName("vevbench-disktable.vev")), Db(Name) {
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
    vev_bench::DefineBenchTable(Fields, Indexes);
    RowsTable = Create(Rows, "T", Fields, Indexes, RowBuffer);
    Key.resize(RowBuffer.size());
    Rows.CurrentIndexId = RowsTable->IndexManager->IndexDefs.GetItem(0).ObjectID;
  }

  void CreateMemos() {
    TVEVFieldDefs Fields;
    vev_bench::AddBenchField(Fields, "ID", dtInteger, 0);
    vev_bench::AddBenchField(Fields, "NOTE", dtMemo, 0);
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

class TEngineSide : public TSide {
 public:
  explicit TEngineSide(const TWork& Work) : Work(Work) {
    Committed.CreateRows();
    Rows.CreateRows();
    for (TEngineFile& File : Memos) File.CreateMemos();
  }

  void InsertCommitted(size_t I) override { Committed.InsertRow(static_cast<int32_t>(I), Work.Names[I]); }
  void BeginRows() override { Rows.Begin(); }
  void InsertRow(size_t I) override { Rows.InsertRow(static_cast<int32_t>(I), Work.Names[I]); }
  void CommitRows() override { Rows.Commit(); }

  bool Lookup(size_t I) override {
    Rows.FillRow(Rows.Key.data(), 0, Work.Names[I]);
    return Rows.RowsTable->FindKey(&Rows.Rows, Rows.Key.data()) &&
           DecodeI32(Rows.RowBuffer.data() + Rows.RowsTable->FieldManager->FieldDefs.Item(0).MemoryOffset) ==
               static_cast<int32_t>(I);
  }

  size_t Scan() override {
    const int32_t IndexId = Rows.Rows.CurrentIndexId;
    const int32_t AmountOffset = Rows.RowsTable->FieldManager->FieldDefs.Item(2).MemoryOffset;
    Rows.Rows.CurrentIndexId = -1;
    Rows.Rows.AtBOF = true;
    Rows.Rows.AtEOF = false;
    size_t Count = 0;
    double Sum = 0;
    while (Rows.RowsTable->GetRecord(&Rows.Rows, grmNext) == grOk) {
      ++Count;
      Sum += DecodeDouble(Rows.RowBuffer.data() + AmountOffset);
    }
    Rows.Rows.CurrentIndexId = IndexId;
    return Sum < 0 ? 0 : Count;
  }

  void BeginMemos(TMemoKind Kind) override { Memos[Kind].Begin(); }
  void InsertMemo(TMemoKind Kind, size_t I) override {
    Memos[Kind].InsertMemo(static_cast<int32_t>(I), MemoValue(Work, Kind, I));
  }
  void CommitMemos(TMemoKind Kind) override { Memos[Kind].Commit(); }

  size_t ReadMemos(TMemoKind Kind) override {
    TEngineFile& File = Memos[Kind];
    File.Memos.AtBOF = true;
    File.Memos.AtEOF = false;
    size_t Matching = 0;
    std::string Value;
    while (File.MemosTable->GetRecord(&File.Memos, grmNext) == grOk) {
      File.ReadMemo(Value);
      if (Value == MemoValue(Work, Kind, static_cast<size_t>(File.MemoID()))) ++Matching;
    }
    return Matching;
  }

 private:
  const TWork& Work;
  TEngineFile Committed;
  TEngineFile Rows;
  TEngineFile Memos[2];
};

// An SQLite database file with tables t (and its index) and m.
class TSqliteFile {
 public:
  explicit TSqliteFile(const char* JournalMode) : Name(ScratchName("vevbench-disktable.sqlite")) {
    unlink(Name.c_str());
    if (sqlite3_open(Name.c_str(), &Db) != SQLITE_OK) Fail("sqlite: cannot open");
    Exec(Db, "PRAGMA page_size=4096; PRAGMA synchronous=OFF");
    Exec(Db, (std::string("PRAGMA journal_mode=") + JournalMode).c_str());
    Exec(Db,
         "CREATE TABLE t(id INTEGER, name VARCHAR(40), amount REAL); CREATE INDEX t_name ON t(name);"
         "CREATE TABLE m(id INTEGER, note TEXT)");
  }
  ~TSqliteFile() {
    for (sqlite3_stmt* Statement : Statements) sqlite3_finalize(Statement);
    sqlite3_close(Db);
    unlink(Name.c_str());
    unlink((Name + "-journal").c_str());
  }

  sqlite3_stmt* Prepare(const char* Sql) {
    sqlite3_stmt* Statement = nullptr;
    if (sqlite3_prepare_v2(Db, Sql, -1, &Statement, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(Db));
    Statements.push_back(Statement);
    return Statement;
  }

  void Step(sqlite3_stmt* Statement) {
    if (sqlite3_step(Statement) != SQLITE_DONE) Fail(sqlite3_errmsg(Db));
    sqlite3_reset(Statement);
  }

  std::string Name;
  sqlite3* Db = nullptr;

 private:
  std::vector<sqlite3_stmt*> Statements;
};

class TSqliteSide : public TSide {
 public:
  TSqliteSide(const TWork& Work, const char* JournalMode)
      : Work(Work),
        Committed(JournalMode),
        Rows(JournalMode),
        Memos{TSqliteFile(JournalMode), TSqliteFile(JournalMode)} {
    CommittedInsert = Committed.Prepare(InsertSql);
    RowInsert = Rows.Prepare(InsertSql);
    Lookup1 = Rows.Prepare("SELECT id, name, amount FROM t WHERE name = ?");
    ScanAll = Rows.Prepare("SELECT id, name, amount FROM t");
    for (int Kind : {mkSmall, mkLarge}) {
      MemoInsert[Kind] = Memos[Kind].Prepare("INSERT INTO m(id, note) VALUES(?, ?)");
      MemoScan[Kind] = Memos[Kind].Prepare("SELECT id, note FROM m");
    }
  }

  void InsertCommitted(size_t I) override { InsertInto(Committed, CommittedInsert, I); }
  void BeginRows() override { Exec(Rows.Db, "BEGIN"); }
  void InsertRow(size_t I) override { InsertInto(Rows, RowInsert, I); }
  void CommitRows() override { Exec(Rows.Db, "COMMIT"); }

  bool Lookup(size_t I) override {
    sqlite3_bind_text(Lookup1, 1, Work.Names[I].data(), static_cast<int>(Work.Names[I].size()), SQLITE_STATIC);
    const bool Found = sqlite3_step(Lookup1) == SQLITE_ROW && sqlite3_column_int(Lookup1, 0) == static_cast<int>(I) &&
                       sqlite3_column_bytes(Lookup1, 1) == 40 && sqlite3_column_double(Lookup1, 2) >= 0;
    sqlite3_reset(Lookup1);
    return Found;
  }

  size_t Scan() override {
    size_t Count = 0;
    double Sum = 0;
    while (sqlite3_step(ScanAll) == SQLITE_ROW) {
      ++Count;
      Sum += sqlite3_column_double(ScanAll, 2);
      (void)sqlite3_column_text(ScanAll, 1);
    }
    sqlite3_reset(ScanAll);
    return Sum < 0 ? 0 : Count;
  }

  void BeginMemos(TMemoKind Kind) override { Exec(Memos[Kind].Db, "BEGIN"); }
  void InsertMemo(TMemoKind Kind, size_t I) override {
    const std::string Value = MemoValue(Work, Kind, I);
    sqlite3_bind_int(MemoInsert[Kind], 1, static_cast<int>(I));
    sqlite3_bind_text(MemoInsert[Kind], 2, Value.data(), static_cast<int>(Value.size()), SQLITE_TRANSIENT);
    Memos[Kind].Step(MemoInsert[Kind]);
  }
  void CommitMemos(TMemoKind Kind) override { Exec(Memos[Kind].Db, "COMMIT"); }

  size_t ReadMemos(TMemoKind Kind) override {
    size_t Matching = 0;
    std::string Value;
    sqlite3_stmt* Scan = MemoScan[Kind];
    while (sqlite3_step(Scan) == SQLITE_ROW) {
      const auto ID = static_cast<size_t>(sqlite3_column_int(Scan, 0));
      Value.assign(static_cast<const char*>(sqlite3_column_blob(Scan, 1)),
                   static_cast<size_t>(sqlite3_column_bytes(Scan, 1)));
      if (Value == MemoValue(Work, Kind, ID)) ++Matching;
    }
    sqlite3_reset(Scan);
    return Matching;
  }

 private:
  static constexpr const char* InsertSql = "INSERT INTO t(id, name, amount) VALUES(?, ?, ?)";

  void InsertInto(TSqliteFile& File, sqlite3_stmt* Insert, size_t I) {
    sqlite3_bind_int(Insert, 1, static_cast<int>(I));
    sqlite3_bind_text(Insert, 2, Work.Names[I].data(), static_cast<int>(Work.Names[I].size()), SQLITE_STATIC);
    sqlite3_bind_double(Insert, 3, static_cast<double>(I) * 0.25);
    File.Step(Insert);
  }

  const TWork& Work;
  TSqliteFile Committed;
  TSqliteFile Rows;
  TSqliteFile Memos[2];
  sqlite3_stmt* CommittedInsert = nullptr;
  sqlite3_stmt* RowInsert = nullptr;
  sqlite3_stmt* Lookup1 = nullptr;
  sqlite3_stmt* ScanAll = nullptr;
  sqlite3_stmt* MemoInsert[2] = {nullptr, nullptr};
  sqlite3_stmt* MemoScan[2] = {nullptr, nullptr};
};

// Seconds each side spent on steps 0 to Count - 1, the sides taking turns in
// slices; Step(S, I) does step I on side S.
std::vector<double> TakeTurns(size_t Sides, size_t Count, size_t Slice,
                              const std::function<void(size_t, size_t)>& Step) {
  std::vector<double> Seconds(Sides, 0.0);
  for (size_t From = 0; From < Count; From += Slice) {
    const size_t To = std::min(Count, From + Slice);
    for (size_t S = 0; S < Sides; ++S) {
      const TClock::time_point Start = TClock::now();
      for (size_t I = From; I < To; ++I) Step(S, I);
      Seconds[S] += SecondsSince(Start);
    }
  }
  return Seconds;
}

size_t SliceOf(size_t Count) { return std::max<size_t>(1, Count / Slices); }

// One round of every measurement; Rates[side][measure] in rows per second.
void RunRound(const TWork& Work, const std::vector<TSide*>& Sides, std::vector<std::vector<double>>& Rates) {
  const size_t N = Sides.size();
  auto Record = [&](TMeasure Measure, size_t Count, const std::vector<double>& Seconds) {
    for (size_t S = 0; S < N; ++S) Rates[S][Measure] = static_cast<double>(Count) / Seconds[S];
  };
  auto Check = [&](const char* What, const std::vector<size_t>& Got, size_t Expected) {
    for (size_t S = 0; S < N; ++S)
      if (Got[S] != Expected) std::fprintf(stderr, "side %zu: %s %zu of %zu\n", S, What, Got[S], Expected);
  };
  // A transaction of Count steps, its begin and commit counted in.
  auto Transaction = [&](size_t Count, const std::function<void(TSide&)>& Begin,
                         const std::function<void(TSide&, size_t)>& Step, const std::function<void(TSide&)>& Commit) {
    for (TSide* Side : Sides) Begin(*Side);
    std::vector<double> Seconds = TakeTurns(N, Count, SliceOf(Count), [&](size_t S, size_t I) { Step(*Sides[S], I); });
    for (size_t S = 0; S < N; ++S) {
      const TClock::time_point Start = TClock::now();
      Commit(*Sides[S]);
      Seconds[S] += SecondsSince(Start);
    }
    return Seconds;
  };

  Record(mCommits, Work.Commits,
         TakeTurns(N, Work.Commits, SliceOf(Work.Commits), [&](size_t S, size_t I) { Sides[S]->InsertCommitted(I); }));

  const size_t Rows = Work.Names.size();
  Record(mInserts, Rows,
         Transaction(
             Rows, [](TSide& Side) { Side.BeginRows(); }, [](TSide& Side, size_t I) { Side.InsertRow(I); },
             [](TSide& Side) { Side.CommitRows(); }));

  const size_t Lookups = Work.Lookups.size();
  std::vector<size_t> Found(N, 0);
  Record(mLookups, Lookups, TakeTurns(N, Lookups, SliceOf(Lookups), [&](size_t S, size_t I) {
           Found[S] += Sides[S]->Lookup(Work.Lookups[I]) ? 1 : 0;
         }));
  Check("lookups found", Found, Lookups);

  std::vector<size_t> Scanned(N, 0);
  Record(mScan, Rows * ScanRounds,
         TakeTurns(N, ScanRounds, 1, [&](size_t S, size_t) { Scanned[S] += Sides[S]->Scan(); }));
  Check("scans read rows", Scanned, Rows * ScanRounds);

  const TMeasure Writes[2] = {mMemo1kWrite, mMemo100kWrite}, Reads[2] = {mMemo1kRead, mMemo100kRead};
  for (TMemoKind Kind : {mkSmall, mkLarge}) {
    const size_t Count = Work.MemoCount[Kind];
    Record(Writes[Kind], Count,
           Transaction(
               Count, [&](TSide& Side) { Side.BeginMemos(Kind); },
               [&](TSide& Side, size_t I) { Side.InsertMemo(Kind, I); }, [&](TSide& Side) { Side.CommitMemos(Kind); }));
    std::vector<size_t> Matching(N, 0);
    Record(Reads[Kind], Count * MemoReadRounds,
           TakeTurns(N, MemoReadRounds, 1, [&](size_t S, size_t) { Matching[S] += Sides[S]->ReadMemos(Kind); }));
    Check("memo values read back", Matching, Count * MemoReadRounds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int Repeats = std::max(1, argc > 1 ? std::atoi(argv[1]) : 3);
  const double Scale = argc > 2 ? std::atof(argv[2]) : 1.0;
  TWork Work;
  Work.Commits = std::max<size_t>(1, static_cast<size_t>(20000 * Scale));
  std::mt19937 Random(11);
  const size_t Rows = std::max(Work.Commits, static_cast<size_t>(200000 * Scale));
  for (size_t I = 0; I < Rows; ++I) Work.Names.push_back(RandomText(Random, 40));
  for (size_t I = 0; I < static_cast<size_t>(100000 * Scale); ++I) Work.Lookups.push_back(Random() % Rows);
  Work.MemoCount[mkSmall] = std::max<size_t>(1, static_cast<size_t>(10000 * Scale));
  Work.MemoCount[mkLarge] = std::max<size_t>(1, static_cast<size_t>(200 * Scale));
  Work.MemoBase[mkSmall] = RandomText(Random, 1024);
  Work.MemoBase[mkLarge] = RandomText(Random, 102400);

  // Rates[round][side][measure]; sides: ours, SQLite DELETE, SQLite OFF.
  std::vector<std::vector<std::vector<double>>> Rates(Repeats,
                                                      std::vector<std::vector<double>>(3, std::vector<double>(mCount)));
  for (int Round = 0; Round < Repeats; ++Round) {
    TEngineSide Ours(Work);
    TSqliteSide Delete(Work, "DELETE"), Off(Work, "OFF");
    RunRound(Work, {&Ours, &Delete, &Off}, Rates[Round]);
  }
  auto MedianOf = [&](size_t Side, int Measure) {
    std::vector<double> Values;
    for (const auto& Round : Rates) Values.push_back(Round[Side][Measure]);
    return Median(Values);
  };

  std::printf("rows per second, median of %d runs\n", Repeats);
  std::printf("%-28s %12s %12s %12s %9s %9s  %s\n", "", "ours", "sqlite DEL", "sqlite OFF", "ours/DEL", "ours/OFF",
              "goal");
  int Missed = 0;
  for (int M = 0; M < mCount; ++M) {
    const double Mine = MedianOf(0, M), ToDelete = Mine / MedianOf(1, M), ToOff = Mine / MedianOf(2, M);
    char Goal[48] = "";
    if (Goals[M] > 0) {
      const bool Met = ToDelete >= Goals[M];
      Missed += Met ? 0 : 1;
      std::snprintf(Goal, sizeof Goal, "%.1fx DEL: %s", Goals[M], Met ? "met" : "MISSED");
    }
    std::printf("%-28s %12.0f %12.0f %12.0f %9.2f %9.2f  %s\n", MeasureNames[M], Mine, MedianOf(1, M), MedianOf(2, M),
                ToDelete, ToOff, Goal);
  }
  std::printf("%s\n", Missed == 0 ? "every goal met" : "goals missed: see MISSED");
  return 0;
}
