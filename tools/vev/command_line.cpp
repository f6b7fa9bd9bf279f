// Integer options and read-only opening of a database for the vev subcommands.
#include "tools/vev/command_line.h"

#include <sys/stat.h>

#include <charconv>
#include <stdexcept>

#include "engine/base/vev_exception.h"
#include "engine/disk/disk_page_manager.h"

namespace vevtool {

// from_chars takes an optional leading minus but no plus sign or blanks, and the End check rejects
// trailing text, so "12x", "+5", "" and values beyond int64_t all give nullopt, as does any value
// outside [Min, Max].
std::optional<int64_t> ParseInteger(const std::string& Text, int64_t Min, int64_t Max) {
  int64_t Value = 0;
  auto [End, Code] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Code != std::errc() || End != Text.data() + Text.size() || Value < Min || Value > Max) return std::nullopt;
  return Value;
}

// stat follows symbolic links, so a link to a regular file passes; any stat failure, a permission
// error included, is reported as a missing file.
void RequireDatabaseFile(const std::string& FileName) {
  struct stat Info {};
  if (::stat(FileName.c_str(), &Info) != 0) throw std::runtime_error(FileName + ": no such file");
  if (!S_ISREG(Info.st_mode)) throw std::runtime_error(FileName + ": not a regular file");
}

// Only these two engine error codes get a message of their own; any other error is thrown again.
void RethrowOpenFailure(const std::string& FileName, const vev::EVEVException& E) {
  if (E.NativeError() == 10470) throw std::runtime_error(FileName + ": not a database file (no database signature)");
  if (E.NativeError() == 20237) throw std::runtime_error(FileName + ": not a valid database file (" + E.what() + ")");
  throw E;
}

void OpenDatabaseForReading(vev::TVEVDiskPageManager& Manager, const std::string& FileName,
                            const std::string& Password) {
  RequireDatabaseFile(FileName);
  vev::TVEVPassword Record;
  Record.Password = Password;
  bool MultiUser = false;
  bool NeedRepair = false;
  bool ReadOnly = true;
  try {
    Manager.OpenDatabaseFile(FileName, Record, MultiUser, false, NeedRepair, ReadOnly);
  } catch (const vev::EVEVException& E) {
    // The manager is closed before the error goes on, whichever way the open failed.
    Manager.CloseDatabaseFile();
    RethrowOpenFailure(FileName, E);
  }
}

}  // namespace vevtool
