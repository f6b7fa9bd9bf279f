// Page manager throughput: allocate+write+commit, and cached page access, plain and encrypted, beside SQLite.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/disk/disk_page_manager.h"

#include "bench_support.h"

namespace {

using namespace vev_bench;

// Pages per second for Commits commits of PagesPerCommit new pages each.
double EngineCommitRate(const vev::TVEVPassword& Password, int Commits, int PagesPerCommit) {
  // Each call builds a new temporary database file and unlinks it at the end, so no run sees pages
  // left by an earlier run.
  std::string Name = TempName("vevbench.vev");
  vev::TVEVDiskPageManager Manager;
  Manager.CreateDatabaseFile(Name, Password, 8, 4096);
  auto Start = TClock::now();
  for (int c = 0; c < Commits; ++c) {
    for (int p = 0; p < PagesPerCommit; ++p) {
      // The guard is declared inside the inner loop, so every page's guard has been destroyed
      // before the Commit below runs.
      vev::TVEVPageGuard Page = Manager.PinNewPage(0, vev::ptTableRecord);
      // Each page is filled with its index in the batch, masked to one byte: page 300 gets 44 in
      // every byte.
      std::memset(Page->GetData(), p & 0xFF, Page->DataSize());
    }
    // The commit falls inside the timed span, so the rate includes commit work as well as
    // allocation and writing.
    Manager.Commit(0);
  }
  // Commits * PagesPerCommit is an int product divided by seconds: 2000 pages in 0.5 s gives 4000
  // pages/s.
  double Rate = Commits * PagesPerCommit / SecondsSince(Start);
  Manager.CloseDatabaseFile();
  unlink(Name.c_str());
  return Rate;
}

// Nanoseconds per GetPage + ReleasePage of cached pages.
double EngineCachedAccessNs(const vev::TVEVPassword& Password) {
  std::string Name = TempName("vevbench-cache.vev");
  vev::TVEVDiskPageManager Manager;
  Manager.CreateDatabaseFile(Name, Password, 8, 4096);
  std::vector<int32_t> PageNos;
  // Only the page number is kept. The guard returned by PinNewPage is a temporary and is destroyed
  // at the end of this statement.
  for (int p = 0; p < 500; ++p) PageNos.push_back(Manager.PinNewPage(0, vev::ptTableRecord)->PageNo);
  // Committing before the clock starts keeps allocation and writing out of the measured access
  // time.
  Manager.Commit(0);
  constexpr int Rounds = 2000;
  auto Start = TClock::now();
  for (int r = 0; r < Rounds; ++r)
    for (int32_t PageNo : PageNos) Manager.ReleasePage(Manager.GetPage(0, PageNo, true, vev::ptTableRecord));
  // 2000 rounds over 500 pages make 1,000,000 accesses, so 0.05 s in total gives 50 ns each.
  double Ns = SecondsSince(Start) * 1e9 / (double(Rounds) * PageNos.size());
  Manager.CloseDatabaseFile();
  unlink(Name.c_str());
  return Ns;
}

// The comparable SQLite work: one 4056-byte blob row per page, no fsync.
double SqliteCommitRate(int Commits, int RowsPerCommit) {
  std::string Name = TempName("vevbench.sqlite");
  sqlite3* Db = nullptr;
  sqlite3_open(Name.c_str(), &Db);
  // One Exec runs all three statements, which are separated by semicolons.
  Exec(Db, "PRAGMA synchronous=OFF; PRAGMA page_size=4096; CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB)");
  sqlite3_stmt* Insert = nullptr;
  sqlite3_prepare_v2(Db, "INSERT INTO t(b) VALUES(?)", -1, &Insert, nullptr);
  std::vector<uint8_t> Blob(4056, 0x5A);
  auto Start = TClock::now();
  for (int c = 0; c < Commits; ++c) {
    Exec(Db, "BEGIN");
    for (int r = 0; r < RowsPerCommit; ++r) {
      // SQLITE_STATIC makes SQLite use Blob's bytes without copying them, so Blob must stay alive
      // and unchanged through each step. It lives for the whole function.
      sqlite3_bind_blob(Insert, 1, Blob.data(), static_cast<int>(Blob.size()), SQLITE_STATIC);
      sqlite3_step(Insert);
      // Reset returns the statement to its start so the next row can reuse the same prepared
      // statement.
      sqlite3_reset(Insert);
    }
    Exec(Db, "COMMIT");
  }
  double Rate = Commits * RowsPerCommit / SecondsSince(Start);
  sqlite3_finalize(Insert);
  sqlite3_close(Db);
  unlink(Name.c_str());
  return Rate;
}

}  // namespace

int main() {
  const vev::TVEVPassword Plain;
  const vev::TVEVPassword Encrypted{"benchmark", 0};  // Rijndael_128
  std::printf("%-46s %14s %14s %14s\n", "measure", "plain", "Rijndael_128", "SQLite");
  // C++ leaves the evaluation order of these printf arguments unspecified, so the three runs in a
  // row may happen in any order, each on its own file.
  std::printf("%-46s %14.0f %14.0f %14.0f\n", "pages/s, 1 page per commit (2000 commits)", EngineCommitRate(Plain, 2000, 1),
              EngineCommitRate(Encrypted, 2000, 1), SqliteCommitRate(2000, 1));
  std::printf("%-46s %14.0f %14.0f %14.0f\n", "pages/s, 1000 pages per commit (10 commits)",
              EngineCommitRate(Plain, 10, 1000), EngineCommitRate(Encrypted, 10, 1000), SqliteCommitRate(10, 1000));
  // SQLite has no counterpart for cached page access, so that column shows a dash.
  std::printf("%-46s %14.1f %14.1f %14s\n", "ns per cached GetPage+ReleasePage", EngineCachedAccessNs(Plain),
              EngineCachedAccessNs(Encrypted), "-");
  return 0;
}
