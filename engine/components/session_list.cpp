// The engine-wide list of session components, the session lock, and how datasets find their database component.
#include "engine/components/session_list.h"

#include <algorithm>
#include <atomic>

#include "engine/base/lock_order.h"
#include "engine/base/vev_exception.h"
#include "engine/components/vev_database.h"
#include "engine/components/vev_session.h"
#include "engine/memory/memory_database_data.h"
#include "engine/meta/meta_defs.h"

namespace vev {

namespace {

using TLock = TVEVOrderedLock<std::recursive_mutex>;

// The name given to the session the list creates for itself.
constexpr const char* DefaultSessionName = "Default";

// Set when the engine-wide list has been freed (engine end): components
// freed after it no longer reach it.
std::atomic<bool> EngineEnded{false};

}  // namespace

TVEVSessionList::TVEVSessionList() {
  // The engine's MEMORY and TEMP databases come first, so that they (and the
  // list of database data objects) outlive every session.
  StartProcessDatabases();
  DefaultSessionPtr = std::make_unique<TVEVSession>(*this);
  DefaultSessionPtr->SetSessionName(DefaultSessionName);
}

TVEVSessionList::~TVEVSessionList() {
  // The default session is freed while the list can still be reached; only then is the flag set
  // that makes Sessions() refuse.
  DefaultSessionPtr.reset();
  EngineEnded = true;
}

TVEVSession* TVEVSessionList::FindSession(const std::string& Name) const {
  if (Name.empty()) return DefaultSessionPtr.get();
  auto Found = std::find_if(SessionItems.begin(), SessionItems.end(),
                            [&](TVEVSession* Session) { return SameDefName(Session->SessionName(), Name); });
  return Found == SessionItems.end() ? nullptr : *Found;
}

TVEVSession& TVEVSessionList::SessionByName(const std::string& Name) const {
  TVEVSession* Found = FindSession(Name);
  if (!Found) throw EVEVException(20002, "Invalid session name '%s'", {Name});
  return *Found;
}

std::vector<TVEVSession*> TVEVSessionList::List() const { return SessionItems; }

TVEVDatabase& TVEVSessionList::OpenDatabaseFor(const std::string& SessionName, const std::string& DatabaseName,
                                               TComponent* Owner) {
  // Each operation that uses or changes the list takes the session lock at the Session level of
  // the engine's lock order. The mutex is recursive, so calls made inside while holding it can
  // take it again.
  TLock Guard(SessionLock, TVEVLockLevel::Session);
  return SessionByName(SessionName).OpenDatabase(DatabaseName, Owner);
}

void TVEVSessionList::ReleaseDatabase(TVEVDatabase& Database) {
  TLock Guard(SessionLock, TVEVLockLevel::Session);
  if (TVEVSession* Session = Database.Session()) {
    Session->ReleaseDatabase(Database);
  } else {
    // A database with no session only has its open count lowered, and never below 0.
    Database.SetOpenCount(std::max(0, Database.OpenCount() - 1));
  }
}

void TVEVSessionList::Add(TVEVSession* Session) {
  TLock Guard(SessionLock, TVEVLockLevel::Session);
  // The first session added to the list is marked as the default.
  if (SessionItems.empty()) Session->Default = true;
  SessionItems.push_back(Session);
}

void TVEVSessionList::Remove(TVEVSession* Session) {
  TLock Guard(SessionLock, TVEVLockLevel::Session);
  std::erase(SessionItems, Session);
}

int32_t TVEVSessionList::TakeAutoNumber() {
  TLock Guard(SessionLock, TVEVLockLevel::Session);
  // Each number is a slot of AutoNumbers. The first false slot is reused, or else a new slot is
  // appended: with 0 to 2 taken and 1 released, the next call returns 1, and the one after returns
  // 3.
  auto Free = std::find(AutoNumbers.begin(), AutoNumbers.end(), false);
  if (Free == AutoNumbers.end()) Free = AutoNumbers.insert(AutoNumbers.end(), false);
  *Free = true;
  return static_cast<int32_t>(Free - AutoNumbers.begin());
}

void TVEVSessionList::ReleaseAutoNumber(int32_t Number) {
  TLock Guard(SessionLock, TVEVLockLevel::Session);
  // A number outside the slots is ignored, so it changes nothing.
  if (Number >= 0 && Number < static_cast<int32_t>(AutoNumbers.size())) AutoNumbers[static_cast<size_t>(Number)] = false;
}

bool SessionsRunning() { return !EngineEnded; }

TVEVSessionList& Sessions() {
  // The flag is tested before the function-local static is reached, so once the engine has ended
  // the list is never made again. Before that, the first call builds it exactly once, even across
  // threads.
  if (EngineEnded) throw EVEVException(20007, "Database Engine is not initialized");
  static TVEVSessionList List;
  return List;
}

}  // namespace vev
