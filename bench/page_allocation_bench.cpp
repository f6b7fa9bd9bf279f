// Page allocation through the disk page manager: allocations per second and file reads per allocation,
// single-user and multi-user, all in one transaction or with a commit per allocation.
//
// Each run allocates a file full of pages, then frees and allocates them again
// in rounds, so that the free space maps are searched (not only grown). The
// reads are counted by a file system installed over the database file's seam.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/disk/database_file.h"
#include "engine/disk/disk_page_manager.h"

#include "bench_support.h"

namespace {

using namespace vev_bench;

// Counts the preads of every database file; everything else goes to the real calls.
class TReadCountingFileSystem : public vev::TVEVFileSystem {
 public:
  int64_t PRead(int Fd, void* Buffer, int64_t Count, int64_t Position) override {
    ++Reads;
    return vev::TVEVFileSystem::PRead(Fd, Buffer, Count, Position);
  }
  int64_t Reads = 0;
};

struct TRun {
  bool MultiUser;
  bool CommitEach;
};

struct TResult {
  double AllocationsPerSecond;
  double ReadsPerAllocation;
  double FreesPerSecond;
  double ReadsPerFree;
};

constexpr int PagesInUse = 4000;
constexpr int Rounds = 5;

// Frees every page with an odd index, then allocates as many again.
TResult Measure(const TRun& Run) {
  const std::string Name = TempName("vevbench-alloc.vev");
  {
    vev::TVEVDiskPageManager Creator;
    Creator.CreateDatabaseFile(Name, {}, 8, 4096);
  }
  TReadCountingFileSystem Counting;
  vev::TVEVFileSystem* Previous = vev::SetFileSystem(&Counting);
  vev::TVEVDiskPageManager Manager;
  bool MultiUser = Run.MultiUser;
  bool NeedRepair = false;
  bool ReadOnly = false;
  Manager.OpenDatabaseFile(Name, {}, MultiUser, false, NeedRepair, ReadOnly);
  std::vector<int32_t> Pages;
  for (int i = 0; i < PagesInUse; ++i) {
    Pages.push_back(Manager.PinNewPage(0, vev::ptTableRecord)->PageNo);
    if (Run.CommitEach) Manager.Commit(0);
  }
  Manager.Commit(0);

  int64_t Allocations = 0;
  int64_t AllocationReads = 0;
  double AllocationSeconds = 0;
  int64_t FreeReads = 0;
  double FreeSeconds = 0;
  for (int Round = 0; Round < Rounds; ++Round) {
    // The pages are freed by the commit that removes them.
    const int64_t FreeReadsBefore = Counting.Reads;
    const auto FreeStart = TClock::now();
    for (size_t i = 1; i < Pages.size(); i += 2) {
      Manager.RemovePage(0, Pages[i]);
      if (Run.CommitEach) Manager.Commit(0);
    }
    Manager.Commit(0);
    FreeSeconds += std::chrono::duration<double>(TClock::now() - FreeStart).count();
    FreeReads += Counting.Reads - FreeReadsBefore;
    const int64_t ReadsBefore = Counting.Reads;
    const auto Start = TClock::now();
    for (size_t i = 1; i < Pages.size(); i += 2) {
      Pages[i] = Manager.PinNewPage(0, vev::ptTableRecord)->PageNo;
      if (Run.CommitEach) Manager.Commit(0);
      ++Allocations;
    }
    if (!Run.CommitEach) Manager.Commit(0);
    AllocationSeconds += std::chrono::duration<double>(TClock::now() - Start).count();
    AllocationReads += Counting.Reads - ReadsBefore;
  }
  Manager.CloseDatabaseFile();
  vev::SetFileSystem(Previous);
  unlink(Name.c_str());
  return {Allocations / AllocationSeconds, double(AllocationReads) / Allocations, Allocations / FreeSeconds,
          double(FreeReads) / Allocations};
}

}  // namespace

int main() {
  const TRun Runs[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  std::printf("%-12s %-22s %14s %17s %10s %11s\n", "mode", "transactions", "allocations/s", "reads/allocation",
              "frees/s", "reads/free");
  for (const TRun& Run : Runs) {
    // The best of three: the machine is shared, and a slow run says nothing about the code.
    TResult Result = Measure(Run);
    for (int Repeat = 1; Repeat < 3; ++Repeat) {
      TResult Again = Measure(Run);
      Result.AllocationsPerSecond = std::max(Result.AllocationsPerSecond, Again.AllocationsPerSecond);
      Result.FreesPerSecond = std::max(Result.FreesPerSecond, Again.FreesPerSecond);
    }
    std::printf("%-12s %-22s %14.0f %17.2f %10.0f %11.2f\n", Run.MultiUser ? "multi-user" : "single-user",
                Run.CommitEach ? "commit per change" : "one transaction", Result.AllocationsPerSecond,
                Result.ReadsPerAllocation, Result.FreesPerSecond, Result.ReadsPerFree);
  }
  return 0;
}
