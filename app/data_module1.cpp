// Building the data module's table components from their stored definitions.
#include "app/data_module1.h"

#include <stdexcept>

#include "app/legacy/legacy_tables.h"

namespace vev {

TDataModule1::TDataModule1(TLegacySession& Session) : Session(Session) {
  SetName("DataModule1");
  BeginLoading();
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
  Loaded();
}

// The tables close their files on the way out; nothing else is held.
TDataModule1::~TDataModule1() = default;

std::array<TLegacyTable*, 7> TDataModule1::SwitchedLegacyTables() const {
  return {LedenNT.get(), RekNT.get(), JourNT.get(), TeontNT.get(), TebetNT.get(), MailNT.get(), BegrNT.get()};
}

}  // namespace vev
