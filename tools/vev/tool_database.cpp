/*
 * Sets a database component's name, file, password and read-only flag, turns silent mode on, and
 * connects last so the connection uses all of them.
 */
#include "tools/vev/tool_database.h"

#include "engine/components/vev_database.h"

namespace vevtool {

void ConnectToolDatabase(vev::TVEVDatabase& Database, const std::string& Name, const std::string& File,
                         const std::string& Password, bool ReadOnly) {
  Database.SetDatabaseName(Name);
  Database.SetDatabaseFileName(File);
  Database.SetPassword(Password);
  Database.SetReadOnly(ReadOnly);
  Database.SetSilentMode(true);
  Database.SetConnected(true);
}

}  // namespace vevtool
