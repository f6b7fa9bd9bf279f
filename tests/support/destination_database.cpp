// Building the destination tables in a new database file through the database and table components.
#include "support/destination_database.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "engine/components/vev_database.h"
#include "engine/components/vev_table.h"

namespace vev::test {

using enum TFieldType;

std::vector<TTableShape> DestinationTables() {
  auto S = [](const char* Name, int32_t Size) { return TFieldDef{Name, ftString, Size, false, 0}; };
  auto F = [](const std::string& Name, TFieldType Type) { return TFieldDef{Name, Type, 0, false, 0}; };
  TTableShape Leden{"ledentabel", "leden", {}, {{"NAAM", "Naam", 0}}};
  for (auto [Name, Size] : std::vector<std::pair<const char*, int32_t>>{
           {"Naam", 40}, {"Voornaam", 30}, {"Straat", 40}, {"Pcode", 10}, {"Plaats", 40}, {"Email", 60},
           {"BankGiro", 15}, {"GebDatum", 20}, {"Telefoon1", 12}, {"Telefoon2", 12}, {"SoortLid", 15},
           {"Contributie", 15}})
    Leden.Fields.push_back(S(Name, Size));
  for (int i = 1; i <= 10; ++i) Leden.Fields.push_back(S(("KM" + std::to_string(i)).c_str(), 40));
  for (const char* Prefix : {"A", "", "V"})
    for (const char* Month : {"jan", "feb", "mrt", "apr", "mei", "jun", "jul", "aug", "sep", "okt", "nov", "dec"}) {
      std::string Name = std::string(Prefix) + Month;
      Name[0] = static_cast<char>(std::toupper(Name[0]));
      Leden.Fields.push_back(F(Name, ftBoolean));
    }
  TTableShape Rekeningen{"rekeningtabel", "rekeningen",
                         {F("Nummer", ftFloat), S("Naam", 40), F("saldo", ftFloat), F("Altijdtonen", ftBoolean)},
                         {{"NUMMER", "Nummer", 0}}};
  TTableShape Journaal{"journaaltabel", "journaal",
                       {F("JrNr", ftFloat), F("Datum", ftDate), S("Omschrijving", 40), F("Vanrekening", ftFloat),
                        F("Naarrekening", ftFloat), F("Bedrag", ftFloat)},
                       {}};
  TTableShape Ontvangen{"ontvangentabel", "teontvangen",
                        {F("Datum", ftDate), S("Omschrijving", 40), F("Bedrag", ftFloat), S("Sel", 1)}, {}};
  TTableShape Betalen{"betalentabel", "tebetalen",
                      {F("Datum", ftDate), S("Omschrijving", 40), F("Bedrag", ftFloat), S("Sel", 1)}, {}};
  TTableShape Mailtjes{"mailtjestabel", "mailtjes",
                       {S("Mnaam", 40), F("Datum", ftDateTime), S("Tijd", 8), S("Madres", 60), S("Monderwerp", 60),
                        F("Mmail", ftMemo)},
                       {}};
  TTableShape Begroting{"begrotingtabel", "begroting", {S("jaar", 4), S("Omschrijving", 40)}, {}};
  for (const char* Kind : {"ink", "uit"})
    for (int i = 1; i <= 40; ++i) {
      char Name[8];
      std::snprintf(Name, sizeof Name, "%s%02d", Kind, i);
      Begroting.Fields.push_back(F(Name, ftFloat));
    }
  TTableShape Hulp{"hulpT", "hulp", {S("Omschrijving", 40)}, {}};
  return {Leden, Rekeningen, Journaal, Ontvangen, Betalen, Mailtjes, Begroting, Hulp};
}

void CreateDestinationDatabase(const std::string& FileName) {
  // A name of its own, so that it does not collide with a "quil" component
  // already connected in the default session.
  const std::string MakerName = "DestinationMaker";
  std::filesystem::create_directories(std::filesystem::path(FileName).parent_path());
  TVEVDatabase Database;
  Database.SetDatabaseName(MakerName);
  Database.SetDatabaseFileName(FileName);
  Database.CreateNewDatabase();
  Database.SetConnected(true);
  for (const TTableShape& Shape : DestinationTables()) {
    TVEVTable Table;
    Table.SetDatabaseName(MakerName);
    Table.SetTableName(Shape.Table);
    for (const TFieldDef& Def : Shape.Fields) Table.FieldDefs().Add(Def.Name, Def.DataType, Def.Size);
    for (const TIndexDef& Def : Shape.Indexes) Table.IndexDefs().Add(Def.Name, Def.Fields, Def.Options);
    Table.CreateTable();
  }
}

}  // namespace vev::test
