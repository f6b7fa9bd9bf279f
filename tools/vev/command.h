// The vev tool's subcommands: each file registers its own with a TVevCommandRegistrar.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace vevtool {

// Exit statuses of the tool.
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;  // the operation failed or an inconsistency was found
constexpr int ExitUsage = 2;    // the command line was wrong

// What a command runs once its command line is parsed; returns the exit status.
using TVevRun = std::function<int()>;

struct TVevCommand {
  std::string Name;
  std::string Summary;  // one line for the command list
  // Declares the command's arguments and options on its part of the command
  // line, bound to values that the returned function then uses.
  std::function<TVevRun(CLI::App& Command)> Setup;
};

std::vector<TVevCommand>& Commands();

struct TVevCommandRegistrar {
  explicit TVevCommandRegistrar(TVevCommand Command) { Commands().push_back(std::move(Command)); }
};

// Reports a usage error on stderr and returns ExitUsage.
int UsageError(const std::string& Message);

}  // namespace vevtool
