// Building the data module's components from their stored definitions, and loading them.
#include "app/data_module1.h"

#include <stdexcept>
#include <tuple>
#include <utility>

#include "app/destination_tables.h"
#include "app/legacy/legacy_tables.h"
#include "engine/components/field.h"

namespace vev {

namespace {

// A stored value of Database1, set once when the module is built.
constexpr int32_t Database1MaxConnections = 500;

// The account name of the account number in KeyField, read from rekeningtabel.
std::unique_ptr<TField> AccountNameLookup(const std::string& Name, const std::string& KeyField,
                                          TVEVTable& Accounts) {
  // A lookup field is not stored in the table. Its value is found by matching KeyField against
  // Accounts' "Nummer" and answering that record's "Naam", up to 40 characters.
  auto Field = std::make_unique<TField>(Name, TFieldType::ftString, 40, fkLookup);
  Field->KeyFields = KeyField;
  Field->LookupDataSet = &Accounts;
  Field->LookupKeyFields = "Nummer";
  Field->LookupResultField = "Naam";
  return Field;
}

}  // namespace

TDataModule1::TDataModule1(TLegacySession& Session) : Session(Session) {
  SetName("DataModule1");
  BeginLoading();
  // Each stored definition must match one member by component name. A definition with no matching
  // member throws logic_error, so a new definition cannot be silently dropped.
  for (const TLegacyTableDefinition& Definition : LegacyTableDefinitions()) {
    std::unique_ptr<TLegacyTable>* Slot = nullptr;
    for (auto& [Name, Member] : {std::pair{"LedenNT", &LedenNT}, std::pair{"RekNT", &RekNT},
                                 std::pair{"TeontNT", &TeontNT}, std::pair{"TebetNT", &TebetNT},
                                 std::pair{"JourNT", &JourNT}, std::pair{"MailNT", &MailNT},
                                 std::pair{"BegrNT", &BegrNT}, std::pair{"HulpNT", &HulpNT}})
      if (Definition.ComponentName == Name) Slot = Member;
    if (!Slot) throw std::logic_error("No data module member for " + Definition.ComponentName);
    *Slot = CreateLegacyTable(Definition, Session);
  }

  // Stored values of Database1; it connects when the module has loaded.
  auto Database = std::make_unique<TVEVDatabase>();
  // While loading, the setters only store their values. SetConnected(true) below takes effect when
  // Loaded runs at the end of the constructor.
  Database->BeginLoading();
  Database->SetName("Database1");
  Database->SetDatabaseName(DestinationDatabaseName);
  Database->SetDatabaseFileName(HostPath(StandardDatabaseFileName));
  Database->SetExclusive(false);
  Database->SetMultiUser(false);
  Database->SetMaxConnections(Database1MaxConnections);
  Database->SetSessionName("Default");
  Database->SetConnected(true);
  // Own hands the component to the module and answers a reference. The raw pointer stays valid for
  // the module's lifetime.
  Database1 = &Own(std::move(Database));

  // The destination tables are made after Database1. Loaded acts in the order the components were
  // made, so the database connects before the tables load.
  for (const TDestinationTableDefinition& Definition : DestinationTableDefinitions()) {
    TVEVTable** Slot = nullptr;
    for (auto& [Name, Member] :
         {std::pair{"ledentabel", &ledentabel}, std::pair{"rekeningtabel", &rekeningtabel},
          std::pair{"journaaltabel", &journaaltabel}, std::pair{"ontvangentabel", &ontvangentabel},
          std::pair{"betalentabel", &betalentabel}, std::pair{"mailtjestabel", &mailtjestabel},
          std::pair{"begrotingtabel", &begrotingtabel}, std::pair{"hulpT", &hulpT}})
      if (Definition.ComponentName == Name) Slot = Member;
    if (!Slot) throw std::logic_error("No data module member for " + Definition.ComponentName);
    *Slot = &Own(CreateDestinationTable(Definition));
  }
  // The journal shows the names of the two accounts of each entry; computed, never stored.
  journaaltabel->AddField(AccountNameLookup("van", "Vanrekening", *rekeningtabel));
  journaaltabel->AddField(AccountNameLookup("naar", "Naarrekening", *rekeningtabel));

  // Each tuple copies the table pointer as it is now, which is why this loop must come after the
  // destination tables are made.
  for (auto [Name, Member, Table] :
       {std::tuple{"ledensource", &ledensource, ledentabel},
        std::tuple{"rekeningsource", &rekeningsource, rekeningtabel},
        std::tuple{"journaalsource", &journaalsource, journaaltabel},
        std::tuple{"ontvangensource", &ontvangensource, ontvangentabel},
        std::tuple{"betalensource", &betalensource, betalentabel},
        std::tuple{"mailtjessource", &mailtjessource, mailtjestabel}, std::tuple{"HulpS", &HulpS, hulpT},
        std::tuple{"begrotingsource", &begrotingsource, begrotingtabel}}) {
    auto Source = std::make_unique<TDataSource>();
    Source->SetName(Name);
    Source->SetDataSet(Table);
    *Member = &Own(std::move(Source));
  }
  // Called once, after every component exists and is owned, so each one acts on its complete
  // stored values.
  Loaded();
}

// The owned components are freed last made first: the sources, the tables,
// then Database1, which closes the file. The legacy tables close their files.
TDataModule1::~TDataModule1() = default;

void TDataModule1::Loaded() {
  TComponent::Loaded();
  for (TComponent* Component : Components()) Component->Loaded();
}

std::array<TLegacyTable*, 7> TDataModule1::SwitchedLegacyTables() const {
  // The order differs from the declaration order (JourNT comes before TeontNT), and HulpNT is left
  // out.
  return {LedenNT.get(), RekNT.get(), JourNT.get(), TeontNT.get(), TebetNT.get(), MailNT.get(), BegrNT.get()};
}

std::array<TVEVTable*, 8> TDataModule1::DestinationTables() const {
  return {ledentabel, rekeningtabel, journaaltabel, ontvangentabel,
          betalentabel, mailtjestabel, begrotingtabel, hulpT};
}

std::string TDataModule1::HostPath(const std::string& WindowsPath) const {
  // The Windows path is resolved through the legacy session's path resolver, the same one the
  // folder check and the side-file transfer use.
  return Session.PathResolver().Resolve(WindowsPath).string();
}

}  // namespace vev
