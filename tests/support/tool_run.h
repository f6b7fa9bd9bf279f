// Runs a program of the project as a user would, through the shell, and keeps what it printed.
#pragma once

#include <string>
#include <vector>

namespace vev::test {

struct TToolResult {
  int ExitCode;  // -1 when the program did not exit normally
  std::string Out;
  std::string Err;
};

// Runs CommandLine through the shell with standard input from /dev/null.
TToolResult RunShell(const std::string& CommandLine);

// Runs Program with Args, each quoted for the shell.
TToolResult RunProgram(const std::string& Program, const std::vector<std::string>& Args);

}  // namespace vev::test
