// The command line of overzetten: the host folder of drive C:, the batch mode, and what is left for the GUI toolkit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vev {

struct TCommandLine {
  // --drive-c DIR: the host folder that stands for drive C:.
  std::optional<std::string> DriveC;
  // --batch N: transfer administration N (0 to 4) without a window.
  std::optional<size_t> Batch;
  // --make-demo DIR: write a drive C: with sample administrations into DIR and exit.
  std::optional<std::string> MakeDemo;
  // Arguments this parser does not know, in order, for the GUI toolkit's own
  // options (-platform, -style, ...). What the toolkit does not take either is
  // a usage error for the caller to report.
  std::vector<std::string> OtherArguments;
};

constexpr int ExitOk = 0;
constexpr int ExitUsage = 2;

// Parses argv[1..]. Answers an exit status when the program must end at once:
// ExitOk after --help (printed to standard output), ExitUsage after a usage
// error (printed to standard error). Nothing means: go on with Result.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, TCommandLine& Result);

// Prints a usage error to standard error and answers ExitUsage.
int ReportUsageError(const std::string& Message);

}  // namespace vev
