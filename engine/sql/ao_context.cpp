/*
 * Hands out the session a table reference reads through. The engine's "MEMORY" and "TEMP"
 * databases are opened on first request and kept for the context's lifetime; the query's own
 * database is only borrowed.
 */
#include "engine/sql/ao_context.h"

#include "engine/base/vev_exception.h"
#include "engine/sql/ao_errors.h"

namespace vev {

std::unique_ptr<TVEVLocalSession> TVEVAOContext::OpenEngineDatabase(const char* Name) {
  auto Session = std::make_unique<TVEVLocalSession>();
  Session->DatabaseName = Name;
  Session->DatabaseFileName = Name;
  Session->SetOpen(true);
  return Session;
}

TVEVLocalSession& TVEVAOContext::SessionFor(bool InMemory, const std::string& TableName) {
  if (InMemory) {
    if (!Memory) Memory = OpenEngineDatabase("MEMORY");
    return *Memory;
  }
  // InMemory is always reported as 0 here, since only on-disk references reach this point.
  if (!Database)
    throw EVEVException(AOError::CannotOpenTable, "Cannot open table %s, InMemory = %d", {TableName, 0});
  return *Database;
}

TVEVLocalSession& TVEVAOContext::TemporarySession() {
  if (!Temporary) Temporary = OpenEngineDatabase("TEMP");
  return *Temporary;
}

}  // namespace vev
