// The new edition's database file as the transfer finds it: the eight destination tables, without records.
//
// The tool itself never creates a table (the new edition made them); this is
// for the demo drive C:, the tests and the benchmarks, which need a file the
// new edition could have made.
#pragma once

#include <filesystem>
#include <vector>

#include "app/destination_tables.h"
#include "engine/components/field_defs.h"

namespace vev {

// The fields a destination table has in the new edition's file: the declared
// ones, or, for the components that declare none, those the new edition gives
// the table: begroting has the old table's fields, mailtjes a date and time
// where the old one had a date, hulp one text.
std::vector<TFieldDef> DestinationTableFields(const TDestinationTableDefinition& Definition);

// Creates the database file FileName (and its folder) holding the eight
// destination tables with their fields and indexes. An existing file is never
// replaced (the engine refuses it); a creation that fails half-way removes the
// file it made.
void CreateDestinationDatabase(const std::filesystem::path& FileName);

}  // namespace vev
