// The new edition's database file as the transfer tool finds it, for the tests: the eight destination tables, empty.
#pragma once

#include <string>
#include <vector>

#include "engine/components/field_defs.h"

namespace vev::test {

// One destination table: its component and table name, fields and indexes.
struct TTableShape {
  std::string Component;
  std::string Table;
  std::vector<TFieldDef> Fields;
  std::vector<TIndexDef> Indexes;
};

// ledentabel, rekeningtabel, journaaltabel, ontvangentabel, betalentabel,
// mailtjestabel, begrotingtabel, hulpT, with the fields the tables have in
// the new edition's file.
std::vector<TTableShape> DestinationTables();

// Creates the database file FileName (and its folder) holding the eight
// destination tables, without records.
void CreateDestinationDatabase(const std::string& FileName);

}  // namespace vev::test
