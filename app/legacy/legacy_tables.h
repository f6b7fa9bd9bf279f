// The legacy table components of the transfer tool: files, index order and persistent fields.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/legacy/dbase_writer.h"
#include "app/legacy/legacy_table.h"

namespace vev {

// The alias the legacy components name as their database (alias names ignore case).
constexpr const char* LegacyDatabaseName = "Reruvovi";

struct TLegacyTableDefinition {
  std::string ComponentName;  // "LedenNT"
  std::string TableName;      // "leden.dbf"
  std::string IndexName;      // "" for file order
  std::vector<TLegacyFieldDef> Fields;
};

// The eight components in the order LedenNT, RekNT, TeontNT, TebetNT, JourNT,
// MailNT, BegrNT, HulpNT.
const std::vector<TLegacyTableDefinition>& LegacyTableDefinitions();

// A closed component over the alias "Reruvovi" with the definition's table,
// index and persistent fields.
std::unique_ptr<TLegacyTable> CreateLegacyTable(const TLegacyTableDefinition& Definition, TLegacySession& Session);

// The dBase III fields of the component's file as the old edition keeps it:
// the declared fields in order, named in capitals cut to 10 characters (the
// component still finds them); text of the declared size, account and journal
// numbers N(6,0), amounts N(12,2), logicals, dates, memos.
std::vector<TDbfFieldDef> DbaseFieldsOf(const TLegacyTableDefinition& Definition);

}  // namespace vev
