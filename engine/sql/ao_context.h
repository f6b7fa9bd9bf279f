// The sessions an operator tree reads and writes through: the query's database, the in-memory database and the temporary database.
#pragma once

#include <memory>

#include "engine/session/local_session.h"

namespace vev {

class TVEVAOContext {
 public:
  // Database: the session of the query's database; may be null for trees
  // that read only in-memory tables.
  explicit TVEVAOContext(TVEVLocalSession* Database) : Database(Database) {}
  TVEVAOContext(const TVEVAOContext&) = delete;
  TVEVAOContext& operator=(const TVEVAOContext&) = delete;

  // The session of a table reference: the query's database or "MEMORY".
  // Throws 10304 when the query has no database.
  TVEVLocalSession& SessionFor(bool InMemory, const std::string& TableName);
  // The "TEMP" database, where operators keep what they materialise.
  TVEVLocalSession& TemporarySession();

 private:
  static std::unique_ptr<TVEVLocalSession> OpenEngineDatabase(const char* Name);

  TVEVLocalSession* const Database;
  std::unique_ptr<TVEVLocalSession> Memory;
  std::unique_ptr<TVEVLocalSession> Temporary;
};

}  // namespace vev
