// The destination table components of the transfer tool: tables of the new edition's database file.
//
// The tool never creates or alters a destination table: the new edition made
// them. The field and index definitions below are what the tool relies on;
// the tables themselves supply their real structure when they open. Where a
// component has persistent fields, only those can be reached by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/components/field_defs.h"
#include "engine/components/vev_table.h"

namespace vev {

// The name by which the destination tables find the database component.
constexpr const char* DestinationDatabaseName = "quil";

struct TDestinationTableDefinition {
  std::string ComponentName;  // "ledentabel"
  std::string TableName;      // "leden"
  std::string IndexName;      // "" for natural order
  std::vector<TFieldDef> Fields;
  std::vector<TIndexDef> Indexes;
  // The data fields are also persistent field objects (only they, and any
  // lookup fields added, can then be reached by name).
  bool PersistentFields = false;
};

// The eight components in the order ledentabel, rekeningtabel, journaaltabel,
// ontvangentabel, betalentabel, mailtjestabel, begrotingtabel, hulpT.
const std::vector<TDestinationTableDefinition>& DestinationTableDefinitions();

// A closed component on the database "quil" with the definition's table,
// index, field and index definitions and persistent fields.
std::unique_ptr<TVEVTable> CreateDestinationTable(const TDestinationTableDefinition& Definition);

}  // namespace vev
