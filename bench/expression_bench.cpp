// Evaluations per second and heap allocations per evaluation of a parsed filter over an in-memory row source.
//
// The filter (NAME LIKE 'Jan%' OR CITY = 'Utrecht') AND AMOUNT BETWEEN 10 AND 500
// is parsed and bound once, then tested against every row of 1 000 000 rows
// held in memory. Once parsed, a test should not touch the heap; the program
// counts every heap allocation of the process while it runs. SQLite counts the
// same rows in an in-memory table with the same filter, beside it.
//   build-bench/bench/expression_bench [rows]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "engine/expr/expr_sources.h"
#include "engine/expr/expression.h"
#include "engine/value/variant.h"

#include "heap_counter.h"

namespace {

using namespace vev;

const char* const Names[] = {"Jansen", "de Vries", "Bakker", "Janssen", "Visser", "Smit", "Jongeling", "Mulder"};
const char* const Cities[] = {"Utrecht", "Amsterdam", "Rotterdam", "Den Haag", "Zwolle", "Utrecht", "Delft"};
double AmountOf(long Row) { return static_cast<double>((Row * 37) % 1000); }

// Rows of NAME, CITY (texts) and AMOUNT (a float), walked by a cursor position.
class TMemoryRows : public TVEVRowSource {
 public:
  explicit TMemoryRows(long Count) {
    for (long I = 0; I < Count; ++I) {
      auto Row = std::make_unique<TRow>();
      Row->Values[0].SetAsString(Names[I % 8]);
      Row->Values[1].SetAsString(Cities[I % 7]);
      Row->Values[2].SetAsFloat(AmountOf(I));
      Rows.push_back(std::move(Row));
    }
  }
  int32_t ColumnCount() const override { return 3; }
  std::string_view ColumnName(int32_t Column) const override {
    return Column == 0 ? "NAME" : (Column == 1 ? "CITY" : "AMOUNT");
  }
  std::string_view ColumnQualifier(int32_t) const override { return "CLIENTS"; }
  TBaseDataType ColumnType(int32_t Column) const override { return Column == 2 ? bdtFloat : bdtString; }
  void GetColumnValue(int32_t Column, TVEVVariant& Value) override {
    Value.Assign(Rows[Current]->Values[Column], false);
  }
  long Count() const { return static_cast<long>(Rows.size()); }
  long Current = 0;

 private:
  struct TRow {
    TVEVVariant Values[3] = {TVEVVariant(bdtString), TVEVVariant(bdtString), TVEVVariant(bdtFloat)};
  };
  std::vector<std::unique_ptr<TRow>> Rows;
};

// Seconds SQLite takes to count the rows that pass the filter, and the count.
std::pair<double, long> SQLiteFilter(long Count) {
  sqlite3* Db = nullptr;
  sqlite3_open(":memory:", &Db);
  sqlite3_exec(Db, "PRAGMA case_sensitive_like = ON; CREATE TABLE CLIENTS (NAME TEXT, CITY TEXT, AMOUNT REAL);"
               "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* Insert = nullptr;
  sqlite3_prepare_v2(Db, "INSERT INTO CLIENTS VALUES (?, ?, ?)", -1, &Insert, nullptr);
  for (long I = 0; I < Count; ++I) {
    sqlite3_bind_text(Insert, 1, Names[I % 8], -1, SQLITE_STATIC);
    sqlite3_bind_text(Insert, 2, Cities[I % 7], -1, SQLITE_STATIC);
    sqlite3_bind_double(Insert, 3, AmountOf(I));
    sqlite3_step(Insert);
    sqlite3_reset(Insert);
  }
  sqlite3_finalize(Insert);
  sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* Query = nullptr;
  sqlite3_prepare_v2(Db,
                     "SELECT COUNT(*) FROM CLIENTS WHERE (NAME LIKE 'Jan%' OR CITY = 'Utrecht') "
                     "AND AMOUNT BETWEEN 10 AND 500",
                     -1, &Query, nullptr);
  const auto Start = std::chrono::steady_clock::now();
  sqlite3_step(Query);
  const long Selected = sqlite3_column_int64(Query, 0);
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  sqlite3_finalize(Query);
  sqlite3_close(Db);
  return {Seconds, Selected};
}

}  // namespace

int main(int argc, char** argv) {
  const long Count = argc > 1 ? std::atol(argv[1]) : 1000000;
  TMemoryRows Rows(Count);
  auto Filter =
      ParseExpressionText("(NAME LIKE 'Jan%' OR CITY = 'Utrecht') AND AMOUNT BETWEEN 10 AND 500", true);
  Filter->Bind(&Rows);
  Filter->IsTrue();  // warm up: first-use tables and collators

  long Selected = 0;
  const long AllocationsBefore = vev_bench::HeapAllocations.load();
  const auto Start = std::chrono::steady_clock::now();
  for (Rows.Current = 0; Rows.Current < Rows.Count(); ++Rows.Current) Selected += Filter->IsTrue() ? 1 : 0;
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  const long Allocations = vev_bench::HeapAllocations.load() - AllocationsBefore;

  std::printf("rows %ld, selected %ld\n", Rows.Count(), Selected);
  std::printf("evaluations per second: %.0f (%.1f ns each)\n", Rows.Count() / Seconds,
              Seconds * 1e9 / Rows.Count());
  std::printf("heap allocations per evaluation: %.4f\n", static_cast<double>(Allocations) / Rows.Count());
  const auto [SQLiteSeconds, SQLiteSelected] = SQLiteFilter(Count);
  std::printf("sqlite: selected %ld, rows filtered per second: %.0f (%.1f ns each, scan included)\n", SQLiteSelected,
              Count / SQLiteSeconds, SQLiteSeconds * 1e9 / Count);
  return 0;
}
