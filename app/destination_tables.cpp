// The field lists and indexes of the eight destination table components.
#include "app/destination_tables.h"

#include <stdexcept>

#include "app/legacy/legacy_tables.h"
#include "engine/components/field.h"

namespace vev {
namespace {

TFieldType DestinationType(TLegacyFieldType Type) {
  switch (Type) {
    case TLegacyFieldType::ftString: return TFieldType::ftString;
    case TLegacyFieldType::ftFloat: return TFieldType::ftFloat;
    case TLegacyFieldType::ftBoolean: return TFieldType::ftBoolean;
    case TLegacyFieldType::ftDate: return TFieldType::ftDate;
    case TLegacyFieldType::ftDateTime: return TFieldType::ftDateTime;
    case TLegacyFieldType::ftMemo: return TFieldType::ftMemo;
  }
  throw std::logic_error("Unknown legacy field type");
}

// The old and the new edition declare these tables with the same fields in
// the same order, so the new list is read off the old one.
std::vector<TFieldDef> FieldsOfLegacyTable(const std::string& LegacyComponent) {
  for (const TLegacyTableDefinition& Legacy : LegacyTableDefinitions()) {
    if (Legacy.ComponentName != LegacyComponent) continue;
    std::vector<TFieldDef> Fields;
    for (const TLegacyFieldDef& Def : Legacy.Fields)
      Fields.push_back(TFieldDef{Def.FieldName, DestinationType(Def.DataType), Def.Size, false, 0});
    return Fields;
  }
  throw std::logic_error("No legacy table component " + LegacyComponent);
}

// Received and payable items: the old table's fields and the selection mark
// the new edition adds (the transfer never writes it).
std::vector<TFieldDef> MutationFields() {
  std::vector<TFieldDef> Fields = FieldsOfLegacyTable("TeontNT");
  Fields.push_back(TFieldDef{"Sel", TFieldType::ftString, 1, false, 0});
  return Fields;
}

}  // namespace

const std::vector<TDestinationTableDefinition>& DestinationTableDefinitions() {
  static const std::vector<TDestinationTableDefinition> Definitions = {
      {"ledentabel", "leden", "NAAM", FieldsOfLegacyTable("LedenNT"), {{"NAAM", "Naam", 0}}, false},
      {"rekeningtabel", "rekeningen", "NUMMER", FieldsOfLegacyTable("RekNT"), {{"NUMMER", "Nummer", 0}}, false},
      {"journaaltabel", "journaal", "", FieldsOfLegacyTable("JourNT"), {}, true},
      {"ontvangentabel", "teontvangen", "", MutationFields(), {}, true},
      {"betalentabel", "tebetalen", "", MutationFields(), {}, true},
      {"mailtjestabel", "mailtjes", "", {}, {}, false},
      {"begrotingtabel", "begroting", "", {}, {}, false},
      {"hulpT", "hulp", "", {}, {}, false},
  };
  return Definitions;
}

std::unique_ptr<TVEVTable> CreateDestinationTable(const TDestinationTableDefinition& Definition) {
  auto Table = std::make_unique<TVEVTable>();
  Table->SetName(Definition.ComponentName);
  Table->SetDatabaseName(DestinationDatabaseName);
  Table->SetTableName(Definition.TableName);
  Table->SetIndexName(Definition.IndexName);
  Table->StoreDefs = !Definition.Fields.empty() || !Definition.Indexes.empty();
  for (const TFieldDef& Def : Definition.Fields) {
    Table->FieldDefs().Add(Def.Name, Def.DataType, Def.Size, Def.Required);
    if (Definition.PersistentFields) Table->AddField(std::make_unique<TField>(Def.Name, Def.DataType, Def.Size));
  }
  for (const TIndexDef& Def : Definition.Indexes) Table->IndexDefs().Add(Def.Name, Def.Fields, Def.Options);
  return Table;
}

}  // namespace vev
