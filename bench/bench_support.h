// What the benchmark programs share: a clock, scratch file names and SQLite statements run or stopped.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace vev_bench {

using TClock = std::chrono::steady_clock;

inline double SecondsSince(TClock::time_point Start) {
  return std::chrono::duration<double>(TClock::now() - Start).count();
}

// A file name in $TMPDIR (default /tmp) that no other running benchmark uses.
inline std::string TempName(const char* Stem) {
  const char* Base = std::getenv("TMPDIR");
  return std::string(Base && *Base ? Base : "/tmp") + "/" + Stem + "-" + std::to_string(getpid());
}

// The middle of the repeated runs' figures (the upper middle of an even count).
inline double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

// Runs SQL on the peer; a failure ends the program, since its figures would mean nothing.
inline void Exec(sqlite3* Db, const char* Sql) {
  char* Error = nullptr;
  if (sqlite3_exec(Db, Sql, nullptr, nullptr, &Error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", Error);
    std::exit(1);
  }
}

}  // namespace vev_bench
