// The session component: a named group of database components in which datasets find their database.
//
// Every session is in the engine-wide session list (session_list.h); the
// first, made at engine start, is the default session "Default". A database
// component is in the session its SessionName names, else in the session
// that owns it, else in the default session.
//
// Thread safety: every operation runs under the session lock
// (Sessions().Lock()).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/lock_order.h"
#include "engine/components/component.h"
#include "engine/components/component_events.h"

namespace vev {

class TVEVDatabase;
class TVEVSessionList;

class TVEVSession : public TComponent {
 public:
  // Adds the session to List (the engine-wide list unless one is given).
  TVEVSession();
  explicit TVEVSession(TVEVSessionList& List);
  // Frees its temporary database components, disconnects the others and
  // leaves the list; never throws.
  ~TVEVSession() override;

  // Activation calls OnStartup, then raises "Session name missing" without
  // a SessionName; the default session is activated first. Deactivation
  // frees the temporary database components and disconnects the others.
  bool Active() const { return ActiveValue; }
  void SetActive(bool Value);
  bool AutoSessionName() const { return AutoSessionNameValue; }
  // The name becomes "<component name>_<n>" with the lowest free n (from
  // 1), renewed on a rename; the database components of the same owner move
  // to it. Refused with a second session of the owner, and while active.
  void SetAutoSessionName(bool Value);
  bool KeepConnections() const { return KeepConnectionsValue; }
  void SetKeepConnections(bool Value) { KeepConnectionsValue = Value; }
  const std::string& SessionName() const { return SessionNameValue; }
  // Refused while active, while AutoSessionName is set, and for a name
  // another session has.
  void SetSessionName(const std::string& Value);
  TNotifyEvent OnStartup;

  bool IsDefault() const { return Default; }
  void SetName(const std::string& NewName) override;
  void Loaded() override;

  // The database components in the session, in the order they joined.
  const std::vector<TVEVDatabase*>& Databases() const { return DatabaseList; }
  // The component of DatabaseName (ignoring case): one of Owner that shares
  // handles first, else the first of the name; nullptr when none.
  TVEVDatabase* FindDatabase(const std::string& DatabaseName, const TComponent* Owner = nullptr) const;
  // For a dataset of Owner: the component of DatabaseName, connected, with
  // its OpenCount raised. Without one the session makes a temporary, silent
  // component of that name, kept by the session.
  TVEVDatabase& OpenDatabase(const std::string& DatabaseName, TComponent* Owner);
  // Lowers OpenCount (not below 0); at 0 a component without KeepConnection
  // is freed when temporary, else disconnected.
  void ReleaseDatabase(TVEVDatabase& Database);
  // Frees a temporary component the session keeps.
  void FreeTemporaryDatabase(TVEVDatabase& Database);

  // Membership (TVEVDatabase::JoinSession).
  void AddDatabase(TVEVDatabase* Database);
  void RemoveDatabase(TVEVDatabase* Database);
  TVEVSessionList& List() const { return ListRef; }

 protected:
  void Notification(TComponent* Component, TOperation Operation) override;

 private:
  friend class TVEVSessionList;

  void Activate();
  void Deactivate() noexcept;
  // Takes a free automatic-name number and renames the session after it.
  void RenewAutoName();
  void ReleaseAutoNumber();
  void MoveOwnersDatabases();
  [[noreturn]] void Fail(const std::string& Message) const;
  // The session lock, while the list exists.
  std::optional<TVEVOrderedLock<std::recursive_mutex>> LockList() const;

  TVEVSessionList& ListRef;
  bool ActiveValue = false;
  bool StoredActive = false;
  bool AutoSessionNameValue = false;
  bool KeepConnectionsValue = true;
  std::string SessionNameValue;
  bool Default = false;
  int32_t AutoNumber = -1;
  std::vector<TVEVDatabase*> DatabaseList;
};

}  // namespace vev
