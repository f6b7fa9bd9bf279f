// The table transfer of a fixture administration: every record copied field by field, the extra
// accounts, the steps as the window shows them, running again, empty tables and a failing step.
#include "app/table_transfer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/transfer/transfer_test_support.h"
#include "engine/components/vev_table.h"
#include "engine/disk/database_checker.h"
#include "engine/disk/disk_page_manager.h"

namespace vev {
namespace {

using test::DestinationRows;
using test::LegacyRows;

class TableTransferTest : public test::TAdministrationFixture {
 protected:
  void Run() { TransferTables(Module(), Progress); }

  // The rows of every destination table the run fills, by component name.
  std::map<std::string, std::vector<std::string>> Contents() {
    std::map<std::string, std::vector<std::string>> Tables;
    for (TVEVTable* Table : Module().DestinationTables())
      if (Table != Module().hulpT) Tables[Table->Name()] = DestinationRows(*Table);
    return Tables;
  }

  // The checker's findings on the new database file, with Database1 disconnected.
  std::vector<std::string> Violations() {
    Module().Database1->SetConnected(false);
    TVEVDiskPageManager Manager;
    TVEVPassword Password;
    bool MultiUser = false, NeedRepair = false, ReadOnly = true;
    Manager.OpenDatabaseFile(NewDatabase(), Password, MultiUser, false, NeedRepair, ReadOnly);
    std::vector<std::string> Found;
    for (const TVEVCheckViolation& V : TVEVDatabaseChecker(Manager).Run().Violations) Found.push_back(V.Text);
    Manager.CloseDatabaseFile();
    return Found;
  }

  test::TRecordingProgress Progress;
};

const std::vector<std::string> ExtraAccountRows{
    "Nummer=106;Naam=Bank 6;saldo=0;Altijdtonen=0;", "Nummer=107;Naam=Bank 7;saldo=0;Altijdtonen=0;",
    "Nummer=108;Naam=Bank 8;saldo=0;Altijdtonen=0;", "Nummer=109;Naam=Bank 9;saldo=0;Altijdtonen=0;"};

bool Contains(const std::vector<std::string>& Rows, const std::string& Part) {
  for (const std::string& Row : Rows)
    if (Row.find(Part) != std::string::npos) return true;
  return false;
}

TEST_F(TableTransferTest, CopiesEveryLegacyRecordFieldByFieldAndAddsTheExtraAccounts) {
  Run();
  TDataModule1& M = Module();
  const std::vector<std::pair<TLegacyTable*, TVEVTable*>> Pairs{
      {M.LedenNT.get(), M.ledentabel},   {M.TeontNT.get(), M.ontvangentabel}, {M.BegrNT.get(), M.begrotingtabel},
      {M.TebetNT.get(), M.betalentabel}, {M.JourNT.get(), M.journaaltabel},   {M.MailNT.get(), M.mailtjestabel}};
  for (auto [Legacy, Dest] : Pairs) {
    SCOPED_TRACE(Dest->Name());
    EXPECT_EQ(DestinationRows(*Dest), LegacyRows(*Legacy, *Dest));
  }
  // The legacy accounts (106 among them) and then the four extra ones, without a look for duplicates.
  std::vector<std::string> Accounts = LegacyRows(*M.RekNT, *M.rekeningtabel);
  Accounts.insert(Accounts.end(), ExtraAccountRows.begin(), ExtraAccountRows.end());
  std::sort(Accounts.begin(), Accounts.end());
  EXPECT_EQ(DestinationRows(*M.rekeningtabel), Accounts);

  // What the fixture holds, as it must arrive (text in Windows-1252).
  struct TExpected {
    TVEVTable* Table;
    size_t Records;
    std::string RowPart;
  };
  const TExpected Cases[] = {
      {M.ledentabel, 2, "Plaats=\xC6r\xF8;"},
      {M.ledentabel, 2, "Naam=de Vries;Voornaam=Anna;Straat=;"},
      {M.rekeningtabel, 9, "Nummer=106;Naam=Bank;saldo=-3.25;Altijdtonen=0;"},
      {M.rekeningtabel, 9, "Nummer=0;Naam=Zonder nummer;"},
      {M.ontvangentabel, 2, "Datum=0;Omschrijving=Zonder datum;Bedrag=0;"},
      {M.begrotingtabel, 3, "jaar=2006;Omschrijving=Tweede 2006;ink01=0;"},
      {M.betalentabel, 0, ""},
      {M.journaaltabel, 1, "JrNr=1;"},
      {M.mailtjestabel, 1, "Mmail=Beste Piet,\r\n\r\nGraag uw contributie.\r\n;"},
  };
  for (const TExpected& Case : Cases) {
    SCOPED_TRACE(Case.Table->Name() + ": " + Case.RowPart);
    const std::vector<std::string> Rows = DestinationRows(*Case.Table);
    EXPECT_EQ(Rows.size(), Case.Records);
    if (!Case.RowPart.empty()) {
      EXPECT_TRUE(Contains(Rows, Case.RowPart));
    }
  }
  // Sel is never written.
  M.ontvangentabel->Open();
  for (M.ontvangentabel->First(); !M.ontvangentabel->Eof(); M.ontvangentabel->Next())
    EXPECT_EQ(M.ontvangentabel->FieldByName("Sel").AsString(), "");
  M.ontvangentabel->Close();

  for (TLegacyTable* Legacy : M.SwitchedLegacyTables()) EXPECT_FALSE(Legacy->Active()) << Legacy->Name();
  for (TVEVTable* Dest : M.DestinationTables()) EXPECT_FALSE(Dest->Active()) << Dest->Name();
  EXPECT_EQ(Violations(), std::vector<std::string>{});
}

TEST_F(TableTransferTest, ReportsTheStepsAsTheWindowShowsThem) {
  Run();
  // Rekeningen keeps the leden maximum (2) and counts its five accounts past it;
  // begroting keeps the teontvangen text and counts its own records.
  const std::vector<std::string> Expected{
      "status leden.dbf naar reruvovi.vev", "maximum 2", "position 0", "position 1", "position 2", "wait 1000",
      "status rekeningen.dbf naar rekeningen.vev", "position 1", "position 2", "position 3", "position 4",
      "position 5", "wait 1000",
      "status teontvangen.dbf naar reruvovi.vev", "position 0", "maximum 2", "position 1", "position 2",
      "position 0", "maximum 3", "position 1", "position 2", "position 3", "wait 1000",
      "status tebetalen.dbf naar reruvovi.vev", "position 0", "maximum 0", "wait 1000",
      "status journaal.dbf naar reruvovi.vev", "position 0", "maximum 1", "position 1", "wait 1000",
      "status mailtjes.dbf naar reruvovi.vev", "position 0", "maximum 1", "position 1"};
  EXPECT_EQ(Progress.Events, Expected);
}

TEST_F(TableTransferTest, RunningAgainEmptiesAndRefillsEveryTable) {
  Run();
  const auto Once = Contents();
  Run();
  EXPECT_EQ(Contents(), Once);

  // Empty legacy tables leave their destinations empty, but for the extra accounts.
  UseOldTables("quil_empty");
  Run();
  for (const auto& [Name, Rows] : Contents())
    EXPECT_EQ(Rows, Name == "rekeningtabel" ? ExtraAccountRows : std::vector<std::string>{}) << Name;
  EXPECT_EQ(Violations(), std::vector<std::string>{});
}

TEST_F(TableTransferTest, AFailingStepEndsTheRunAndLeavesTheLaterTablesAlone) {
  TDataModule1& M = Module();
  // The new journal lacks Omschrijving; the mails hold a record of their own.
  M.journaaltabel->DeleteTable();
  TVEVTable Journal;
  Journal.SetDatabaseName("quil");
  Journal.SetTableName("journaal");
  for (const char* Name : {"JrNr", "Vanrekening", "Naarrekening", "Bedrag"})
    Journal.FieldDefs().Add(Name, TFieldType::ftFloat, 0);
  Journal.FieldDefs().Add("Datum", TFieldType::ftDate, 0);
  Journal.CreateTable();
  M.mailtjestabel->Open();
  M.mailtjestabel->Insert();
  M.mailtjestabel->FieldByName("Mnaam").SetAsString("Blijft staan");
  M.mailtjestabel->Post();
  M.mailtjestabel->Close();

  EXPECT_ANY_THROW(Run());
  EXPECT_EQ(Progress.Events.back(), "status journaal.dbf naar reruvovi.vev");
  // The legacy journal of the failing step stays open; the earlier steps are done.
  EXPECT_TRUE(M.JourNT->Active());
  EXPECT_FALSE(M.MailNT->Active());
  EXPECT_EQ(DestinationRows(*M.ledentabel).size(), 2u);
  EXPECT_EQ(DestinationRows(*M.rekeningtabel).size(), 9u);
  const std::vector<std::string> Mails = DestinationRows(*M.mailtjestabel);
  ASSERT_EQ(Mails.size(), 1u);
  EXPECT_TRUE(Contains(Mails, "Mnaam=Blijft staan;"));
}

}  // namespace
}  // namespace vev
