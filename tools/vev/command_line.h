// Option parsing and database opening shared by the vev subcommands.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vev {
class TVEVDiskPageManager;
}

namespace vevtool {

struct TVevArgs {
  std::vector<std::string> Positional;
  std::map<std::string, std::string> Values;
  std::set<std::string> Flags;

  bool Has(const std::string& Option) const { return Values.count(Option) || Flags.count(Option); }
  std::string Value(const std::string& Option, const std::string& Default = "") const;
};

// Splits Args into positional arguments, options with a value ("--name V" or
// "--name=V") and flags. Nothing, with Error set, for an unknown option or a
// missing value.
std::optional<TVevArgs> ParseArgs(const std::vector<std::string>& Args, const std::set<std::string>& ValueOptions,
                                  const std::set<std::string>& FlagOptions, std::string& Error);

// The whole of Text as a decimal integer within [Min, Max].
std::optional<int64_t> ParseInteger(const std::string& Text, int64_t Min, int64_t Max);

// Opens an existing database file for reading only, without touching it.
// Throws std::runtime_error with a plain message for a missing file or a file
// that is not a database, and the engine's exception otherwise (a wrong
// password among them).
void OpenDatabaseForReading(vev::TVEVDiskPageManager& Manager, const std::string& FileName,
                            const std::string& Password);

}  // namespace vevtool
