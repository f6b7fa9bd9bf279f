// Creating the legacy alias and switching alias and destination database to an administration.
#include "app/administration_switch.h"

#include <string>
#include <vector>

#include "app/administration.h"
#include "app/transfer_globals.h"

namespace vev {

void EnsureLegacyAlias(TLegacySession& Session) {
  Session.SetConfigMode(TConfigMode::cmPersistent);
  if (!Session.IsAlias(LegacyAliasName)) {
    Session.AddStandardAlias(LegacyAliasName, AdministrationByIndex(0).SourceFolder, "DBASE");
    Session.SaveConfigFile();
  }
}

void SwitchAdministration(TDataModule1& DataModule1, size_t Index) {
  DataModule1.Database1->SetConnected(false);
  SourceFolder = AdministrationByIndex(Index).SourceFolder;
  DestFolder = AdministrationByIndex(Index).DestFolder;
  const std::vector<std::string> PathLine{"PATH=" + SourceFolder};
  // Closing the session drops the loaded aliases; the change reloads the
  // store, rewrites PATH, and saves it before the session opens again.
  TLegacySession& Session = DataModule1.LegacySession();
  Session.Close();
  Session.ModifyAlias(LegacyAliasName, PathLine);
  Session.SaveConfigFile();
  Session.Open();
  // A missing file fails here: the switch stops with Database1 disconnected,
  // before the check, so the window still shows the previous administration.
  DataModule1.Database1->SetDatabaseFileName(DataModule1.HostPath(DestinationDatabaseFileName(DestFolder)));
  DataModule1.Database1->SetConnected(true);
}

}  // namespace vev
