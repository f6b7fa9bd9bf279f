/*
 * Reads SQL text from the terminal through editline for the interactive prompt. The constructor
 * loads the history from $HOME/.vev_history and the destructor writes it back, so the history
 * lasts as long as the TSQLPrompt object. ReadStatements gathers lines until one ends a statement.
 */
#include "tools/vev/sql_prompt.h"

#include <editline/readline.h>

#include <clocale>
#include <cstdlib>
#include <memory>

namespace vevtool {

TSQLPrompt::TSQLPrompt() {
  // Line editing works on characters, so it needs the terminal's encoding.
  std::setlocale(LC_CTYPE, "");
  using_history();
  if (const char* Home = std::getenv("HOME")) {
    HistoryFile = std::string(Home) + "/.vev_history";
    read_history(HistoryFile.c_str());
  }
}

TSQLPrompt::~TSQLPrompt() {
  if (!HistoryFile.empty()) write_history(HistoryFile.c_str());
}

bool EndsStatement(const std::string& Line) {
  const size_t Last = Line.find_last_not_of(" \t\r\n");
  return Last != std::string::npos && Line[Last] == ';';
}

std::optional<std::string> TSQLPrompt::ReadStatements() {
  std::string Text;
  for (;;) {
    // readline returns a malloc'd line, freed here by the unique_ptr; null means the end of input.
    std::unique_ptr<char, decltype(&std::free)> Line(readline(Text.empty() ? "vev> " : "  -> "), &std::free);
    if (!Line) {
      if (Text.empty()) return std::nullopt;
      return Text;
    }
    const std::string Read(Line.get());
    // Blank lines before any text are skipped and kept out of the history.
    if (Text.empty() && Read.find_first_not_of(" \t") == std::string::npos) continue;
    if (!Read.empty()) add_history(Read.c_str());
    Text += (Text.empty() ? "" : "\n") + Read;
    if (EndsStatement(Read)) return Text;
  }
}

}  // namespace vevtool
