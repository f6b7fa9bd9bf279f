// The check that an old edition folder holds every legacy table the transfer reads.
//
// The files are only opened and closed again, never read: a file that can be
// opened for reading counts as present. The check stops at the first file
// that cannot be opened; the later files are not tried.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "app/legacy/windows_path.h"

namespace vev {

// The seven table files, in the order they are checked.
constexpr std::array<const char*, 7> CheckedLegacyTableFiles = {
    "leden.dbf", "rekeningen.dbf", "teontvangen.dbf", "tebetalen.dbf",
    "journaal.dbf", "mailtjes.dbf", "begroting.dbf"};

// Opens a host file for reading and closes it again; true when that worked.
using TFileProbe = std::function<bool(const std::filesystem::path&)>;

// Opens an existing regular file for reading and closes it at once. A folder
// of that name does not count: it cannot be opened as a file on Windows either.
bool OpenAndCloseForReading(const std::filesystem::path& File);

// Whether every checked table opens in CheckedFolder, a Windows folder with
// a trailing backslash ("C:\quil+\"). Each file name is resolved through
// Resolver (without regard to case) and handed to Probe, in order, until one
// fails. Throws what the resolver throws for a folder off drive C:.
bool LegacyTablesPresent(const TWindowsPathResolver& Resolver, const std::string& CheckedFolder,
                         const TFileProbe& Probe = OpenAndCloseForReading);

}  // namespace vev
