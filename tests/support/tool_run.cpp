/*
 * Runs a command line through std::system with its standard output and error sent to two files in
 * a fresh temporary folder, then reads both files back into the result. RunProgram quotes the
 * program and each argument and hands the joined line to RunShell. The folder and both files are
 * removed when RunShell returns, after they have been read.
 */
#include "support/tool_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/temp_file.h"

namespace vev::test {
namespace {

std::string ReadText(const std::string& File) {
  std::ifstream In(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// Quotes Text for the shell: single quotes, each quote inside closed, escaped and reopened.
std::string ShellQuoted(const std::string& Text) {
  std::string Result = "'";
  // For example, it's becomes 'it'\''s': the quote is closed, an escaped quote is added, and the
  // quote is reopened.
  for (char C : Text) Result += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Result + "'";
}

}  // namespace

TToolResult RunShell(const std::string& CommandLine) {
  TTempFolder Folder;
  const std::string Out = Folder.File("stdout"), Err = Folder.File("stderr");
  const std::string Command = CommandLine + " >" + ShellQuoted(Out) + " 2>" + ShellQuoted(Err) + " </dev/null";
  const int Status = std::system(Command.c_str());
  // A program ended by a signal has no exit status, so it reports -1.
  return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, ReadText(Out), ReadText(Err)};
}

TToolResult RunProgram(const std::string& Program, const std::vector<std::string>& Args) {
  std::string CommandLine = ShellQuoted(Program);
  for (const std::string& Arg : Args) CommandLine += " " + ShellQuoted(Arg);
  return RunShell(CommandLine);
}

}  // namespace vev::test
