// Inserts and point lookups per second of a record index over in-memory pages, beside an SQLite index doing the same.
//
// Cases: 1 000 000 INTEGER keys and 200 000 STRING(40) keys, each in random
// and in ascending order. The index is a B-tree record index over 4096-byte
// memory pages; records live in a plain vector. STRING(40) keys are stored
// cut to 20 characters; ascending strings put a 10-digit number first so the
// stored prefixes differ (random strings differ there anyway).
//   build-bench/bench/btree_bench [scale]   (scale 1 = the sizes above)
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/table/base_session.h"
#include "engine/index/btree_record_index.h"
#include "engine/page/memory_page_manager.h"
#include "engine/table/record_layout.h"

namespace {

using namespace vev;
using TClock = std::chrono::steady_clock;

// Seconds on the steady clock since Start, as a double.
double Seconds(TClock::time_point Start) { return std::chrono::duration<double>(TClock::now() - Start).count(); }

// Records in one flat array; record ID = (number, 0).
class TFlatRecordManager : public TVEVBaseRecordManager {
 public:
  using TVEVBaseRecordManager::TVEVBaseRecordManager;
  void EmptyAllRecords(TVEVBaseSession*) override { Data.clear(); }
  // Appends the record's RecordBufferSize bytes; the new ID's PageNo is the number of records
  // already stored, so the third record gets (2, 0).
  bool InsertRecord(TVEVBaseSession*, const uint8_t* Record, TVEVRecordID& RecordID) override {
    RecordID = {static_cast<int32_t>(Data.size() / static_cast<size_t>(RecordBufferSize)), 0};
    Data.insert(Data.end(), Record, Record + RecordBufferSize);
    ++RecordCount;
    ++ChangeCount;
    return true;
  }
  // Update and delete are refused with false; the benchmark only inserts and reads.
  bool UpdateRecord(TVEVBaseSession*, const uint8_t*, const TVEVRecordID&) override { return false; }
  bool DeleteRecord(TVEVBaseSession*, const TVEVRecordID&) override { return false; }
  // Only grmCurrent reads are served: PageNo times the record size gives the byte offset. Any
  // other mode, a negative PageNo or an offset past the end gives grNotFound.
  void GetRecord(TVEVBaseSession*, TVEVNavigationRequest& Request) override {
    size_t At = static_cast<size_t>(Request.RecordID.PageNo) * static_cast<size_t>(RecordBufferSize);
    if (Request.GetRecordMode != grmCurrent || Request.RecordID.PageNo < 0 || At >= Data.size()) {
      Request.ResultCode = grNotFound;
      return;
    }
    std::memcpy(Request.RecordBuffer, Data.data() + At, static_cast<size_t>(RecordBufferSize));
    Request.ResultCode = grOk;
  }
  // Orders IDs by PageNo alone, since InsertRecord sets every slot to 0.
  int32_t CompareRecordIDs(const TVEVRecordID& L, const TVEVRecordID& R) override {
    return L.PageNo < R.PageNo ? -1 : (L.PageNo > R.PageNo ? 1 : 0);
  }
  // The record number plus one, so the first record is 1.
  int64_t GetApproxRecordNo(TVEVBaseSession*, const TVEVRecordID& ID) override { return ID.PageNo + 1; }

  std::vector<uint8_t> Data;
};

// One printed row: the engine figures from RunEngine and the SQLite figures added by RunSqlite.
struct TResult {
  double InsertsPerSecond = 0;
  double LookupsPerSecond = 0;
  int32_t Height = 0;
  // The share of leaf page data bytes in use, from 0 to 1, printed as a percentage.
  double LeafFill = 0;
  double SqliteInsertsPerSecond = 0;
  double SqliteLookupsPerSecond = 0;
};

// Ascending keys are a ten-digit zero-padded Number, an 'x' and 29 'y's, so byte order follows
// Number order; Number 42 starts "0000000042x". Random keys are 40 characters drawn from 62
// letters and digits.
std::string TextKey(bool Ascending, int32_t Number, std::mt19937& Random) {
  std::string Text(40, ' ');
  if (Ascending) {
    // snprintf writes ten digits and a terminating zero at position 10, which the next line
    // overwrites.
    std::snprintf(Text.data(), 11, "%010d", Number);
    Text[10] = 'x';
    std::fill(Text.begin() + 11, Text.end(), 'y');
    return Text;
  }
  static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Random() % 62 picks one of the 62 characters in front of the array's terminating zero.
  for (char& C : Text) C = Letters[Random() % 62];
  return Text;
}

// Builds a one-field table K with index K_INDEX over memory pages. It times inserting every key,
// then times looking up every key in shuffled order, then measures tree height and leaf fill.
TResult RunEngine(bool Text, const std::vector<int32_t>& Numbers, const std::vector<std::string>& Texts) {
  TVEVFieldDefs Fields;
  TVEVFieldDef& Field = Fields.InternalAddCreated();
  Field.SetName("K");
  Field.SetDataType(Text ? dtString : dtInteger, Text ? 40 : 0);
  Fields.CalculateOffsets();
  TVEVIndexDef Def;
  Def.SetName("K_INDEX");
  Def.Columns.resize(1);
  Def.Columns[0].FieldName = "K";
  Def.Columns[0].MaxIndexedSize = ColumnListMaxIndexedSize;
  TVEVMemoryPageManager Pages;
  TFlatRecordManager Records(Fields.MemoryRecordSize());
  TVEVBTreeRecordIndex Index(nullptr, Pages, Fields, Records);
  TVEVBaseSession Session;
  Session.SessionID = 1;
  Index.CreateIndex(&Session, Def, false);

  size_t Count = Text ? Texts.size() : Numbers.size();
  std::vector<uint8_t> Record(static_cast<size_t>(Fields.MemoryRecordSize()));
  // Rebuilds the record for key i: cleared, field 0 marked not null, then the key written at the
  // field's offset. Both loops use it, so each lookup key is built from the same record as the
  // inserted one.
  auto Fill = [&](size_t i) {
    ClearRecordBuffer(Fields, Record.data());
    SetFieldNull(Record.data(), 0, false);
    uint8_t* Value = Record.data() + Field.MemoryOffset;
    if (Text)
      std::memcpy(Value, Texts[i].data(), Texts[i].size());
    else
      EncodeI32(Value, Numbers[i]);
  };
  TResult Result;
  TClock::time_point Start = TClock::now();
  // Each key goes first into the flat records, which hand out its ID, then into the index under
  // that ID; the timing covers both and the commit.
  for (size_t i = 0; i < Count; ++i) {
    Fill(i);
    TVEVRecordID RecordID;
    Records.InsertRecord(&Session, Record.data(), RecordID);
    Index.InsertRecordKey(&Session, Record.data(), RecordID);
  }
  Pages.Commit(Session.SessionID);
  Result.InsertsPerSecond = static_cast<double>(Count) / Seconds(Start);

  std::vector<uint8_t> Key(static_cast<size_t>(Index.KeyRef->StoredKeySize));
  std::vector<size_t> Order(Count);
  std::iota(Order.begin(), Order.end(), 0);
  // Fixed seed 5 with the same Count gives the same permutation here and in RunSqlite, so both
  // engines look the keys up in the same order.
  std::shuffle(Order.begin(), Order.end(), std::mt19937(5));
  TVEVBTree Tree = Index.Tree(&Session, 20119);
  size_t Found = 0;
  Start = TClock::now();
  for (size_t i : Order) {
    Fill(i);
    Index.KeyRef->BuildStoredKey(Record.data(), Key.data());
    TVEVKeyPath Path;
    // Every true result from FindNearest counts as found; a shortfall is reported on stderr, but
    // the figures are still printed.
    Found += Tree.FindNearest(true, Path, 1, Key.data()) ? 1 : 0;
  }
  Result.LookupsPerSecond = static_cast<double>(Count) / Seconds(Start);
  if (Found != Count) std::fprintf(stderr, "lookups found %zu of %zu\n", Found, Count);

  Result.Height = Tree.Height();
  // Sums the bytes that each leaf's entries take and divides by the leaf pages' total data size;
  // inner pages are skipped.
  int64_t LeafBytes = 0, LeafPages = 0;
  Tree.ForEachPage([&](TVEVBTreePage& Page, int32_t) {
    if (!Page.IsLeaf()) return;
    ++LeafPages;
    LeafBytes += Page.BytesFor(Page.EntryCount());
  });
  Result.LeafFill = static_cast<double>(LeafBytes) / static_cast<double>(LeafPages * Pages.PageDataSize);
  return Result;
}

// SQLITE_DONE and SQLITE_ROW count as success so that step results pass; any other code prints
// SQLite's message and ends the program.
void Check(int Code, sqlite3* Db) {
  if (Code != SQLITE_OK && Code != SQLITE_DONE && Code != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
    std::exit(1);
  }
}

// Puts the same keys into an in-memory SQLite table indexed on k. All inserts run in one
// transaction through one prepared statement, and the lookups select one rowid per key.
void RunSqlite(bool Text, const std::vector<int32_t>& Numbers, const std::vector<std::string>& Texts, TResult& Result) {
  sqlite3* Db = nullptr;
  sqlite3_open(":memory:", &Db);
  Check(sqlite3_exec(Db, Text ? "CREATE TABLE t(k TEXT); CREATE INDEX t_k ON t(k);"
                              : "CREATE TABLE t(k INTEGER); CREATE INDEX t_k ON t(k);",
                     nullptr, nullptr, nullptr),
        Db);
  size_t Count = Text ? Texts.size() : Numbers.size();
  sqlite3_stmt* Insert = nullptr;
  sqlite3_prepare_v2(Db, "INSERT INTO t(k) VALUES(?)", -1, &Insert, nullptr);
  TClock::time_point Start = TClock::now();
  Check(sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr), Db);
  for (size_t i = 0; i < Count; ++i) {
    if (Text)
      sqlite3_bind_text(Insert, 1, Texts[i].data(), static_cast<int>(Texts[i].size()), SQLITE_STATIC);
    else
      sqlite3_bind_int(Insert, 1, Numbers[i]);
    Check(sqlite3_step(Insert), Db);
    // The reset lets the prepared statement run again with the next binding.
    sqlite3_reset(Insert);
  }
  Check(sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr), Db);
  Result.SqliteInsertsPerSecond = static_cast<double>(Count) / Seconds(Start);
  sqlite3_finalize(Insert);

  std::vector<size_t> Order(Count);
  std::iota(Order.begin(), Order.end(), 0);
  std::shuffle(Order.begin(), Order.end(), std::mt19937(5));
  sqlite3_stmt* Lookup = nullptr;
  sqlite3_prepare_v2(Db, "SELECT rowid FROM t WHERE k = ? LIMIT 1", -1, &Lookup, nullptr);
  Start = TClock::now();
  for (size_t i : Order) {
    if (Text)
      sqlite3_bind_text(Lookup, 1, Texts[i].data(), static_cast<int>(Texts[i].size()), SQLITE_STATIC);
    else
      sqlite3_bind_int(Lookup, 1, Numbers[i]);
    Check(sqlite3_step(Lookup), Db);
    sqlite3_reset(Lookup);
  }
  Result.SqliteLookupsPerSecond = static_cast<double>(Count) / Seconds(Start);
  sqlite3_finalize(Lookup);
  sqlite3_close(Db);
}

}  // namespace

int main(int argc, char** argv) {
  // Scale multiplies both case sizes: 0.1 gives 100 000 INTEGER keys and 20 000 STRING(40) keys.
  double Scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  std::printf("%-22s %12s %12s %7s %9s %14s %14s\n", "case", "inserts/s", "lookups/s", "height", "leaf fill",
              "sqlite ins/s", "sqlite look/s");
  for (bool Text : {false, true}) {
    size_t Count = static_cast<size_t>((Text ? 200000 : 1000000) * Scale);
    for (bool Ascending : {false, true}) {
      // Seed 11 for every case, so the random integer and string keys repeat from run to run.
      std::mt19937 Random(11);
      std::vector<int32_t> Numbers;
      std::vector<std::string> Texts;
      for (size_t i = 0; i < Count; ++i) {
        if (Text)
          Texts.push_back(TextKey(Ascending, static_cast<int32_t>(i), Random));
        else
          Numbers.push_back(Ascending ? static_cast<int32_t>(i) : static_cast<int32_t>(Random()));
      }
      // Both engines get the very same key vectors, and the SQLite figures go into the engine's
      // result row.
      TResult Result = RunEngine(Text, Numbers, Texts);
      RunSqlite(Text, Numbers, Texts, Result);
      char Name[64];
      std::snprintf(Name, sizeof Name, "%s %zu %s", Text ? "STRING(40)" : "INTEGER", Count,
                    Ascending ? "asc" : "random");
      std::printf("%-22s %12.0f %12.0f %7d %8.1f%% %14.0f %14.0f\n", Name, Result.InsertsPerSecond,
                  Result.LookupsPerSecond, Result.Height, Result.LeafFill * 100, Result.SqliteInsertsPerSecond,
                  Result.SqliteLookupsPerSecond);
      // Flushed after each row so every line appears as soon as its case ends, also when stdout is
      // a pipe.
      std::fflush(stdout);
    }
  }
  return 0;
}
