// Records per second and peak memory of the transfer tool's table steps (TransferTables) on a large administration.
//
// A drive C: of its own is written into a temporary folder: the old tables in
// "quil+" with the fields the legacy components declare (leden 20 000
// members, journaal 200 000 rows, the others small but present, mailtjes
// with memos) and, for every run, a new database "reruvovi/reruvovi.vev"
// holding the eight destination tables without records. The run is
// TransferTables as the tool runs it, through a progress report whose pauses
// do nothing, so only the copying is timed.
//
// Each run is a child process of its own, so that getrusage's ru_maxrss is
// the peak memory of that run alone. Per table, the time runs from the start
// of its step (its status text or its gauge set to 0) to the start of the
// next; the figures are the median of Repeats runs (default 3). The goal is
// at least 30 000 records per second over all tables together.
//   build-bench/bench/transfer_bench [repeats] [scale]   (scale 1 = 20 000 members, 200 000 journal rows)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/administration_switch.h"
#include "app/data_module1.h"
#include "app/destination_database.h"
#include "app/legacy/dbase_writer.h"
#include "app/legacy/legacy_session.h"
#include "app/legacy/legacy_tables.h"
#include "app/legacy/windows_path.h"
#include "app/table_transfer.h"
#include "app/transfer_progress.h"
#include "bench_support.h"
#include "random_text.h"

namespace {

using namespace vev_bench;
namespace fs = std::filesystem;

constexpr double GoalRecordsPerSecond = 30000;

// The table steps in the order TransferTables runs them.
constexpr std::array<const char*, 7> StepNames = {"leden",     "rekeningen", "teontvangen", "begroting",
                                                  "tebetalen", "journaal",   "mailtjes"};
constexpr size_t StepCount = StepNames.size();

// ---- The old tables ----

// The one field of the help table, whose components declare none.
const vev::TDbfFieldDef HelpDescription{"OMSCHRIJVI", vev::TDbfFieldType::Character, 40, 0};

std::string RandomValue(const vev::TDbfFieldDef& Field, std::mt19937& Random) {
  using T = vev::TDbfFieldType;
  char Text[32];
  switch (Field.Type) {
    case T::Character: {
      std::string Value = RandomText(Random, Field.Length / 2 + Random() % (Field.Length / 2 + 1));
      Value.resize(std::min<size_t>(Value.size(), Field.Length));
      return Value;
    }
    case T::Numeric:
      if (Field.Decimals == 0) return std::to_string(Random() % 100000);
      std::snprintf(Text, sizeof Text, "%.2f", static_cast<double>(Random() % 10000000) / 100 - 20000);
      return Text;
    case T::Date: {
      const unsigned Year = 1990 + Random() % 35, Month = 1 + Random() % 12, Day = 1 + Random() % 28;
      std::snprintf(Text, sizeof Text, "%04u%02u%02u", Year, Month, Day);
      return Text;
    }
    case T::Logical: return Random() % 2 ? "T" : "F";
    case T::Memo: return RandomText(Random, 40 + Random() % 360);
    default: return "";
  }
}

// Writes one old table in Folder with Rows records of random values; answers Rows.
uint32_t WriteLegacyTable(const fs::path& Folder, const vev::TLegacyTableDefinition& Definition, uint32_t Rows,
                          std::mt19937& Random) {
  std::vector<vev::TDbfFieldDef> Fields = vev::DbaseFieldsOf(Definition);
  if (Fields.empty()) Fields.push_back(HelpDescription);
  vev::TDbaseWriter Writer(Folder / fs::path(Definition.TableName).stem().concat(".dbf"), Fields,
                           vev::TDbfDate{2024, 1, 15});
  std::vector<std::string> Values(Fields.size());
  for (uint32_t Row = 0; Row < Rows; ++Row) {
    for (size_t F = 0; F < Fields.size(); ++F) Values[F] = RandomValue(Fields[F], Random);
    Writer.Add(Values);
  }
  Writer.Finish();
  return Rows;
}

uint32_t RowsOf(const std::string& Component, double Scale) {
  const auto Scaled = [Scale](double Rows) {
    return static_cast<uint32_t>(std::max<double>(1, std::llround(Rows * Scale)));
  };
  if (Component == "LedenNT") return Scaled(20000);
  if (Component == "JourNT") return Scaled(200000);
  if (Component == "MailNT") return 200;
  if (Component == "RekNT") return 60;
  if (Component == "BegrNT") return 5;
  return 100;
}

// Writes every old table into DriveC/quil+; answers the records of all of them.
uint64_t WriteOldTables(const fs::path& DriveC, double Scale) {
  const fs::path Folder = DriveC / "quil+";
  fs::create_directories(Folder);
  std::mt19937 Random(11);
  uint64_t Records = 0;
  for (const vev::TLegacyTableDefinition& Definition : vev::LegacyTableDefinitions())
    Records += WriteLegacyTable(Folder, Definition, RowsOf(Definition.ComponentName, Scale), Random);
  return Records;
}

// ---- The run ----

// A progress report that marks where each table step starts and how many
// records it copied, and does not pause.
class TStepClock : public vev::TTransferProgress {
 public:
  struct TStep {
    TClock::time_point Start;
    int32_t Records = 0;
  };

  void SetStatusText(const std::string&) override { StepMayStart(); }
  void SetGaugeMaximum(int32_t) override {}
  void SetGaugePosition(int32_t Position) override {
    if (Position == 0) {
      StepMayStart();
    } else if (!Steps.empty()) {
      Steps.back().Records = Position;
      Copied = true;
    }
  }
  void Wait(std::chrono::milliseconds) override {}

  const std::vector<TStep>& AllSteps() const { return Steps; }

 private:
  // A step opens with its status text, its gauge set to 0, or both: only the
  // first mark after records were copied starts a new one.
  void StepMayStart() {
    if (!Copied) return;
    Steps.push_back({TClock::now(), 0});
    Copied = false;
  }

  std::vector<TStep> Steps;
  bool Copied = true;
};

struct TRun {
  double Seconds = 0;
  uint64_t Records = 0;
  bool StepsKnown = false;
  std::array<double, StepCount> StepSeconds{};
  std::array<int32_t, StepCount> StepRecords{};
  long PeakKB = 0;
};

TRun TransferOnce(const fs::path& DriveC) {
  const fs::path NewDatabase = DriveC / "reruvovi" / "reruvovi.vev";
  fs::remove(NewDatabase);
  vev::CreateDestinationDatabase(NewDatabase);
  const fs::path Config = DriveC.parent_path() / "config";
  fs::create_directories(Config);
  vev::TLegacySession Session(Config / "aliases.conf", vev::TWindowsPathResolver(DriveC));
  vev::EnsureLegacyAlias(Session);
  vev::TDataModule1 Module(Session);
  vev::SwitchAdministration(Module, 0);

  TStepClock Clock;
  const TClock::time_point Start = TClock::now();
  vev::TransferTables(Module, Clock);
  const TClock::time_point End = TClock::now();

  TRun Run;
  Run.Seconds = std::chrono::duration<double>(End - Start).count();
  const std::vector<TStepClock::TStep>& Steps = Clock.AllSteps();
  for (const TStepClock::TStep& Step : Steps) Run.Records += static_cast<uint64_t>(Step.Records);
  Run.StepsKnown = Steps.size() == StepCount;
  if (Run.StepsKnown)
    for (size_t I = 0; I < StepCount; ++I) {
      const TClock::time_point StepEnd = I + 1 < StepCount ? Steps[I + 1].Start : End;
      Run.StepSeconds[I] = std::chrono::duration<double>(StepEnd - Steps[I].Start).count();
      Run.StepRecords[I] = Steps[I].Records;
    }
  return Run;
}

// Runs one transfer in a child process; its figures and peak resident memory.
TRun InChild(const fs::path& DriveC) {
  return RunInChild([&] { return TransferOnce(DriveC); });
}

void PrintFigures(const std::vector<TRun>& Runs) {
  std::printf("%-14s %10s %12s %12s\n", "table", "records", "seconds", "records/s");
  const bool StepsKnown = std::all_of(Runs.begin(), Runs.end(), [](const TRun& R) { return R.StepsKnown; });
  if (StepsKnown) {
    for (size_t I = 0; I < StepCount; ++I) {
      std::vector<double> Seconds, Rates;
      for (const TRun& R : Runs) {
        Seconds.push_back(R.StepSeconds[I]);
        Rates.push_back(R.StepSeconds[I] > 0 ? R.StepRecords[I] / R.StepSeconds[I] : 0);
      }
      std::printf("%-14s %10d %12.3f %12.0f\n", StepNames[I], Runs.front().StepRecords[I], Median(Seconds),
                  Median(Rates));
    }
  } else {
    std::printf("(the steps could not be told apart: no figures per table)\n");
  }
  std::vector<double> Seconds, Rates, Peaks;
  for (const TRun& R : Runs) {
    Seconds.push_back(R.Seconds);
    Rates.push_back(static_cast<double>(R.Records) / R.Seconds);
    Peaks.push_back(static_cast<double>(R.PeakKB) / 1024);
  }
  const double Rate = Median(Rates);
  std::printf("%-14s %10llu %12.3f %12.0f\n", "all tables", static_cast<unsigned long long>(Runs.front().Records),
              Median(Seconds), Rate);
  std::printf("peak memory (MB, ru_maxrss): %.1f\n", Median(Peaks));
  std::printf("goal %.0f records/s: %s\n", GoalRecordsPerSecond, Rate >= GoalRecordsPerSecond ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
  const int Repeats = std::max(1, argc > 1 ? std::atoi(argv[1]) : 3);
  const double Scale = argc > 2 ? std::atof(argv[2]) : 1.0;
  const fs::path Root = TempName("transfer-bench");
  const fs::path DriveC = Root / "drive_c";
  fs::create_directories(DriveC);
  const uint64_t OldRecords = WriteOldTables(DriveC, Scale);

  std::vector<TRun> Runs;
  for (int Round = 0; Round < Repeats; ++Round) Runs.push_back(InChild(DriveC));
  fs::remove_all(Root);

  std::printf("old administration: %llu records in 8 dBase tables; median of %d runs\n",
              static_cast<unsigned long long>(OldRecords), Repeats);
  PrintFigures(Runs);
  return 0;
}
