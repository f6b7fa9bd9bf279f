// vev: the engine's command-line tool.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "engine/version.h"
#include "tools/vev/command.h"

namespace vevtool {

std::vector<TVevCommand>& Commands() {
  static std::vector<TVevCommand> List;
  return List;
}

int UsageError(const std::string& Message) {
  std::fprintf(stderr, "vev: %s\nTry 'vev --help'.\n", Message.c_str());
  return ExitUsage;
}

namespace {

void PrintHelp() {
  std::printf("Usage: vev COMMAND [ARGUMENTS]\n\nThe Reruvovi database engine's tool, version %s.\n\nCommands:\n",
              vev::EngineVersion());
  std::vector<TVevCommand> Sorted = Commands();
  std::sort(Sorted.begin(), Sorted.end(), [](auto& A, auto& B) { return A.Name < B.Name; });
  for (const TVevCommand& C : Sorted) std::printf("  %-50s %s\n", C.Synopsis.c_str(), C.Summary.c_str());
  std::printf("\nOptions:\n  --help      show this help\n  --version   show the engine version\n");
}

}  // namespace
}  // namespace vevtool

int main(int argc, char** argv) {
  using namespace vevtool;
  std::vector<std::string> Args(argv + 1, argv + argc);
  if (Args.empty()) {
    std::printf("Reruvovi database engine %s\n", vev::EngineVersion());
    std::printf("Run 'vev --help' for the commands.\n");
    return ExitOk;
  }
  const std::string& Name = Args[0];
  if (Name == "--help" || Name == "-h" || Name == "help") {
    PrintHelp();
    return ExitOk;
  }
  if (Name == "--version") {
    std::printf("vev %s\n", vev::EngineVersion());
    return ExitOk;
  }
  for (const TVevCommand& C : Commands()) {
    if (C.Name != Name) continue;
    std::vector<std::string> Rest(Args.begin() + 1, Args.end());
    if (std::find(Rest.begin(), Rest.end(), "--help") != Rest.end()) {
      std::printf("Usage: vev %s\n%s\n", C.Synopsis.c_str(), C.Summary.c_str());
      return ExitOk;
    }
    try {
      return C.Run(Rest);
    } catch (const std::exception& E) {
      std::fprintf(stderr, "vev %s: %s\n", Name.c_str(), E.what());
      return ExitFailure;
    }
  }
  return UsageError("unknown command '" + Name + "'");
}
