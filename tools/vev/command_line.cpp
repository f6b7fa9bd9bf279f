// Option parsing and read-only opening of a database for the vev subcommands.
#include "tools/vev/command_line.h"

#include <sys/stat.h>

#include <charconv>
#include <stdexcept>

#include "engine/base/vev_exception.h"
#include "engine/disk/disk_page_manager.h"

namespace vevtool {

std::string TVevArgs::Value(const std::string& Option, const std::string& Default) const {
  auto Found = Values.find(Option);
  return Found == Values.end() ? Default : Found->second;
}

std::optional<TVevArgs> ParseArgs(const std::vector<std::string>& Args, const std::set<std::string>& ValueOptions,
                                  const std::set<std::string>& FlagOptions, std::string& Error) {
  TVevArgs Parsed;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& Arg = Args[i];
    if (Arg.size() < 2 || Arg.compare(0, 2, "--") != 0) {
      Parsed.Positional.push_back(Arg);
      continue;
    }
    size_t Equals = Arg.find('=');
    std::string Name = Arg.substr(0, Equals);
    if (FlagOptions.count(Name) && Equals == std::string::npos) {
      Parsed.Flags.insert(Name);
    } else if (!ValueOptions.count(Name)) {
      Error = "unknown option '" + Arg + "'";
      return std::nullopt;
    } else if (Equals != std::string::npos) {
      Parsed.Values[Name] = Arg.substr(Equals + 1);
    } else if (i + 1 < Args.size()) {
      Parsed.Values[Name] = Args[++i];
    } else {
      Error = "option '" + Name + "' needs a value";
      return std::nullopt;
    }
  }
  return Parsed;
}

std::optional<int64_t> ParseInteger(const std::string& Text, int64_t Min, int64_t Max) {
  int64_t Value = 0;
  auto [End, Code] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Code != std::errc() || End != Text.data() + Text.size() || Value < Min || Value > Max) return std::nullopt;
  return Value;
}

void OpenDatabaseForReading(vev::TVEVDiskPageManager& Manager, const std::string& FileName,
                            const std::string& Password) {
  struct stat Info {};
  if (::stat(FileName.c_str(), &Info) != 0) throw std::runtime_error(FileName + ": no such file");
  if (!S_ISREG(Info.st_mode)) throw std::runtime_error(FileName + ": not a regular file");
  vev::TVEVPassword Record;
  Record.Password = Password;
  bool MultiUser = false;
  bool NeedRepair = false;
  bool ReadOnly = true;
  try {
    Manager.OpenDatabaseFile(FileName, Record, MultiUser, false, NeedRepair, ReadOnly);
  } catch (const vev::EVEVException& E) {
    Manager.CloseDatabaseFile();
    if (E.NativeError() == 10470) throw std::runtime_error(FileName + ": not a database file (no database signature)");
    if (E.NativeError() == 20237)
      throw std::runtime_error(FileName + ": not a valid database file (" + E.what() + ")");
    throw;
  }
}

}  // namespace vevtool
