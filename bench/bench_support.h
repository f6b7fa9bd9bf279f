// What the benchmark programs share: a clock, scratch file names and SQLite statements run or stopped.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <type_traits>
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

// Runs Work in a child process, so that the peak resident memory is that run's
// alone. Work returns a trivially copyable run record with a PeakKB member,
// which is set from the child's peak. A failed run ends the program.
template <class TWork>
auto RunInChild(TWork Work) -> decltype(Work()) {
  using TRun = decltype(Work());
  static_assert(std::is_trivially_copyable_v<TRun>, "the run record crosses a pipe as bytes");
  int Pipe[2];
  if (::pipe(Pipe) != 0) std::exit(1);
  const pid_t Child = ::fork();
  if (Child < 0) std::exit(1);
  if (Child == 0) {
    ::close(Pipe[0]);
    TRun Run;
    try {
      Run = Work();
    } catch (const std::exception& Error) {
      std::fprintf(stderr, "failed: %s\n", Error.what());
      ::_exit(1);
    }
    const bool Sent = ::write(Pipe[1], &Run, sizeof Run) == static_cast<ssize_t>(sizeof Run);
    ::_exit(Sent ? 0 : 1);
  }
  ::close(Pipe[1]);
  TRun Run;
  const bool Read = ::read(Pipe[0], &Run, sizeof Run) == static_cast<ssize_t>(sizeof Run);
  ::close(Pipe[0]);
  int Status = 0;
  struct rusage Usage {};
  ::wait4(Child, &Status, 0, &Usage);
  if (!Read || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    std::fprintf(stderr, "a run failed\n");
    std::exit(1);
  }
  Run.PeakKB = Usage.ru_maxrss;
  return Run;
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
