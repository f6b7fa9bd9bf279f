// The transfer tool's data module: every table component it reads from and writes to.
//
// The legacy table components read the old edition's dBase files through the
// alias "Reruvovi" of the legacy session; none is open at load. The seven the
// folder check covers are opened and closed together by the window, always in
// the order of SwitchedLegacyTables(); HulpNT is declared only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/administration.h"
#include "app/legacy/legacy_session.h"
#include "app/legacy/legacy_table.h"
#include "engine/components/component.h"

namespace vev {

class TDataModule1 : public TComponent {
 public:
  // Builds the components closed, with their stored tables, indexes and
  // persistent fields. Session must outlive the module.
  explicit TDataModule1(TLegacySession& Session);
  ~TDataModule1() override;

  TLegacySession& LegacySession() const { return Session; }

  // ---- Legacy table components (old edition, dBase) ----
  std::unique_ptr<TLegacyTable> LedenNT;
  std::unique_ptr<TLegacyTable> RekNT;
  std::unique_ptr<TLegacyTable> TeontNT;
  std::unique_ptr<TLegacyTable> TebetNT;
  std::unique_ptr<TLegacyTable> JourNT;
  std::unique_ptr<TLegacyTable> MailNT;
  std::unique_ptr<TLegacyTable> BegrNT;
  std::unique_ptr<TLegacyTable> HulpNT;

  // LedenNT, RekNT, JourNT, TeontNT, TebetNT, MailNT, BegrNT: the order in
  // which an administration switch closes and opens them.
  std::array<TLegacyTable*, 7> SwitchedLegacyTables() const;

  // ---- Destination database and table components (new edition) ----
  // Database1 (DatabaseName "quil", single-user, session "Default"), the eight
  // destination tables ledentabel ... hulpT with the lookup fields of
  // journaaltabel, and the data sources of all sixteen tables are owned here
  // once the database components exist. Until then the module holds the file
  // name Database1 is to be connected to: the standard administration's at
  // load, then the one each administration switch chooses.
  std::string Database1FileName = StandardDatabaseFileName;

 private:
  TLegacySession& Session;
};

}  // namespace vev
