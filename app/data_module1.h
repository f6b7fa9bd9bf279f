// The transfer tool's data module: every table component it reads from and writes to.
//
// The legacy table components read the old edition's dBase files through the
// alias "Reruvovi" of the legacy session; none is open at load. The seven the
// folder check covers are opened and closed together by the window, always in
// the order of SwitchedLegacyTables(); HulpNT is declared only.
//
// The destination components write into the new edition's database file
// through Database1; the tables there must already exist. hulpT is declared
// only. The legacy tables have no data sources: they are not datasets of the
// engine's data-access layer, and nothing in the tool reads through a source.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/administration.h"
#include "app/legacy/legacy_session.h"
#include "app/legacy/legacy_table.h"
#include "engine/components/component.h"
#include "engine/components/data_source.h"
#include "engine/components/vev_database.h"
#include "engine/components/vev_table.h"

namespace vev {

class TDataModule1 : public TComponent {
 public:
  // Builds the components with their stored tables, indexes and persistent
  // fields, then loads them: the destination database connects, nothing else
  // opens. A missing standard database file fails the load with
  // "Database1: Database file '<host path>' does not exist". Session must
  // outlive the module.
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
  // Owned by the module. Database1 ("quil", single-user, session "Default")
  // is connected while the module loads, to the standard administration's
  // file; each administration switch reconnects it to another file. The
  // tables are closed at load.
  TVEVDatabase* Database1 = nullptr;
  TVEVTable* ledentabel = nullptr;
  TVEVTable* rekeningtabel = nullptr;
  TVEVTable* journaaltabel = nullptr;
  TVEVTable* ontvangentabel = nullptr;
  TVEVTable* betalentabel = nullptr;
  TVEVTable* mailtjestabel = nullptr;
  TVEVTable* begrotingtabel = nullptr;
  TVEVTable* hulpT = nullptr;

  // One data source per destination table, bound to it; no control reads
  // through them.
  TDataSource* ledensource = nullptr;
  TDataSource* rekeningsource = nullptr;
  TDataSource* journaalsource = nullptr;
  TDataSource* ontvangensource = nullptr;
  TDataSource* betalensource = nullptr;
  TDataSource* mailtjessource = nullptr;
  TDataSource* HulpS = nullptr;
  TDataSource* begrotingsource = nullptr;

  // ledentabel ... hulpT, in declaration order.
  std::array<TVEVTable*, 8> DestinationTables() const;

  // The host path of one of the tool's Windows paths ("c:\reruvovi\reruvovi.vev"),
  // through the drive C: of the legacy session.
  std::string HostPath(const std::string& WindowsPath) const;

  // Acts on the stored values of every owned component, in the order they
  // were made: Database1 connects here.
  void Loaded() override;

 private:
  TLegacySession& Session;
};

}  // namespace vev
