// The vev tool's subcommands: each file registers its own with a TVevCommandRegistrar.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vevtool {

// Exit statuses of the tool.
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;  // the operation failed or an inconsistency was found
constexpr int ExitUsage = 2;    // the command line was wrong

struct TVevCommand {
  std::string Name;
  std::string Synopsis;  // "create FILE [--page-size N] ..."
  std::string Summary;   // one line for the command list
  // Runs with the arguments after the subcommand name; returns the exit status.
  std::function<int(const std::vector<std::string>& Args)> Run;
};

std::vector<TVevCommand>& Commands();

struct TVevCommandRegistrar {
  explicit TVevCommandRegistrar(TVevCommand Command) { Commands().push_back(std::move(Command)); }
};

// Reports a usage error on stderr and returns ExitUsage.
int UsageError(const std::string& Message);

}  // namespace vevtool
