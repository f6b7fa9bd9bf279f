// Pointing the tool at one administration: the legacy alias and the destination database.
//
// The window's CreateAlias2 and ChangeAlias are these steps; the batch mode
// runs them without a window.
#pragma once

#include <cstddef>

#include "app/data_module1.h"
#include "app/legacy/legacy_session.h"

namespace vev {

// The alias through which the legacy table components find the old folder.
constexpr const char* LegacyAliasName = "reruvovi";

// Makes sure the alias "reruvovi" exists in the legacy engine's persistent
// configuration (PATH "c:\quil+", driver DBASE); an existing alias is kept.
void EnsureLegacyAlias(TLegacySession& Session);

// Points SourceFolder, DestFolder, the alias path and the destination
// database at administration Index (0 to 4), and connects Database1 to that
// administration's file. A missing file raises "Database1: Database file
// '...' does not exist" with the earlier steps done and Database1
// disconnected.
void SwitchAdministration(TDataModule1& DataModule1, size_t Index);

}  // namespace vev
