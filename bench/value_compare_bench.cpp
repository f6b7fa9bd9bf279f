// Nanoseconds and heap allocations per TVEVVariant::Compare of two values of the same type.
//
// Every index key comparison runs this path, so it must not allocate. The
// program counts every heap allocation of the process (the C heap under the
// C++ heap, ICU and the engine's memory manager) while comparing.
//   build-bench/bench/value_compare_bench [iterations]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/base/code_page.h"
#include "engine/base/text_collation.h"
#include "engine/value/variant.h"

#include "heap_counter.h"

namespace {

using namespace vev;

// Indices wrap modulo ValueCount, so each value is compared with the next one and the last (1023)
// with the first (0).
constexpr int ValueCount = 1024;

// Both figures are averages over the timed iterations only; the warm-up loop is not included.
struct TResult {
  double NanosPerCompare;
  double AllocationsPerCompare;
};

// Compares neighbouring values of Values, Iterations times in all.
TResult Measure(const std::vector<TVEVVariant*>& Values, long Iterations, bool IgnoreCase) {
  // Summing every result into a volatile sink keeps the compiler from discarding the Compare
  // calls, whose results are otherwise unused.
  volatile int32_t Sink = 0;
  // This pass runs before the allocation counter is read, so one-time setup allocated on first use
  // is not charged to the timed loop.
  for (int i = 0; i < ValueCount; ++i)  // warm up: first-use tables and collators
    Sink = Sink + Values[i]->Compare(*Values[(i + 1) % ValueCount], false, false, IgnoreCase);
  // The counter is process-wide, so the figure is the difference between two reads that enclose
  // only the timed loop.
  const long AllocationsBefore = vev_bench::HeapAllocations.load();
  const auto Start = std::chrono::steady_clock::now();
  for (long i = 0; i < Iterations; ++i) {
    // Left walks 0..1023 repeatedly; for example, i = 1025 compares value 1 with value 2.
    const int Left = static_cast<int>(i % ValueCount);
    Sink = Sink + Values[Left]->Compare(*Values[(Left + 1) % ValueCount], false, false, IgnoreCase);
  }
  const auto Elapsed = std::chrono::steady_clock::now() - Start;
  const long Allocations = vev_bench::HeapAllocations.load() - AllocationsBefore;
  return {std::chrono::duration<double, std::nano>(Elapsed).count() / Iterations,
          static_cast<double>(Allocations) / Iterations};
}

// Dutch names of 40 characters with accents, apostrophes and hyphens, all different.
std::string DutchName(int i) {
  // The names are single-byte code page text, which main converts with Win1252ToUtf16 for the
  // collator-only rows.
  static const char* const Given[] = {"Ren\xe9", "Jo\xebl", "Ina", "Ka\xeft", "Hendrik", "Ger\xe9", "Zo\xeb",
                                      "Mari\xeblle", "Andr\xe9", "Bj\xf6rn"};
  static const char* const Family[] = {"van den Berg", "de Vri\xebs", "'t Hooft", "Jansen-Bakker", "van Dijk",
                                       "Ko\xe7", "de Br\xfbijn", "M\xfcller", "van 't Hek", "Smits"};
  // Family follows i % 10 and Given follows (i / 10) % 10, and the appended number keeps names
  // distinct; for example, i = 23 gives Family[3], Given[2] and " 23".
  std::string Name = std::string(Family[i % 10]) + ", " + Given[(i / 10) % 10] + " " + std::to_string(i);
  // Every name built here is shorter than 40 characters, so resize only pads with 'e' to exactly
  // 40, the length CompareWide is given.
  Name.resize(40, 'e');
  return Name;
}

// The caller owns the returned pointers and must delete them, as main does after measuring.
std::vector<TVEVVariant*> MakeValues(TBaseDataType Type) {
  std::vector<TVEVVariant*> Values;
  for (int i = 0; i < ValueCount; ++i) {
    auto* Value = new TVEVVariant(Type);
    // 7919 is odd and so shares no factor with 1024, which makes Key a permutation of 0..1023 that
    // puts neighbours out of order; for example, i = 1 gives 751.
    const int Key = (i * 7919) % ValueCount;
    switch (Type) {
      // Keys 0..1023 give integers from -500000 to 523000.
      case bdtInteger: Value->SetAsInteger(Key * 1000 - 500000); break;
      case bdtFloat: Value->SetAsFloat(Key * 0.37 - 100); break;
      // The day part takes only 30 values for 1024 keys, so many neighbours share a day and differ
      // in the time part.
      case bdtDateTime: Value->SetAsTimeStamp({730000 + Key % 30, (Key * 86399) % MSecsPerDay}); break;
      // bdtString and any other type get a 40-character name.
      default: Value->SetAsString(DutchName(Key)); break;
    }
    Values.push_back(Value);
  }
  return Values;
}

}  // namespace

int main(int argc, char** argv) {
  const long Iterations = argc > 1 ? std::atol(argv[1]) : 2000000;
  // String timings depend on the collator's locale, so it is printed with the figures.
  std::printf("locale: '%s'\n", UserTextCollator().LocaleName().c_str());
  std::printf("%-36s %12s %16s\n", "comparison", "ns/compare", "allocs/compare");
  struct TRow {
    const char* Name;
    TBaseDataType Type;
    bool IgnoreCase;
  };
  const TRow Rows[] = {{"INTEGER", bdtInteger, false},
                       {"FLOAT", bdtFloat, false},
                       {"DATETIME", bdtDateTime, false},
                       {"STRING(40) case-sensitive", bdtString, false},
                       {"STRING(40) case-insensitive", bdtString, true}};
  // The floor: the collator alone on texts that are already UTF-16.
  for (bool IgnoreCase : {false, true}) {
    std::vector<std::u16string> Texts;
    // The same permuted names as MakeValues are converted once, before timing, so the conversion
    // cost stays out of the floor figure.
    for (int i = 0; i < ValueCount; ++i) Texts.push_back(Win1252ToUtf16(DutchName((i * 7919) % ValueCount)));
    const TVEVTextCollator& Collator = UserTextCollator();
    volatile int Sink = 0;
    const long AllocationsBefore = vev_bench::HeapAllocations.load();
    const auto Start = std::chrono::steady_clock::now();
    for (long i = 0; i < Iterations; ++i) {
      const std::u16string& L = Texts[i % ValueCount];
      const std::u16string& R = Texts[(i + 1) % ValueCount];
      Sink = Sink + Collator.CompareWide(L.data(), 40, R.data(), 40, IgnoreCase);
    }
    const double Nanos = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start).count();
    std::printf("%-36s %12.1f %16.3f\n", IgnoreCase ? "(collator only, UTF-16, no case)" : "(collator only, UTF-16)",
                Nanos / Iterations, static_cast<double>(vev_bench::HeapAllocations.load() - AllocationsBefore) / Iterations);
  }
  // Values are built and freed outside Measure, so their allocations are not counted.
  for (const TRow& Row : Rows) {
    std::vector<TVEVVariant*> Values = MakeValues(Row.Type);
    const TResult Result = Measure(Values, Iterations, Row.IgnoreCase);
    std::printf("%-36s %12.1f %16.3f\n", Row.Name, Result.NanosPerCompare, Result.AllocationsPerCompare);
    for (TVEVVariant* Value : Values) delete Value;
  }
  return 0;
}
