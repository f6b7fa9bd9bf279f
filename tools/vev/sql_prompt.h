// The interactive prompt of `vev sql`: line editing and a history kept between runs.
#pragma once

#include <optional>
#include <string>

namespace vevtool {

class TSQLPrompt {
 public:
  // Reads the history from ~/.vev_history (when HOME is set).
  TSQLPrompt();
  // Writes the history back.
  ~TSQLPrompt();
  TSQLPrompt(const TSQLPrompt&) = delete;
  TSQLPrompt& operator=(const TSQLPrompt&) = delete;

  // The lines typed until one ends with ";", joined by line breaks; nullopt
  // at the end of input (Ctrl-D) with nothing pending.
  std::optional<std::string> ReadStatements();

 private:
  std::string HistoryFile;
};

// Whether a line ends a statement: its last character other than white space is ";".
bool EndsStatement(const std::string& Line);

}  // namespace vevtool
