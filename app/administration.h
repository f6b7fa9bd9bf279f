// The five administrations the tool can transfer: their old and new folders and the new database file.
//
// The folder names are fixed texts of the program, not derived from each
// other. The old folder is named twice: as the legacy alias's PATH (no
// trailing backslash) and as the folder the check looks into (capital drive
// letter, trailing backslash); both reach the same host folder because the
// path resolver ignores letter case.
#pragma once

#include <cstddef>
#include <string>

namespace vev {

struct TAdministration {
  const char* RadioItem;      // "Quil+ (standaard)"
  const char* SourceFolder;   // "c:\quil+": the alias path
  const char* CheckedFolder;  // "C:\quil+\": where the check looks for the tables
  const char* DestFolder;     // "c:\reruvovi"
};

constexpr size_t AdministrationCount = 5;

// The administration of a radio item index. Throws std::out_of_range for an
// index past the last administration.
const TAdministration& AdministrationByIndex(size_t Index);

// The new edition's database file in DestFolder: "c:\reruvovi01" gives
// "c:\reruvovi01\reruvovi.vev".
std::string DestinationDatabaseFileName(const std::string& DestFolder);

// The database file the data module opens at load, before any administration is chosen.
constexpr const char* StandardDatabaseFileName = "C:\\RERUVOVI\\reruvovi.vev";

}  // namespace vev
