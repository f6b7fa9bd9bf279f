// Helpers shared by the vev subcommands: integer options and database opening.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vev {
class EVEVException;
class TVEVDiskPageManager;
}

namespace vevtool {

// The whole of Text as a decimal integer within [Min, Max].
std::optional<int64_t> ParseInteger(const std::string& Text, int64_t Min, int64_t Max);

// Throws std::runtime_error with a plain message when FileName is missing or
// not a regular file.
void RequireDatabaseFile(const std::string& FileName);
// Throws E again, as a plain message for a file that is not a database.
[[noreturn]] void RethrowOpenFailure(const std::string& FileName, const vev::EVEVException& E);

// Opens an existing database file for reading only, without touching it.
// Throws std::runtime_error with a plain message for a missing file or a file
// that is not a database, and the engine's exception otherwise (a wrong
// password among them).
void OpenDatabaseForReading(vev::TVEVDiskPageManager& Manager, const std::string& FileName,
                            const std::string& Password);

}  // namespace vevtool
