// Relational operators beside SQLite: an equality join, a GROUP BY with three aggregates, a UNION and an ORDER BY of a whole table.
//
// BIG (ID INTEGER, GRP INTEGER, AMOUNT FLOAT, NAME STRING(20)) holds 100 000
// rows, SMALL (ID INTEGER, LABEL STRING(20)) 10 000; GRP runs over SMALL's
// IDs. Ours are in-memory tables read by operator trees built directly; the
// peer is an SQLite :memory: database without indexes running the same
// queries as prepared statements. Each query reads every column of every
// result row. Rows per second count the input rows of the query; each
// figure is the best of the rounds (default 3), ours and the peer's taking
// turns.
//   build-bench/bench/relop_bench [rounds]
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "engine/expr/expression.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/ao_group_by.h"
#include "engine/sql/ao_join.h"
#include "engine/sql/ao_table.h"
#include "engine/sql/ao_table_expr.h"
#include "engine/sql/ao_union.h"

#include "bench_support.h"

namespace {

using namespace vev;
using namespace vev_bench;

// GRP values are drawn below SmallRows and SMALL's IDs run 0 to SmallRows - 1, so every BIG row
// finds exactly one SMALL row in the join.
constexpr int32_t BigRows = 100000;
constexpr int32_t SmallRows = 10000;

// Builds 20 capital letters, exactly filling the STRING(20) columns, which are written with their
// terminator as 21 bytes.
std::string RandomName(std::mt19937& Random) {
  std::string Text(20, ' ');
  for (char& C : Text) C = static_cast<char>('A' + Random() % 26);
  return Text;
}

// Column-wise source data shared by both sides. Grp, Amount and Name hold BigRows entries each,
// and Label holds SmallRows.
struct TData {
  std::vector<int32_t> Grp;
  std::vector<double> Amount;
  std::vector<std::string> Name;
  std::vector<std::string> Label;
};

// The fixed seed gives the same data on every run. The draws per BIG row come in a fixed order
// (GRP, AMOUNT, then 20 for NAME), so reordering them changes every later value. Amount is a draw
// below 100000 divided by 100: 12345 becomes 123.45.
TData MakeData() {
  std::mt19937 Random(7);
  TData Data;
  for (int32_t i = 0; i < BigRows; ++i) {
    Data.Grp.push_back(static_cast<int32_t>(Random() % SmallRows));
    Data.Amount.push_back(static_cast<double>(Random() % 100000) / 100.0);
    Data.Name.push_back(RandomName(Random));
  }
  for (int32_t i = 0; i < SmallRows; ++i) Data.Label.push_back(RandomName(Random));
  return Data;
}

// Our side.
class TEngine {
 public:
  // The session is named and marked open before the two tables are created and filled in it.
  explicit TEngine(const TData& Data) {
    Memory.DatabaseName = Memory.DatabaseFileName = "MEMORY";
    Memory.SetOpen(true);
    FillBig(Data);
    FillSmall(Data);
  }

  // Opens the tree and reads every column of every row; answers the rows.
  static int64_t Drain(TVEVAO& Tree) {
    // Rows is incremented in the loop's step part, after each body, so three rows give 3. One
    // Value is reused for every column read.
    Tree.Open();
    TVEVVariant Value;
    int64_t Rows = 0;
    for (bool Found = Tree.First(); Found; Found = Tree.Next(), ++Rows)
      for (int32_t i = 0; i < Tree.ColumnCount(); ++i) Tree.GetColumnValue(i, Value);
    Tree.Close();
    return Rows;
  }

  // The aliases B and S are the prefixes the join's field names use.
  std::unique_ptr<TVEVAO> Big() { return std::make_unique<TVEVAOTable>(Context, "BIG", "B", true); }
  std::unique_ptr<TVEVAO> Small() { return std::make_unique<TVEVAOTable>(Context, "SMALL", "S", true); }
  // Wraps an input in a projection of one parsed column, so both inputs of the union offer a
  // single column.
  std::unique_ptr<TVEVAO> Column(std::unique_ptr<TVEVAO> Input, const char* Name) {
    auto Projection = std::make_unique<TVEVAOTableExpr>(Context, std::move(Input));
    Projection->AddColumn(ParseExpressionText(Name, false));
    return Projection;
  }

  // The operator trees built by Big, Small and Column are all handed this context.
  TVEVAOContext Context{nullptr};

 private:
  // A single buffer serves every row. ClearRecord runs before each row so no field keeps a value
  // from the row before, and the buffer is released after the last post.
  void Fill(const std::string& Table, const TVEVFieldDefs& Fields, int32_t Rows,
            const std::function<void(TVEVLocalCursor&, uint8_t*, int32_t)>& Row) {
    TVEVLocalCursor Cursor(&Memory, Table);
    Cursor.CreateTable(Fields, {}, {});
    Cursor.OpenTable();
    uint8_t* Buffer = Cursor.AllocateBuffer();
    Cursor.CurrentRecord = Buffer;
    for (int32_t i = 0; i < Rows; ++i) {
      Cursor.ClearRecord(Buffer, false);
      Row(Cursor, Buffer, i);
      Cursor.PostRecord(true);
    }
    Cursor.ReleaseBuffer(Buffer);
  }
  // Size defaults to 0 and is passed only for the string fields.
  static void Add(TVEVFieldDefs& Fields, const char* Name, TDataType Type, int32_t Size = 0) {
    TVEVFieldDef& Field = Fields.InternalAddCreated();
    Field.SetName(Name);
    Field.SetDataType(Type, Size);
  }
  // Field numbers in the lambda follow the order of the Add calls. ID is the loop index, so BIG's
  // IDs are 0 to 99999, matching the peer's.
  void FillBig(const TData& Data) {
    TVEVFieldDefs Fields;
    Add(Fields, "ID", dtInteger);
    Add(Fields, "GRP", dtInteger);
    Add(Fields, "AMOUNT", dtFloat);
    Add(Fields, "NAME", dtString, 20);
    Fill("BIG", Fields, BigRows, [&](TVEVLocalCursor& C, uint8_t* B, int32_t i) {
      // Widths are 4 for each integer, 8 for the double, and 21 for a name with its terminating
      // zero from c_str.
      C.WriteField(B, 0, &i, 4);
      C.WriteField(B, 1, &Data.Grp[static_cast<size_t>(i)], 4);
      C.WriteField(B, 2, &Data.Amount[static_cast<size_t>(i)], 8);
      C.WriteField(B, 3, Data.Name[static_cast<size_t>(i)].c_str(), 21);
    });
  }
  // SMALL's IDs are the loop index 0 to 9999, the values GRP was drawn from.
  void FillSmall(const TData& Data) {
    TVEVFieldDefs Fields;
    Add(Fields, "ID", dtInteger);
    Add(Fields, "LABEL", dtString, 20);
    Fill("SMALL", Fields, SmallRows, [&](TVEVLocalCursor& C, uint8_t* B, int32_t i) {
      C.WriteField(B, 0, &i, 4);
      C.WriteField(B, 1, Data.Label[static_cast<size_t>(i)].c_str(), 21);
    });
  }

  TVEVLocalSession Memory;
};

// The peer.
class TPeer {
 public:
  // All rows go in within one transaction. The bound strings stay in Data, which lives in main
  // beyond the peer.
  explicit TPeer(const TData& Data) {
    sqlite3_open(":memory:", &Db);
    Exec(Db, "CREATE TABLE BIG (ID INTEGER, GRP INTEGER, AMOUNT REAL, NAME TEXT)");
    Exec(Db, "CREATE TABLE SMALL (ID INTEGER, LABEL TEXT)");
    Exec(Db, "BEGIN");
    sqlite3_stmt* Insert = nullptr;
    sqlite3_prepare_v2(Db, "INSERT INTO BIG VALUES (?, ?, ?, ?)", -1, &Insert, nullptr);
    for (int32_t i = 0; i < BigRows; ++i) {
      sqlite3_bind_int(Insert, 1, i);
      sqlite3_bind_int(Insert, 2, Data.Grp[static_cast<size_t>(i)]);
      sqlite3_bind_double(Insert, 3, Data.Amount[static_cast<size_t>(i)]);
      sqlite3_bind_text(Insert, 4, Data.Name[static_cast<size_t>(i)].c_str(), -1, SQLITE_STATIC);
      sqlite3_step(Insert);
      sqlite3_reset(Insert);
    }
    sqlite3_finalize(Insert);
    sqlite3_prepare_v2(Db, "INSERT INTO SMALL VALUES (?, ?)", -1, &Insert, nullptr);
    for (int32_t i = 0; i < SmallRows; ++i) {
      sqlite3_bind_int(Insert, 1, i);
      sqlite3_bind_text(Insert, 2, Data.Label[static_cast<size_t>(i)].c_str(), -1, SQLITE_STATIC);
      sqlite3_step(Insert);
      sqlite3_reset(Insert);
    }
    sqlite3_finalize(Insert);
    Exec(Db, "COMMIT");
  }
  ~TPeer() { sqlite3_close(Db); }

  // A statement that fails to prepare ends the program. Every column value of every row is
  // fetched, matching Drain on our side.
  int64_t Run(const char* Sql) {
    sqlite3_stmt* Statement = nullptr;
    if (sqlite3_prepare_v2(Db, Sql, -1, &Statement, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
      std::exit(1);
    }
    int64_t Rows = 0;
    while (sqlite3_step(Statement) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(Statement); ++i) sqlite3_column_value(Statement, i);
      ++Rows;
    }
    sqlite3_finalize(Statement);
    return Rows;
  }

 private:
  sqlite3* Db = nullptr;
};

// Answers seconds and passes the row count out through Rows.
double Timed(const std::function<int64_t()>& Work, int64_t& Rows) {
  const auto Start = TClock::now();
  Rows = Work();
  return SecondsSince(Start);
}

}  // namespace

int main(int argc, char** argv) {
  // A missing argument gives 3 rounds. A zero, negative or unreadable argument still gives 1.
  const int32_t Rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const TData Data = MakeData();
  TEngine Engine(Data);
  TPeer Peer(Data);

  struct TQuery {
    const char* Name;
    // InputRows is what the rate divides by. The join and the union read both tables, so they
    // count 110000 rows.
    int64_t InputRows;
    std::function<int64_t()> Ours;
    const char* Sql;
  };
  const TQuery Queries[] = {
      {"equality join", BigRows + SmallRows,
       [&] {
         // With each GRP matching one SMALL ID, the inner join yields 100000 rows, the count
         // SQLite must also return.
         TVEVAOJoin Join(Engine.Context, Engine.Big(), Engine.Small(), TVEVJoinKind::Inner);
         Join.SetJoinFields({"B.GRP"}, {"S.ID"});
         return TEngine::Drain(Join);
       },
       "SELECT * FROM BIG B JOIN SMALL S ON B.GRP = S.ID"},
      {"group by, 3 aggregates", BigRows,
       [&] {
         // One result row per distinct GRP value. The rows are checked against SQLite's GROUP BY
         // count.
         TVEVAOGroupBy Group(Engine.Context, Engine.Big(), TVEVFields({"GRP"}));
         for (const char* Text : {"GRP", "COUNT(*)", "SUM(AMOUNT)", "MAX(ID)"})
           Group.AddColumn(ParseExpressionText(Text, false));
         return TEngine::Drain(Group);
       },
       "SELECT GRP, COUNT(*), SUM(AMOUNT), MAX(ID) FROM BIG GROUP BY GRP"},
      {"union", BigRows + SmallRows,
       [&] {
         // The union's two one-column inputs are BIG's GRP and SMALL's ID. Its row count must
         // match SQLite's UNION.
         TVEVAOUnion Union(Engine.Context, Engine.Column(Engine.Big(), "GRP"), Engine.Column(Engine.Small(), "ID"),
                           utUnion, false);
         return TEngine::Drain(Union);
       },
       "SELECT GRP FROM BIG UNION SELECT ID FROM SMALL"},
      {"order by, whole table", BigRows,
       [&] {
         // The sort runs over the whole BIG table, and every column of the sorted rows is drained.
         TVEVAOTableExpr Sorted(Engine.Context, Engine.Big());
         Sorted.SortItems = {{4, "", false, false}};
         return TEngine::Drain(Sorted);
       },
       "SELECT * FROM BIG ORDER BY NAME"},
  };

  std::printf("%-24s %14s %14s %8s %6s\n", "query", "ours rows/s", "sqlite rows/s", "ratio", "goal");
  for (const TQuery& Query : Queries) {
    // The two take turns, so that a change in the machine's load meets both alike.
    int64_t OurRows = 0, PeerRows = 0;
    // Both start above any real time, so the first round's timing always replaces them and later
    // rounds keep the minimum.
    double Ours = 1e300, Theirs = 1e300;
    for (int32_t Round = 0; Round < Rounds; ++Round) {
      Ours = std::min(Ours, Timed(Query.Ours, OurRows));
      Theirs = std::min(Theirs, Timed([&] { return Peer.Run(Query.Sql); }, PeerRows));
    }
    // Rates are compared only when both sides return the same number of rows. A mismatch prints
    // both counts and exits with 1.
    if (OurRows != PeerRows) {
      std::fprintf(stderr, "%s: %lld rows, sqlite %lld\n", Query.Name, static_cast<long long>(OurRows),
                   static_cast<long long>(PeerRows));
      return 1;
    }
    // For example, the join's 110000 input rows in 0.05 s give 2,200,000 rows/s.
    const double OurRate = static_cast<double>(Query.InputRows) / Ours;
    const double PeerRate = static_cast<double>(Query.InputRows) / Theirs;
    // The goal is met at a ratio of at least 0.5: 1.2M against 2.0M rows/s gives 0.60, met.
    std::printf("%-24s %14.0f %14.0f %8.2f %6s\n", Query.Name, OurRate, PeerRate, OurRate / PeerRate,
                OurRate / PeerRate >= 0.5 ? "met" : "missed");
  }
  return 0;
}
