// Creating the destination tables in a new database file through the database and table components.
#include "app/destination_database.h"

#include "app/legacy/legacy_tables.h"
#include "engine/components/vev_database.h"
#include "engine/components/vev_table.h"

namespace vev {
namespace {

TFieldDef FieldOf(const std::string& Name, TFieldType Type, int32_t Size = 0) {
  return TFieldDef{Name, Type, Size, false, 0};
}

std::vector<TFieldDef> BudgetFields() {
  std::vector<TFieldDef> Fields;
  for (const TLegacyTableDefinition& Legacy : LegacyTableDefinitions())
    if (Legacy.ComponentName == "BegrNT")
      for (const TLegacyFieldDef& Def : Legacy.Fields)
        Fields.push_back(Def.DataType == TLegacyFieldType::ftString
                             ? FieldOf(Def.FieldName, TFieldType::ftString, Def.Size)
                             : FieldOf(Def.FieldName, TFieldType::ftFloat));
  return Fields;
}

}  // namespace

std::vector<TFieldDef> DestinationTableFields(const TDestinationTableDefinition& Definition) {
  using enum TFieldType;
  if (!Definition.Fields.empty()) return Definition.Fields;
  if (SameName(Definition.TableName, "mailtjes"))
    return {FieldOf("Mnaam", ftString, 40),  FieldOf("Datum", ftDateTime),        FieldOf("Tijd", ftString, 8),
            FieldOf("Madres", ftString, 60), FieldOf("Monderwerp", ftString, 60), FieldOf("Mmail", ftMemo)};
  if (SameName(Definition.TableName, "begroting")) return BudgetFields();
  return {FieldOf("Omschrijving", ftString, 40)};
}

void CreateDestinationDatabase(const std::filesystem::path& FileName) {
  // A name of its own, so that it does not collide with a "quil" component
  // already connected in the default session.
  const std::string MakerName = "DestinationDatabaseMaker";
  if (FileName.has_parent_path()) std::filesystem::create_directories(FileName.parent_path());
  TVEVDatabase Database;
  Database.SetDatabaseName(MakerName);
  Database.SetDatabaseFileName(FileName.string());
  Database.CreateNewDatabase();
  try {
    Database.SetConnected(true);
    for (const TDestinationTableDefinition& Definition : DestinationTableDefinitions()) {
      TVEVTable Table;
      Table.SetDatabaseName(MakerName);
      Table.SetTableName(Definition.TableName);
      for (const TFieldDef& Def : DestinationTableFields(Definition))
        Table.FieldDefs().Add(Def.Name, Def.DataType, Def.Size, Def.Required);
      for (const TIndexDef& Def : Definition.Indexes) Table.IndexDefs().Add(Def.Name, Def.Fields, Def.Options);
      Table.CreateTable();
    }
    Database.SetConnected(false);
  } catch (...) {
    // The first error is the one to report; the clean-up keeps quiet.
    try {
      Database.SetConnected(false);
    } catch (...) {
    }
    std::error_code Ignored;
    std::filesystem::remove(FileName, Ignored);
    throw;
  }
}

}  // namespace vev
