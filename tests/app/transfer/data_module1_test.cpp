// The data module against a drive C: holding the new edition's database file: what loading
// connects, the destination tables it opens, the journal's account names, and a missing file.
#include "app/data_module1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/field.h"
#include "support/destination_database.h"
#include "support/temp_file.h"

namespace vev {
namespace {

class DataModule1Test : public ::testing::Test {
 protected:
  // Drive C: with the standard administration's database file in "reruvovi"
  // (the module names it "C:\RERUVOVI\reruvovi.vev").
  void AddStandardDatabase() { test::CreateDestinationDatabase(StandardHostFile()); }
  std::string StandardHostFile() const { return DriveC.File("reruvovi/reruvovi.vev"); }

  test::TTempFolder Config;
  test::TTempFolder DriveC;
  TLegacySession Session{Config / "aliases.conf", TWindowsPathResolver(DriveC.Path())};
};

TEST_F(DataModule1Test, LoadingConnectsDatabase1AndLeavesEveryTableClosed) {
  AddStandardDatabase();
  TDataModule1 Module(Session);
  const TVEVDatabase& Database = *Module.Database1;
  EXPECT_TRUE(Database.Connected());
  EXPECT_EQ(Database.Name(), "Database1");
  EXPECT_EQ(Database.DatabaseName(), "quil");
  EXPECT_EQ(Database.DatabaseFileName(), StandardHostFile());
  EXPECT_EQ(Database.SessionName(), "Default");
  EXPECT_FALSE(Database.MultiUser());
  EXPECT_FALSE(Database.Exclusive());
  EXPECT_EQ(Database.MaxConnections(), 500);
  EXPECT_EQ(Database.Owner(), &Module);

  const std::vector<std::string> Names{"ledentabel",   "rekeningtabel", "journaaltabel",  "ontvangentabel",
                                       "betalentabel", "mailtjestabel", "begrotingtabel", "hulpT"};
  const std::vector<std::string> Tables{"leden",     "rekeningen", "journaal",  "teontvangen",
                                        "tebetalen", "mailtjes",   "begroting", "hulp"};
  const std::vector<TDataSource*> Sources{Module.ledensource,    Module.rekeningsource, Module.journaalsource,
                                          Module.ontvangensource, Module.betalensource,  Module.mailtjessource,
                                          Module.begrotingsource, Module.HulpS};
  for (size_t Index = 0; Index < Names.size(); ++Index) {
    TVEVTable* Table = Module.DestinationTables()[Index];
    SCOPED_TRACE(Names[Index]);
    EXPECT_EQ(Table->Name(), Names[Index]);
    EXPECT_EQ(Table->TableName(), Tables[Index]);
    EXPECT_EQ(Table->DatabaseName(), "quil");
    EXPECT_FALSE(Table->Active());
    EXPECT_FALSE(Table->InMemory() || Table->ReadOnly() || Table->Exclusive());
    EXPECT_EQ(Sources[Index]->DataSet(), Table);
  }
  EXPECT_EQ(Module.ledentabel->IndexName(), "NAAM");
  EXPECT_EQ(Module.rekeningtabel->IndexName(), "NUMMER");
  EXPECT_EQ(Module.ledentabel->FieldDefs().Count(), 58);
}

TEST_F(DataModule1Test, EachDestinationTableOpensWithTheFieldsItDeclares) {
  AddStandardDatabase();
  TDataModule1 Module(Session);
  // Tables without persistent fields show every field of the stored table.
  const std::vector<int32_t> FieldCounts{58, 4, 8, 4, 4, 6, 82, 1};
  for (size_t Index = 0; Index < FieldCounts.size(); ++Index) {
    TVEVTable& Table = *Module.DestinationTables()[Index];
    SCOPED_TRACE(Table.Name());
    Table.Open();
    EXPECT_EQ(Table.FieldCount(), FieldCounts[Index]);
    EXPECT_EQ(Table.Database(), Module.Database1);
    Table.Close();
  }
  // Names ignore case; the declared fields are reached, the undeclared not.
  Module.ontvangentabel->Open();
  EXPECT_NE(Module.ontvangentabel->FindField("sel"), nullptr);
  EXPECT_EQ(Module.ontvangentabel->FindField("Naam"), nullptr);
}

TEST_F(DataModule1Test, JournalNamesItsAccountsFromTheAccountTable) {
  AddStandardDatabase();
  TDataModule1 Module(Session);
  TVEVTable& Accounts = *Module.rekeningtabel;
  Accounts.Open();
  for (auto [Number, Name] : {std::pair{100.0, "Kas"}, std::pair{200.0, "Bank"}}) {
    Accounts.Insert();
    Accounts.FieldByName("Nummer").SetAsFloat(Number);
    Accounts.FieldByName("Naam").SetAsString(Name);
    Accounts.Post();
  }
  TVEVTable& Journal = *Module.journaaltabel;
  Journal.Open();
  Journal.Insert();
  Journal.FieldByName("JrNr").SetAsFloat(1);
  Journal.FieldByName("Vanrekening").SetAsFloat(200);
  Journal.FieldByName("Naarrekening").SetAsFloat(300);
  Journal.FieldByName("Bedrag").SetAsFloat(12.5);
  Journal.Post();
  Journal.First();
  EXPECT_EQ(Journal.FieldByName("van").AsString(), "Bank");
  // No account 300: no name.
  EXPECT_TRUE(Journal.FieldByName("naar").IsNull());
  EXPECT_EQ(Journal.FieldByName("van").FieldKind(), fkLookup);
  EXPECT_EQ(Journal.FieldByName("naar").Size(), 40);

  // The names are computed, not stored: the stored table has the six data fields only.
  Journal.Close();
  Journal.UpdateFieldDefs();
  EXPECT_EQ(Journal.FieldDefs().Count(), 6);
  EXPECT_EQ(Journal.FieldDefs().Find("van"), nullptr);
}

TEST_F(DataModule1Test, AMissingStandardDatabaseFailsTheLoad) {
  try {
    TDataModule1 Module(Session);
    FAIL() << "loaded without a database file";
  } catch (const std::exception& Error) {
    // The folder does not exist, so the name keeps the spelling it was given.
    EXPECT_EQ(std::string(Error.what()),
              "Database1: Database file '" + DriveC.File("RERUVOVI/reruvovi.vev") + "' does not exist");
  }
}

}  // namespace
}  // namespace vev
