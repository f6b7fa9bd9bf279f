// The engine-wide list of session components, the session lock, and how datasets find their database component.
//
// The list is made at engine start (the first call of Sessions()), after the
// engine's MEMORY and TEMP databases, and makes the default session
// "Default"; it is freed at engine end, before them.
//
// The session lock is the first lock of the engine's order: session lock ->
// database data list -> database data -> table data. Every session, session
// list and database list operation holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vev {

class TComponent;
class TVEVDatabase;
class TVEVSession;

class TVEVSessionList {
 public:
  TVEVSessionList();
  // Frees the default session; never throws.
  ~TVEVSessionList();
  TVEVSessionList(const TVEVSessionList&) = delete;
  TVEVSessionList& operator=(const TVEVSessionList&) = delete;

  std::recursive_mutex& Lock() { return SessionLock; }

  TVEVSession& DefaultSession() const { return *DefaultSessionPtr; }
  // The session of Name, ignoring case; the default session for an empty
  // Name; nullptr when there is none.
  TVEVSession* FindSession(const std::string& Name) const;
  // As FindSession; EVEVException 20002 "Invalid session name '%s'" when none.
  TVEVSession& SessionByName(const std::string& Name) const;
  std::vector<TVEVSession*> List() const;

  // For a dataset: the database component DatabaseName in the session
  // SessionName (empty: the default session), connected, with its
  // OpenCount raised (TVEVSession::OpenDatabase). 20002 for an unknown session.
  TVEVDatabase& OpenDatabaseFor(const std::string& SessionName, const std::string& DatabaseName, TComponent* Owner);
  // The dataset no longer uses Database (TVEVSession::ReleaseDatabase).
  void ReleaseDatabase(TVEVDatabase& Database);

  // Membership (TVEVSession).
  void Add(TVEVSession* Session);
  void Remove(TVEVSession* Session);
  // The lowest free automatic-name number, now taken; and its release.
  int32_t TakeAutoNumber();
  void ReleaseAutoNumber(int32_t Number);

 private:
  std::recursive_mutex SessionLock;
  std::vector<TVEVSession*> SessionItems;
  std::vector<bool> AutoNumbers;
  std::unique_ptr<TVEVSession> DefaultSessionPtr;
};

// The engine-wide list, made on first use. Raises EVEVException 20007
// "Database Engine is not initialized" once the engine has ended.
TVEVSessionList& Sessions();
// Whether the engine-wide list exists (false after the engine ended).
bool SessionsRunning();

}  // namespace vev
