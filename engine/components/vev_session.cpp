// The session component: a named group of database components in which datasets find their database.
#include "engine/components/vev_session.h"

#include <algorithm>
#include <optional>

#include "engine/base/format.h"
#include "engine/base/lock_order.h"
#include "engine/components/database_error.h"
#include "engine/components/session_list.h"
#include "engine/components/vev_database.h"
#include "engine/meta/meta_defs.h"

namespace vev {

// Delegates to the other constructor with the engine-wide list from Sessions().
TVEVSession::TVEVSession() : TVEVSession(Sessions()) {}

// Joining happens at construction, so a session is in its list for its whole life.
TVEVSession::TVEVSession(TVEVSessionList& List) : ListRef(List) { ListRef.Add(this); }

// ListAlive is read before anything else because LockList and the list calls below are valid only
// while the list exists; when it is gone, the lock is skipped and the list is left untouched.
TVEVSession::~TVEVSession() {
  // A session freed after the engine ended has no list to leave.
  const bool ListAlive = Default || SessionsRunning();
  auto Guard = LockList();
  Deactivate();
  // The temporary components it keeps refer back to it.
  DestroyComponents();
  // The others stay with their owners, in no session until they join one.
  while (!DatabaseList.empty()) DatabaseList.back()->JoinSession(nullptr);
  if (!ListAlive) return;
  ReleaseAutoNumber();
  ListRef.Remove(this);
}

// The guard stays empty when neither condition holds, so callers work unlocked instead of touching
// a freed list. The mutex is recursive, so nested locked calls on the same thread (SetActive,
// Activate, then the default session's SetActive) do not deadlock.
std::optional<TVEVOrderedLock<std::recursive_mutex>> TVEVSession::LockList() const {
  std::optional<TVEVOrderedLock<std::recursive_mutex>> Guard;
  // The default session goes with the list; any other may outlive it.
  if (Default || SessionsRunning()) Guard.emplace(ListRef.Lock(), TVEVLockLevel::Session);
  return Guard;
}

void TVEVSession::Fail(const std::string& Message) const { DatabaseError(Message, this); }

void TVEVSession::SetActive(bool Value) {
  // While the component is streamed in, the value is only stored; Loaded applies it once the whole
  // form is read.
  if (IsLoading()) {
    StoredActive = Value;
    return;
  }
  if (Value == ActiveValue) return;
  auto Guard = LockList();
  if (Value)
    Activate();
  else
    Deactivate();
}

void TVEVSession::Activate() {
  // OnStartup runs before the name check, so a handler can still set SessionName. ActiveValue is
  // set last, so any failure here leaves the session inactive.
  if (OnStartup) OnStartup(this);
  if (SessionNameValue.empty()) Fail("Session name missing");
  if (!Default) ListRef.DefaultSession().SetActive(true);
  ActiveValue = true;
}

void TVEVSession::Deactivate() noexcept {
  if (!ActiveValue) return;
  // The loop walks a copy because freeing or disconnecting a component can take it out of
  // DatabaseList.
  for (TVEVDatabase* Database : std::vector<TVEVDatabase*>(DatabaseList)) {
    // Only temporary components that this session owns are freed; every other component only
    // disconnects.
    if (Database->IsTemporaryDatabase() && Database->Owner() == this)
      FreeTemporaryDatabase(*Database);
    else
      Database->SetConnected(false);
  }
  ActiveValue = false;
}

void TVEVSession::SetSessionName(const std::string& Value) {
  auto Guard = LockList();
  if (Value == SessionNameValue) return;
  if (ActiveValue) Fail("Cannot perform this operation on an active session");
  if (AutoSessionNameValue) Fail("Cannot modify SessionName while AutoSessionName is enabled");
  // An empty name skips the lookup, and finding the session itself is not a duplicate.
  TVEVSession* Other = Value.empty() ? nullptr : ListRef.FindSession(Value);
  if (Other && Other != this) Fail(FormatText("Duplicate session name '%s'", {Value}));
  SessionNameValue = Value;
}

void TVEVSession::SetAutoSessionName(bool Value) {
  auto Guard = LockList();
  if (Value == AutoSessionNameValue) return;
  if (ActiveValue) Fail("Cannot perform this operation on an active session");
  if (Value && Owner()) {
    for (TComponent* Sibling : Owner()->Components())
      if (Sibling != this && dynamic_cast<TVEVSession*>(Sibling))
        Fail("Cannot enable AutoSessionName property with more than one session on a form or data-module");
  }
  AutoSessionNameValue = Value;
  if (Value) {
    // Enabling takes a number and renames at once; disabling gives the number back but keeps the
    // current name.
    RenewAutoName();
  } else {
    ReleaseAutoNumber();
  }
}

void TVEVSession::SetName(const std::string& NewName) {
  // The base rename runs first, so RenewAutoName builds the new name from the new Name(). The
  // number itself is kept.
  TComponent::SetName(NewName);
  if (AutoSessionNameValue) {
    auto Guard = LockList();
    RenewAutoName();
  }
}

void TVEVSession::RenewAutoName() {
  // A number is taken only once and kept across renames. The suffix is AutoNumber + 1, so number 0
  // on a session named S gives "S_1".
  if (AutoNumber < 0) AutoNumber = ListRef.TakeAutoNumber();
  SessionNameValue = FormatText("%s_%d", {Name(), AutoNumber + 1});
  MoveOwnersDatabases();
}

void TVEVSession::ReleaseAutoNumber() {
  if (AutoNumber < 0) return;
  ListRef.ReleaseAutoNumber(AutoNumber);
  AutoNumber = -1;
}

void TVEVSession::MoveOwnersDatabases() {
  if (!Owner()) return;
  for (TComponent* Sibling : Owner()->Components()) {
    auto* Database = dynamic_cast<TVEVDatabase*>(Sibling);
    // Connected components keep their session; only disconnected ones follow the new name.
    if (Database && !Database->Connected()) Database->SetSessionName(SessionNameValue);
  }
}

void TVEVSession::Loaded() {
  TComponent::Loaded();
  auto Guard = LockList();
  if (Owner()) {
    for (TComponent* Sibling : Owner()->Components()) {
      auto* Other = dynamic_cast<TVEVSession*>(Sibling);
      if (Other && Other != this && Other->AutoSessionName())
        Fail(FormatText("Cannot add a session to the form or data-module while session '%s' has AutoSessionName enabled",
                    {Other->SessionName()}));
    }
  }
  // The stored Active is applied only after the sibling check has passed.
  if (StoredActive) SetActive(true);
}

TVEVDatabase* TVEVSession::FindDatabase(const std::string& DatabaseName, const TComponent* Owner) const {
  TVEVDatabase* First = nullptr;
  for (TVEVDatabase* Database : DatabaseList) {
    if (!SameDefName(Database->DatabaseName(), DatabaseName)) continue;
    // A component of the dataset's owner that shares handles wins at once. Otherwise the first
    // match in join order is returned, even if it comes before such a component.
    if (Owner && Database->Owner() == Owner && Database->HandleShared()) return Database;
    if (!First) First = Database;
  }
  return First;
}

TVEVDatabase& TVEVSession::OpenDatabase(const std::string& DatabaseName, TComponent* DataSetOwner) {
  auto Guard = LockList();
  TVEVDatabase* Database = FindDatabase(DatabaseName, DataSetOwner);
  bool Made = false;
  if (!Database) {
    auto Temporary = std::make_unique<TVEVDatabase>();
    Temporary->SetDatabaseName(DatabaseName);
    // A temporary component takes the session's KeepConnections, which decides in ReleaseDatabase
    // whether it is dropped at count 0.
    Temporary->SetKeepConnection(KeepConnectionsValue);
    Temporary->SetTemporaryDatabase(true);
    Temporary->SetSilentMode(true);
    Database = &Own(std::move(Temporary));
    Made = true;
  }
  try {
    Database->SetConnected(true);
  } catch (...) {
    // A component made only for this open does not stay behind.
    if (Made) FreeTemporaryDatabase(*Database);
    throw;
  }
  // The count rises only after a successful connect, so a failed open leaves OpenCount unchanged.
  Database->SetOpenCount(Database->OpenCount() + 1);
  return *Database;
}

void TVEVSession::ReleaseDatabase(TVEVDatabase& Database) {
  auto Guard = LockList();
  // Clamping at 0 makes an extra release harmless.
  Database.SetOpenCount(std::max(0, Database.OpenCount() - 1));
  // While the component disconnects it closes its datasets, which release
  // it in turn: that only counts down.
  if (Database.OpenCount() > 0 || Database.KeepConnection() || Database.IsDisconnecting()) return;
  if (Database.IsTemporaryDatabase() && Database.Owner() == this)
    FreeTemporaryDatabase(Database);
  else
    Database.SetConnected(false);
}

void TVEVSession::FreeTemporaryDatabase(TVEVDatabase& Database) { FreeComponent(&Database); }

void TVEVSession::AddDatabase(TVEVDatabase* Database) {
  auto Guard = LockList();
  // Adding a component that is already present is ignored, so the join order is kept.
  if (std::find(DatabaseList.begin(), DatabaseList.end(), Database) == DatabaseList.end())
    DatabaseList.push_back(Database);
}

void TVEVSession::RemoveDatabase(TVEVDatabase* Database) {
  auto Guard = LockList();
  std::erase(DatabaseList, Database);
}

void TVEVSession::Notification(TComponent* Component, TOperation Operation) {
  TComponent::Notification(Component, Operation);
  // A database component the session takes into its keeping is in the session.
  auto* Database = dynamic_cast<TVEVDatabase*>(Component);
  // Only a disconnected component that is not already in this session joins; a connected one keeps
  // its session.
  if (Database && Operation == TOperation::opInsert && Database->Session() != this && !Database->Connected())
    Database->JoinSession(this);
}

}  // namespace vev
