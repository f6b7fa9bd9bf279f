// The field lists of the eight legacy table components.
#include "app/legacy/legacy_tables.h"

#include <algorithm>
#include <cctype>

#include "engine/base/format.h"

namespace vev {
namespace {

using T = TLegacyFieldType;

// A field whose component is named after the table component and the field.
struct TFieldSpec {
  // The file column's name. It is also appended to the prefix to name the field component.
  const char* Name;
  TLegacyFieldType Type;
  // The number of characters for ftString, and 0 for the other types.
  int32_t Size;
};

// Prefix "RekNT" and spec "saldo" give the component name "RekNTsaldo". Fields keep the order of
// Specs.
std::vector<TLegacyFieldDef> Named(const std::string& Prefix, std::initializer_list<TFieldSpec> Specs) {
  std::vector<TLegacyFieldDef> Defs;
  for (const TFieldSpec& S : Specs) Defs.push_back({S.Name, S.Type, S.Size, Prefix + S.Name});
  return Defs;
}

void AddTwelve(std::vector<TLegacyFieldDef>& Defs, const std::string& Prefix,
               std::initializer_list<const char*> Names) {
  // Each name becomes an ftBoolean field with size 0.
  for (const char* Name : Names) Defs.push_back({Name, T::ftBoolean, 0, Prefix + Name});
}

std::vector<TLegacyFieldDef> LedenFields() {
  const std::string P = "LedenNT";
  // Twelve text fields come first, then KM1 to KM10, then three runs of twelve booleans, for 58
  // fields in that order.
  std::vector<TLegacyFieldDef> Defs = Named(P, {{"Naam", T::ftString, 40},
                                                {"Voornaam", T::ftString, 30},
                                                {"Straat", T::ftString, 40},
                                                {"Pcode", T::ftString, 10},
                                                {"Plaats", T::ftString, 40},
                                                {"Email", T::ftString, 60},
                                                {"BankGiro", T::ftString, 15},
                                                {"GebDatum", T::ftString, 20},
                                                {"Telefoon1", T::ftString, 12},
                                                {"Telefoon2", T::ftString, 12},
                                                {"SoortLid", T::ftString, 15},
                                                {"Contributie", T::ftString, 15}});
  for (int I = 1; I <= 10; ++I) {
    // The names run KM1 to KM10, with no leading zero.
    std::string Name = "KM" + std::to_string(I);
    Defs.push_back({Name, T::ftString, 40, P + Name});
  }
  AddTwelve(Defs, P, {"Ajan", "Afeb", "Amrt", "Aapr", "Amei", "Ajun", "Ajul", "Aaug", "Asep", "Aokt", "Anov", "Adec"});
  AddTwelve(Defs, P, {"Jan", "Feb", "Mrt", "Apr", "Mei", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"});
  AddTwelve(Defs, P, {"Vjan", "Vfeb", "Vmrt", "Vapr", "Vmei", "Vjun", "Vjul", "Vaug", "Vsep", "Vokt", "Vnov", "Vdec"});
  return Defs;
}

std::vector<TLegacyFieldDef> BegrotingFields() {
  // These field components carry the destination table's prefix.
  const std::string P = "begrotingtabel";
  // Two text fields, then 80 floats.
  std::vector<TLegacyFieldDef> Defs = Named(P, {{"jaar", T::ftString, 4}, {"Omschrijving", T::ftString, 40}});
  for (const char* Kind : {"ink", "uit"})
    for (int I = 1; I <= 40; ++I) {
      // %.2d pads the number to two digits, giving "ink01" to "ink40", then "uit01" to "uit40".
      std::string Name = FormatText("%s%.2d", {Kind, I});
      Defs.push_back({Name, T::ftFloat, 0, P + Name});
    }
  return Defs;
}

std::vector<TLegacyFieldDef> MutationFields(const std::string& Prefix) {
  // Shared by TeontNT and TebetNT, which differ only in prefix and file.
  return Named(Prefix, {{"Datum", T::ftDate, 0}, {"Omschrijving", T::ftString, 40}, {"Bedrag", T::ftFloat, 0}});
}

}  // namespace

const std::vector<TLegacyTableDefinition>& LegacyTableDefinitions() {
  // Built once on the first call, which C++ makes thread-safe, and every caller gets this one
  // vector. HulpNT declares no fields, so its fields come from the file's columns at each open.
  // "NUMMER" and "JAAR" are found as columns through FindColumn.
  static const std::vector<TLegacyTableDefinition> Definitions = {
      {"LedenNT", "leden.dbf", "", LedenFields()},
      {"RekNT", "rekeningen.dbf", "NUMMER",
       Named("RekNT", {{"Nummer", T::ftFloat, 0},
                       {"Naam", T::ftString, 40},
                       {"saldo", T::ftFloat, 0},
                       {"Altijdtonen", T::ftBoolean, 0}})},
      {"TeontNT", "teontvangen.dbf", "", MutationFields("TeontNT")},
      {"TebetNT", "tebetalen.dbf", "", MutationFields("TebetNT")},
      {"JourNT", "journaal.dbf", "",
       Named("JourNT", {{"JrNr", T::ftFloat, 0},
                        {"Datum", T::ftDate, 0},
                        {"Omschrijving", T::ftString, 40},
                        {"Vanrekening", T::ftFloat, 0},
                        {"Naarrekening", T::ftFloat, 0},
                        {"Bedrag", T::ftFloat, 0}})},
      {"MailNT", "mailtjes.dbf", "",
       Named("MailNT", {{"Mnaam", T::ftString, 40},
                        {"Datum", T::ftDate, 0},
                        {"Tijd", T::ftString, 8},
                        {"Madres", T::ftString, 60},
                        {"Monderwerp", T::ftString, 60},
                        {"Mmail", T::ftMemo, 0}})},
      {"BegrNT", "begroting.DBF", "JAAR", BegrotingFields()},
      {"HulpNT", "hulp.dbf", "", {}},
  };
  return Definitions;
}

std::unique_ptr<TLegacyTable> CreateLegacyTable(const TLegacyTableDefinition& Definition, TLegacySession& Session) {
  // All settings are applied before any Open, so the setters' closed-table checks pass.
  auto Table = std::make_unique<TLegacyTable>(Session, Definition.ComponentName);
  Table->SetDatabaseName(LegacyDatabaseName);
  Table->SetTableName(Definition.TableName);
  Table->SetIndexName(Definition.IndexName);
  // Each definition is copied into the table, so the shared list stays unchanged.
  for (const TLegacyFieldDef& Def : Definition.Fields) Table->AddField(Def);
  return Table;
}

namespace {

// These float fields get N(6,0) in DbaseField, and every other float field gets N(12,2).
bool IsWholeNumberField(const std::string& Name) {
  for (const char* Whole : {"Nummer", "JrNr", "Vanrekening", "Naarrekening"})
    if (SameLegacyName(Name, Whole)) return true;
  return false;
}

TDbfFieldDef DbaseField(const TLegacyFieldDef& Def) {
  // "Omschrijving" becomes "OMSCHRIJVI", which ColumnMatches finds again in a level III or IV file
  // by its first 10 characters.
  std::string Name = Def.FieldName.substr(0, 10);
  // Taking unsigned char keeps toupper defined for bytes above 127.
  std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char C) { return std::toupper(C); });
  switch (Def.DataType) {
    // The declared sizes here are at most 60, which fits the uint8_t length.
    case T::ftString: return {Name, TDbfFieldType::Character, static_cast<uint8_t>(Def.Size)};
    case T::ftFloat:
      return IsWholeNumberField(Def.FieldName) ? TDbfFieldDef{Name, TDbfFieldType::Numeric, 6, 0}
                                               : TDbfFieldDef{Name, TDbfFieldType::Numeric, 12, 2};
    case T::ftBoolean: return {Name, TDbfFieldType::Logical, 1};
    case T::ftDate:
    // Both date kinds become 8-character Date columns, so a date-time field keeps no time in this
    // file.
    case T::ftDateTime: return {Name, TDbfFieldType::Date, 8};
    // A memo column holds a 10-character block reference.
    case T::ftMemo: return {Name, TDbfFieldType::Memo, 10};
  }
  // Reached only for an out-of-range type, and falls back to a text column.
  return {Name, TDbfFieldType::Character, static_cast<uint8_t>(Def.Size)};
}

}  // namespace

std::vector<TDbfFieldDef> DbaseFieldsOf(const TLegacyTableDefinition& Definition) {
  std::vector<TDbfFieldDef> Fields;
  // One column per declared field, in declaration order, so HulpNT gives none.
  for (const TLegacyFieldDef& Def : Definition.Fields) Fields.push_back(DbaseField(Def));
  return Fields;
}

}  // namespace vev
