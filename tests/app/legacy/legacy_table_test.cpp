// The legacy table components over an alias: persistent fields, index order, read kinds and errors.
#include "app/legacy/legacy_table.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/legacy/legacy_errors.h"
#include "app/legacy/legacy_tables.h"
#include "app/legacy/legacy_test_support.h"
#include "engine/base/vev_exception.h"
#include "support/error_code.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

// 2004-05-06 and 2005-03-04 as days since 1899-12-30.
constexpr double Day20040506 = 38113, Day20050304 = 38415;

// SetUp copies two dBASE fixture folders onto drive C: and adds the alias reruvovi for c:\quil+ to
// the session without saving it; components open their tables through that alias.
class LegacyTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folders carry other letter cases than the alias paths, as on a case-sensitive host.
    fs::copy(test::DbaseFixture("quil3"), DriveC / "Quil+", fs::copy_options::recursive);
    // The quil7 copy is only reached after a test points the alias at c:\quil+01.
    fs::copy(test::DbaseFixture("quil7"), DriveC / "QUIL+01", fs::copy_options::recursive);
    Session.AddStandardAlias("reruvovi", "c:\\quil+", "DBASE");
  }

  // Looks the component up by name among the definitions and builds its table on the fixture's
  // session; an unknown name records a test failure and returns null.
  std::unique_ptr<TLegacyTable> Component(const std::string& Name) {
    for (const TLegacyTableDefinition& D : LegacyTableDefinitions())
      if (D.ComponentName == Name) return CreateLegacyTable(D, Session);
    ADD_FAILURE() << "no component " << Name;
    return nullptr;
  }

  // Reads one field of every record, in order.
  template <typename T>
  std::vector<T> Column(TLegacyTable& Table, const char* Field, T (TLegacyField::*Read)() const) {
    std::vector<T> Values;
    // Starting at First makes the result independent of earlier moves; the table is left at its
    // end afterwards.
    for (Table.First(); !Table.Eof(); Table.Next()) Values.push_back((Table.FieldByName(Field).*Read)());
    return Values;
  }

  test::TTempFolder Config;
  test::TTempFolder DriveC;
  test::TScopedEnvironment Xdg{"XDG_CONFIG_HOME", Config.Path()};
  // Declared after Xdg and DriveC, so DefaultStoreFile already sees the temporary config folder
  // and the resolver gets an existing folder.
  TLegacySession Session{TLegacySession::DefaultStoreFile(), TWindowsPathResolver(DriveC.Path())};
};

TEST_F(LegacyTableTest, DefinitionsDeclareTheEightComponents) {
  const auto& Defs = LegacyTableDefinitions();
  ASSERT_EQ(Defs.size(), 8u);
  std::vector<size_t> FieldCounts;
  for (const auto& D : Defs) FieldCounts.push_back(D.Fields.size());
  // The counts follow the order of the definitions; the last component declares no fields.
  EXPECT_EQ(FieldCounts, (std::vector<size_t>{58, 4, 3, 3, 6, 6, 82, 0}));
  // Field component names here join the table component and the field name ("RekNT" and "saldo"),
  // while the budget fields use the prefix "begrotingtabel".
  EXPECT_EQ(Defs[1].Fields[2].ComponentName, "RekNTsaldo");
  EXPECT_EQ(Defs[5].Fields[5].ComponentName, "MailNTMmail");
  EXPECT_EQ(Defs[6].Fields[0].ComponentName, "begrotingtabeljaar");
  EXPECT_EQ(Defs[6].Fields[81].FieldName, "uit40");
}

TEST_F(LegacyTableTest, SevenComponentsOpenOnTablesWithNamesCutToTenCharacters) {
  for (const auto& D : LegacyTableDefinitions()) {
    // HulpNT's file is absent from the fixture, so its open fails, as the "missing file" case
    // below checks.
    if (D.ComponentName == "HulpNT") continue;
    auto Table = CreateLegacyTable(D, Session);
    EXPECT_NO_THROW(Table->Open()) << D.ComponentName;
    EXPECT_TRUE(Table->Active()) << D.ComponentName;
  }
}

TEST_F(LegacyTableTest, IndexNameOrdersRecordsNoValueFirstTiesInFileOrder) {
  auto Rek = Component("RekNT");
  Rek->Open();
  EXPECT_EQ(Rek->RecordCount(), 5);  // the deleted record is skipped
  // The records follow the index on NUMMER: the record without a number comes first as 0, and the
  // two records numbered 150 keep their order in the file.
  EXPECT_EQ(Column(*Rek, "naam", &TLegacyField::AsString),
            (std::vector<std::string>{"Zonder nummer", "Bank", "Eerste 150", "Tweede 150", "Kas"}));
  EXPECT_EQ(Column(*Rek, "Nummer", &TLegacyField::AsFloat), (std::vector<double>{0, 106, 150, 150, 200}));
  // Field names given in any case find the field.
  EXPECT_EQ(Column(*Rek, "SALDO", &TLegacyField::AsFloat), (std::vector<double>{0, -3.25, 1, 2, 10.5}));
  // "Altijdtonen" is stored as ALTIJDTONE; the '?' of "Eerste 150" reads as false.
  EXPECT_EQ(Column(*Rek, "altijdtonen", &TLegacyField::AsBoolean),
            (std::vector<bool>{false, false, false, true, true}));

  auto Begr = Component("BegrNT");
  Begr->Open();
  EXPECT_EQ(Column(*Begr, "Omschrijving", &TLegacyField::AsString),
            (std::vector<std::string>{"Begroting 2005", "Begroting 2006", "Tweede 2006"}));
  // uit40 is the last of the component's 82 declared fields.
  EXPECT_EQ(Column(*Begr, "uit40", &TLegacyField::AsFloat), (std::vector<double>{0, 80, 0}));
}

TEST_F(LegacyTableTest, ReadKindsGiveValuesAndZeroValues) {
  auto Leden = Component("LedenNT");
  Leden->Open();
  ASSERT_FALSE(Leden->Eof());
  EXPECT_EQ(Leden->FieldByName("Naam").AsString(), "Jansen");
  // AsString returns the stored bytes unconverted.
  EXPECT_EQ(Leden->FieldByName("plaats").AsString(), "\xc6r\xf8");  // Windows-1252
  EXPECT_EQ(Leden->FieldByName("contributie").AsString(), "Volledig");
  EXPECT_EQ(Leden->FieldByName("KM10").AsString(), "km10");
  EXPECT_TRUE(Leden->FieldByName("ajan").AsBoolean());
  EXPECT_FALSE(Leden->FieldByName("afeb").AsBoolean());
  EXPECT_TRUE(Leden->FieldByName("dec").AsBoolean());
  // A logical field with no value is null and reads false.
  EXPECT_TRUE(Leden->FieldByName("vjan").IsNull());
  EXPECT_FALSE(Leden->FieldByName("vjan").AsBoolean());
  Leden->Next();
  EXPECT_EQ(Leden->FieldByName("straat").AsString(), "");
  Leden->Next();
  EXPECT_TRUE(Leden->Eof());

  auto Teont = Component("TeontNT");
  Teont->Open();
  // The second record's date has no value and reads 0.
  EXPECT_EQ(Column(*Teont, "datum", &TLegacyField::AsDateTime), (std::vector<double>{Day20040506, 0}));

  auto Mail = Component("MailNT");
  Mail->Open();
  // Memo text keeps its CR LF line ends.
  EXPECT_EQ(Mail->FieldByName("Mmail").AsString(), "Beste Piet,\r\n\r\nGraag uw contributie.\r\n");
  EXPECT_EQ(Mail->FieldByName("datum").AsDateTime(), Day20050304);
  // The time field is read as text in hours, minutes and seconds.
  EXPECT_EQ(Mail->FieldByName("Tijd").AsString(), "12:30:00");

  auto Tebet = Component("TebetNT");
  Tebet->Open();
  EXPECT_TRUE(Tebet->Eof());  // an empty table is at its end at once
  EXPECT_EQ(Tebet->RecordCount(), 0);
  // With no current record, each read kind still gives its zero value instead of failing.
  EXPECT_EQ(Tebet->FieldByName("Omschrijving").AsString(), "");
  EXPECT_EQ(Tebet->FieldByName("Bedrag").AsFloat(), 0);
  EXPECT_EQ(Tebet->FieldByName("Datum").AsDateTime(), 0);
}

// The component keeps only the alias name, so each Open resolves the alias again and sees its
// current folder.
TEST_F(LegacyTableTest, TablesOpenedAfterAnAliasChangeSeeTheNewFolder) {
  auto Rek = Component("RekNT");
  Rek->Open();
  EXPECT_EQ(Rek->RecordCount(), 5);
  Rek->Close();
  // The alias was only in memory; saving first keeps it through Close, which drops unsaved
  // aliases, so ModifyAlias can still find it.
  Session.SaveConfigFile();
  Session.Close();
  Session.ModifyAlias("reruvovi", {"PATH=c:\\quil+01"});
  Session.SaveConfigFile();
  Session.Open();
  Rek->Open();  // a level 7 file with the full names
  EXPECT_EQ(Column(*Rek, "Altijdtonen", &TLegacyField::AsBoolean), (std::vector<bool>{false, true}));
  auto Jour = Component("JourNT");
  Jour->Open();
  // The journal component, never opened before the change, also reads from the new folder.
  EXPECT_EQ(Jour->FieldByName("Naarrekening").AsFloat(), 200);
  EXPECT_EQ(Jour->FieldByName("omschrijving").AsString(), "Beginsaldo");
}

// A table built directly declares no fields, so its fields are the file's columns.
TEST_F(LegacyTableTest, OpenAndCloseAreIdempotentAndFieldsWithoutDeclarationFollowTheFile) {
  TLegacyTable Table(Session, "Los");
  // The database name matches the alias without regard to case.
  Table.SetDatabaseName("Reruvovi");
  // Given in capitals and without an extension, the name still finds the journal file, as the
  // reads below show.
  Table.SetTableName("JOURNAAL");
  // Closing a table that is not open and opening one that is are both allowed and change nothing.
  Table.Close();
  Table.Open();
  Table.Open();
  // The error message starts with the component name.
  test::ExpectError(legacy_error::TableState, "Los: cannot change the table name of an open table",
                    [&] { Table.SetTableName("leden.dbf"); });
  ASSERT_EQ(Table.Fields().size(), 6u);  // every column while open
  // This level III file stores "omschrijving" cut to ten characters, and an undeclared field is
  // reached by its stored name.
  EXPECT_EQ(Table.FieldByName("omschrijvi").AsString(), "Beginsaldo");
  EXPECT_EQ(Table.FieldByName("datum").DataType(), TLegacyFieldType::ftDate);
  Table.Close();
  Table.Close();
  // Closing drops the fields taken from the file.
  EXPECT_TRUE(Table.Fields().empty());
  EXPECT_FALSE(Table.Active());
}

TEST_F(LegacyTableTest, ErrorsNameTheComponentFieldOrFile) {
  // Builds a component named Proef over File with one declared field and the given index name,
  // which is empty by default.
  auto Declared = [&](const char* File, TLegacyFieldDef Def, const char* Index = "") {
    auto Table = std::make_unique<TLegacyTable>(Session, "Proef");
    // A table name with a drive is a path of its own, without the alias.
    Table->SetDatabaseName(std::string_view(File).starts_with("c:") ? "" : "reruvovi");
    Table->SetTableName(File);
    Table->SetIndexName(Index);
    Table->AddField(std::move(Def));
    return Table;
  };
  // The last three cases share this component and run in order: open and ask for an undeclared
  // field, read a field as the wrong kind, then close and ask for Eof.
  auto Rek = Component("RekNT");
  const struct {
    const char* What;
    std::function<void()> Run;
    int32_t Code;
    const char* MessagePart;
  } Cases[] = {
      {"missing file", [&] { Component("HulpNT")->Open(); }, legacy_error::TableNotFound, "hulp.dbf"},
      {"unknown alias",
       [&] {
         // A separate component keeps the changed database name away from the shared one.
         auto T = Component("RekNT");
         T->SetDatabaseName("onbekend");
         T->Open();
       },
       legacy_error::AliasUnknown, "onbekend"},
      {"declared field missing", [&] { Declared("rekeningen.dbf", {"Bestaatniet", TLegacyFieldType::ftFloat, 0, ""})->Open(); },
       legacy_error::DeclaredFieldMissing, "Bestaatniet"},
      {"declared type", [&] { Declared("rekeningen.dbf", {"Naam", TLegacyFieldType::ftFloat, 0, ""})->Open(); },
       legacy_error::DeclaredFieldType, "Naam"},
      {"cut names match on level III and IV only",
       [&] { Declared("c:\\QUIL+01\\rekeningen.dbf", {"Altijdtonenx", TLegacyFieldType::ftBoolean, 0, ""})->Open(); },
       legacy_error::DeclaredFieldMissing, "Altijdtonenx"},
      {"unknown index", [&] { Declared("rekeningen.dbf", {"Naam", TLegacyFieldType::ftString, 0, ""}, "SALDI")->Open(); },
       legacy_error::IndexNotFound, "SALDI"},
      {"field not declared",
       [&] {
         Rek->Open();
         Rek->FieldByName("Sel");
       },
       legacy_error::FieldNotFound, "RekNT: Field 'Sel' not found"},
      {"read kind",
       [&] {
         Rek->Open();
         // A text field is not converted when it is read as a number.
         Rek->FieldByName("Naam").AsFloat();
       },
       legacy_error::FieldReadKind, "Naam"},
      {"closed table",
       [&] {
         Rek->Close();
         Rek->Eof();
       },
       legacy_error::TableState, "not open"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    test::ExpectError(C.Code, C.MessagePart, C.Run);
  }
}

TEST_F(LegacyTableTest, BadValueInTheIndexFieldFailsTheOpenAndLeavesTheTableClosed) {
  fs::path File = DriveC / "Quil+" / "rekeningen.dbf";
  std::vector<uint8_t> Bytes = test::ReadBytes(File);
  TDbfHeader Header = DecodeDbfHeader(Bytes, Bytes.size(), "x");
  // Each dBASE record starts with a one-byte deletion flag, so HeaderLength + 1 is the first byte
  // of the first record's first field.
  Bytes[Header.HeaderLength + 1] = 'x';  // first digit of the first NUMMER
  test::WriteBytes(File, Bytes);
  auto Rek = Component("RekNT");
  // The message quotes the whole stored value, the field and the record number, counted from 1.
  test::ExpectError(legacy_error::BadValue, "Invalid number 'x 200' in field 'NUMMER' of record 1",
                    [&] { Rek->Open(); });
  EXPECT_FALSE(Rek->Active());
}

}  // namespace
}  // namespace vev
