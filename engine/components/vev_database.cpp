// The database component: properties, connecting and disconnecting, the dataset list, table names and transactions.
#include "engine/components/vev_database.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/base/format.h"
#include "engine/base/lock_order.h"
#include "engine/base/vev_exception.h"
#include "engine/components/database_error.h"
#include "engine/components/session_list.h"
#include "engine/components/user_interaction.h"
#include "engine/components/vev_session.h"
#include "engine/disk/database_header.h"
#include "engine/disk/disk_database_data.h"
#include "engine/meta/meta_defs.h"

namespace vev {

namespace {

using TLock = TVEVOrderedLock<std::recursive_mutex>;

// Native error the engine raises when the password does not open the file; OpenEngineSession
// retries only on this code, and only when AskPassword agrees.
constexpr int32_t IncorrectPasswordCode = 30445;
// Code of the exception RepairFile raises when the repair copy itself throws.
constexpr int32_t CannotConvertCode = 20238;

// The engine's own databases, which have no file.
bool IsProcessDatabaseName(const std::string& Name) { return SameDefName(Name, "MEMORY") || SameDefName(Name, "TEMP"); }

// Gives the absolute, normalised name for error messages. When absolute fails, Error is set and
// the name comes back unchanged; e.g. "data/../x.vev" with current directory "/work" gives
// "/work/x.vev".
std::string FullFileName(const std::string& FileName) {
  std::error_code Error;
  std::filesystem::path Full = std::filesystem::absolute(FileName, Error);
  return Error ? FileName : Full.lexically_normal().string();
}

// Holds the session lock while the engine runs; nothing after its end.
class TSessionLock {
 public:
  // The lock is taken only while the session list runs. Otherwise Guard stays empty and the object
  // does nothing, so its users never reach Sessions() when SessionsRunning() is false.
  TSessionLock() {
    if (SessionsRunning()) Guard.emplace(Sessions().Lock(), TVEVLockLevel::Session);
  }

 private:
  // The optional lets the lock be taken conditionally; if it was taken, it is released when the
  // TSessionLock goes out of scope.
  std::optional<TLock> Guard;
};

}  // namespace

// Outside a running session list the component starts in no session until SetSessionName, Loaded
// or Connect joins one.
TVEVDatabase::TVEVDatabase() {
  if (SessionsRunning()) JoinSession(&Sessions().DefaultSession());
}

// Disconnect runs before the component leaves its session, while the session still lists it; it
// closes every dataset registered here.
TVEVDatabase::~TVEVDatabase() {
  TSessionLock Guard;
  Disconnect();
  JoinSession(nullptr);
}

// Fail is noreturn, so callers use it as a guard: the code after it runs only when the check
// passed.
void TVEVDatabase::Fail(const std::string& Message) const { DatabaseError(Message, this); }

// CurrentFormatVersion with two decimals and a trailing blank.
std::string TVEVDatabase::CurrentVersion() const { return FormatText("%.2f ", {CurrentFormatVersion}); }

// Properties.

void TVEVDatabase::SetConnected(bool Value) {
  // While loading, only the wish is stored; Loaded later calls SetConnected(true) when it is set.
  if (IsLoading()) {
    StoredConnected = Value;
    return;
  }
  // Connecting a connected component, or disconnecting a disconnected one, does nothing.
  if (Value == Connected()) return;
  if (!Value) {
    TSessionLock Guard;
    Disconnect();
    return;
  }
  // At run time, connect errors propagate to the caller.
  if (!IsDesigning()) {
    Connect();
    return;
  }
  // A component being designed shows what went wrong and stays disconnected.
  try {
    Connect();
  } catch (const std::exception& Error) {
    // The error is swallowed. EngineSessionPtr is set only at the end of Connect, so a failed
    // connect leaves Connected() false.
    UserInteraction().ShowError(Error.what());
  }
}

void TVEVDatabase::SetDatabaseFileName(const std::string& Value) {
  // The comparison is exact, so a change only in letter case counts as a new name and disconnects.
  if (Value == FileNameValue) return;
  if (!IsLoading()) SetConnected(false);
  FileNameValue = Value;
}

void TVEVDatabase::SetDatabaseName(const std::string& Value) {
  // Fail throws, so the name is assigned only while loading or disconnected.
  if (!IsLoading() && Connected()) Fail("Cannot perform this operation on an open database");
  DatabaseNameValue = Value;
}

void TVEVDatabase::SetKeepConnection(bool Value) {
  KeepConnectionValue = Value;
  // Disconnects only when no dataset open through the session is left (OpenCount 0) and the
  // component is not loading.
  if (!Value && Connected() && OpenCountValue == 0 && !IsLoading()) SetConnected(false);
}

std::string TVEVDatabase::SessionName() const {
  // A stored name wins. Without one, the name of the current session is returned; with no session,
  // the empty stored name is.
  if (!SessionNameValue.empty() || !SessionPtr) return SessionNameValue;
  return SessionPtr->SessionName();
}

void TVEVDatabase::SetSessionName(const std::string& Value) {
  if (IsLoading()) {
    SessionNameValue = Value;
    return;
  }
  if (Connected()) Fail("Cannot perform this operation on an open database");
  SessionNameValue = Value;
  TSessionLock Guard;
  // The stored name is kept even without running sessions; Connect resolves it through
  // SessionForConnect.
  if (!SessionsRunning()) return;
  // A session that does not exist (yet) leaves the component in none: no
  // dataset finds it in its former session.
  TVEVSession* Target = Value.empty() ? dynamic_cast<TVEVSession*>(Owner()) : Sessions().FindSession(Value);
  // An empty name picks the owning session when the owner is a session, else the default session.
  // E.g. "Reports" with no such session gives nullptr, and JoinSession then leaves the current
  // session.
  if (Value.empty() && !Target) Target = &Sessions().DefaultSession();
  JoinSession(Target);
}

// A shared engine session reports a transaction begun by any component that shares it.
bool TVEVDatabase::InTransaction() const { return EngineSessionPtr && EngineSessionPtr->InTransaction; }

// Session membership.

void TVEVDatabase::JoinSession(TVEVSession* Target) {
  // Acting only on an actual change keeps the session from listing this component twice.
  if (Target == SessionPtr) return;
  if (SessionPtr) {
    SessionPtr->RemoveDatabase(this);
    // Each join pairs with FreeNotification, so Notification below can clear SessionPtr if the
    // session is freed first.
    RemoveFreeNotification(SessionPtr);
  }
  SessionPtr = Target;
  if (SessionPtr) {
    SessionPtr->AddDatabase(this);
    FreeNotification(SessionPtr);
  }
}

void TVEVDatabase::Notification(TComponent* Component, TOperation Operation) {
  TComponent::Notification(Component, Operation);
  // Only the pointer is cleared; RemoveDatabase is not called on a session that is going away.
  if (Operation == TOperation::opRemove && Component == SessionPtr) SessionPtr = nullptr;
}

// Order of choice: stored session name (SessionByName), owning session, current session, default
// session.
TVEVSession& TVEVDatabase::SessionForConnect() {
  TVEVSessionList& List = Sessions();
  if (!SessionNameValue.empty()) return List.SessionByName(SessionNameValue);
  if (auto* OwningSession = dynamic_cast<TVEVSession*>(Owner())) return *OwningSession;
  if (SessionPtr) return *SessionPtr;
  return List.DefaultSession();
}

void TVEVDatabase::CheckDuplicateName(TVEVSession& InSession) {
  // Iterates a copy, so freeing another component during the loop cannot disturb the iteration.
  for (TVEVDatabase* Other : std::vector<TVEVDatabase*>(InSession.Databases())) {
    if (Other == this || !Other->Connected() || !SameDefName(Other->DatabaseName(), DatabaseNameValue)) continue;
    // Two components with the same name that both share handles may coexist; TakeSharedHandle then
    // lends one's engine session to the other.
    if (Other->HandleShared() && HandleSharedValue) continue;
    // A component the session made for datasets that no longer use it
    // gives way to this one.
    if (Other->IsTemporaryDatabase() && Other->OpenCount() == 0 && Other->Owner() == &InSession) {
      InSession.FreeTemporaryDatabase(*Other);
      continue;
    }
    // Any other connected component of this name in the session blocks the connect.
    Fail(FormatText("Duplicate database name '%s'", {DatabaseNameValue}));
  }
}

bool TVEVDatabase::TakeSharedHandle(TVEVSession& InSession) {
  if (!HandleSharedValue) return false;
  for (TVEVDatabase* Other : InSession.Databases()) {
    if (Other == this || !Other->Connected() || !Other->HandleShared()) continue;
    if (!SameDefName(Other->DatabaseName(), DatabaseNameValue)) continue;
    // A shared_ptr copy: the engine session stays open until the last component holding it
    // disconnects.
    EngineSessionPtr = Other->EngineSessionPtr;
    SharedHandle = true;
    TakeFileSettings(*EngineSessionPtr);
    return true;
  }
  return false;
}

// Connect.

void TVEVDatabase::Connect() {
  // The whole connect runs under the session lock, so the duplicate check and the handle lookup
  // see a stable list of components.
  TLock Guard(Sessions().Lock(), TVEVLockLevel::Session);
  // Temporary components may have an empty name; OpenEngineSession then raises "Database open
  // error".
  if (DatabaseNameValue.empty() && !Temporary) Fail("Database name missing");
  TVEVSession& InSession = SessionForConnect();
  JoinSession(&InSession);
  CheckDuplicateName(InSession);
  InSession.SetActive(true);
  if (TakeSharedHandle(InSession)) return;
  if (!Temporary) CheckFileExists();
  std::unique_ptr<TVEVLocalSession> Engine = OpenEngineSession();
  // A repair is offered only when the file needs one, the component is neither silent nor being
  // designed, no repair is running, and AskRepair agrees.
  if (Engine->NeedRepair && !SilentModeValue && !RepairInProgress && !IsDesigning() && AskRepair(*Engine)) {
    // The file's settings are taken while its engine session is still open and carry into the
    // repair.
    TakeFileSettings(*Engine);
    // Freeing the engine session closes the file before the copy replaces it; EngineSessionPtr is
    // still null, so the component counts as disconnected for RepairByCopy.
    Engine.reset();
    RepairFile();
    Engine = OpenEngineSession();
  }
  TakeFileSettings(*Engine);
  // At design time ReadOnly keeps the value the designer set.
  if (!IsDesigning()) ReadOnlyValue = Engine->ReadOnly;
  EngineSessionPtr = std::move(Engine);
  SharedHandle = false;
}

void TVEVDatabase::CheckFileExists() const {
  // The engine's own databases have no file.
  if (FileNameValue.empty() ? IsProcessDatabaseName(DatabaseNameValue) : IsProcessDatabaseName(FileNameValue)) return;
  std::error_code Error;
  // Only an existing regular file passes; an empty name or an error in the lookup falls through to
  // Fail.
  if (!FileNameValue.empty() && std::filesystem::is_regular_file(FileNameValue, Error)) return;
  // E.g. an empty file name with DatabaseName "Sales" reports "Database file '' does not exist".
  Fail(FormatText("Database file '%s' does not exist", {FileNameValue.empty() ? "" : FullFileName(FileNameValue)}));
}

// Builds an unopened engine session from the component's properties; CreateNewDatabase uses it as
// well.
std::unique_ptr<TVEVLocalSession> TVEVDatabase::MakeEngineSession() const {
  auto Engine = std::make_unique<TVEVLocalSession>();
  Engine->DatabaseName = DatabaseNameValue;
  // A component without a file name opens the database its name names (a
  // session's temporary component for "MEMORY", say).
  Engine->DatabaseFileName = FileNameValue.empty() ? DatabaseNameValue : FileNameValue;
  Engine->Password.Password = PasswordValue;
  Engine->Password.CryptoAlgorithm = static_cast<uint8_t>(CipherIdValue);
  Engine->PageSize = PageSizeValue;
  Engine->ExtentSize = ExtentSizeValue;
  Engine->MaxConnections = MaxConnectionsValue;
  Engine->ReadOnly = ReadOnlyValue;
  Engine->Exclusive = ExclusiveValue;
  Engine->MultiUser = MultiUserValue;
  // Only multi-user engine sessions get a session name.
  if (MultiUserValue) Engine->MultiUserSessionName = SessionName();
  return Engine;
}

std::unique_ptr<TVEVLocalSession> TVEVDatabase::OpenEngineSession() {
  // Each attempt builds a fresh engine session, so a password entered through AskPassword reaches
  // MakeEngineSession. The loop ends by returning an open session or by rethrowing.
  for (;;) {
    std::unique_ptr<TVEVLocalSession> Engine = MakeEngineSession();
    // A temporary component made for an empty database name names nothing to open.
    if (Engine->DatabaseFileName.empty()) Fail("Database open error");
    try {
      Engine->SetOpen(true);
      return Engine;
    } catch (const EVEVException& Error) {
      // The engine session is freed on the way out; a new password makes a new one.
      if (Error.NativeError() != IncorrectPasswordCode || !AskPassword()) throw;
    }
  }
}

bool TVEVDatabase::AskPassword() {
  // An assigned OnPassword decides alone, even in silent mode; a handler that sets Continue
  // without changing Password retries the same password.
  if (OnPassword) {
    bool Continue = false;
    OnPassword(this, Continue);
    return Continue;
  }
  if (SilentModeValue) return false;
  std::string Entered;
  // A cancelled dialog returns false, and OpenEngineSession rethrows the password error.
  if (!UserInteraction().AskPassword(Entered)) return false;
  PasswordValue = Entered;
  return true;
}

bool TVEVDatabase::AskRepair(TVEVLocalSession& Engine) {
  // Without disk data the format counts as current, so the repair question is asked.
  double FormatVersion = CurrentFormatVersion;
  if (TVEVDiskDatabaseData* Disk = Engine.DiskData()) {
    TLock DataGuard(Disk->Lock, TVEVLockLevel::DatabaseData);
    FormatVersion = Disk->DiskPages().Header.FormatVersion;
  }
  // Files older than OldestConsistentFormatVersion get a conversion confirmation instead, and
  // OnNeedRepair is not called.
  if (FormatVersion < OldestConsistentFormatVersion) return UserInteraction().ConfirmConversion(OldFormatInformation);
  bool DoRepair = false;
  if (OnNeedRepair)
    OnNeedRepair(this, DoRepair);
  else
    DoRepair = UserInteraction().AskRepair(NeedRepairQuestion);
  return DoRepair;
}

void TVEVDatabase::RepairFile() {
  // The flag is cleared by the destructor even when the repair throws; while it is set, a nested
  // Connect offers no repair.
  struct TRepairFlag {
    explicit TRepairFlag(bool& F) : Flag(F) { Flag = true; }
    ~TRepairFlag() { Flag = false; }
    bool& Flag;
  } InRepair(RepairInProgress);
  // E.g. "sales.vev" is copied into "sales.vev.tmp".
  const std::string Target = FileNameValue + ".tmp";
  std::string Message;
  bool Replaced = false;
  try {
    // The copy replaces the old file only when RepairByCopy reports success.
    if (RepairByCopy(Target, Message, true)) {
      std::filesystem::rename(Target, FileNameValue);
      Replaced = true;
    }
  } catch (const std::exception& Error) {
    // The partial copy is removed; removal errors are ignored, so the conversion error reaches the
    // caller.
    std::error_code Ignored;
    std::filesystem::remove(Target, Ignored);
    throw EVEVException(CannotConvertCode,
                        "Cannot convert database to the new format. Please contact technical support and report "
                        "the following error: %s",
                        {Error.what()});
  }
  // A failed copy leaves the old file in place; the user sees the collected messages, or "Unknown
  // error" when there were none.
  if (!Replaced) {
    std::error_code Ignored;
    std::filesystem::remove(Target, Ignored);
    if (Message.empty()) Message = "Unknown error";
  }
  // After a successful copy too, the errors of skipped tables collected in Message are shown.
  if (!Message.empty()) UserInteraction().ShowWarning(Message);
}

// After connecting, the file's settings replace the creation settings.
void TVEVDatabase::TakeFileSettings(const TVEVLocalSession& Engine) {
  CipherIdValue = Engine.Password.CryptoAlgorithm;
  PageSizeValue = Engine.PageSize;
  ExtentSizeValue = Engine.ExtentSize;
  MaxConnectionsValue = Engine.MaxConnections;
}

// Disconnect.

void TVEVDatabase::Disconnect() noexcept {
  // A call made while the datasets are being closed returns at once.
  if (!EngineSessionPtr || Disconnecting) return;
  Disconnecting = true;
  // Datasets are closed before the engine session is released.
  CloseDataSets();
  // A shared engine session stays open for the components still using it.
  EngineSessionPtr.reset();
  SharedHandle = false;
  // Opens made through the session are forgotten with the connection.
  OpenCountValue = 0;
  Disconnecting = false;
}

void TVEVDatabase::CloseDataSets() noexcept {
  // Queries first, then the others from the last to the first. A dataset
  // usually leaves the list while it closes; one that does not is taken off.
  auto CloseOne = [this](TVEVDatabaseClient* DataSet) {
    // Removing first keeps both loops finite, even when a dataset throws while closing or stays in
    // the list.
    std::erase(DataSetList, DataSet);
    try {
      DataSet->CloseForDatabase();
    } catch (const std::exception& Error) {
      // The method is noexcept, so errors go to stderr and the next dataset is closed.
      std::fprintf(stderr, "vev: closing a dataset of %s failed: %s\n", DatabaseNameValue.c_str(), Error.what());
    }
  };
  for (;;) {
    auto Query = std::find_if(DataSetList.begin(), DataSetList.end(), [](auto* D) { return D->IsQuery(); });
    if (Query == DataSetList.end()) break;
    CloseOne(*Query);
  }
  while (!DataSetList.empty()) CloseOne(DataSetList.back());
}

// Datasets.

void TVEVDatabase::AddDataSet(TVEVDatabaseClient* DataSet) {
  TSessionLock Guard;
  // Adding a dataset that is already registered does nothing.
  if (std::find(DataSetList.begin(), DataSetList.end(), DataSet) == DataSetList.end()) DataSetList.push_back(DataSet);
}

void TVEVDatabase::RemoveDataSet(TVEVDatabaseClient* DataSet) {
  TSessionLock Guard;
  std::erase(DataSetList, DataSet);
}

void TVEVDatabase::Loaded() {
  TComponent::Loaded();
  // Connecting also joins the session, through Connect.
  if (StoredConnected) {
    SetConnected(true);
    return;
  }
  // Otherwise only the stored session name is resolved; an unknown name leaves the component in
  // its current session.
  TLock Guard(Sessions().Lock(), TVEVLockLevel::Session);
  if (!SessionNameValue.empty()) {
    if (TVEVSession* Named = Sessions().FindSession(SessionNameValue)) JoinSession(Named);
  }
}

// Database operations.

void TVEVDatabase::CreateNewDatabase() {
  if (Connected()) Fail("Cannot perform this operation on an open database");
  // The engine's own databases have no file to create.
  if (FileNameValue.empty() || IsProcessDatabaseName(FileNameValue)) Fail("Cannot create database");
  // The temporary engine session is used only for this call.
  MakeEngineSession()->CreateDatabase();
}

void TVEVDatabase::RemoveDatabaseFile() {
  if (Connected()) Fail("Cannot perform this operation on an open database");
  // std::filesystem::remove returns false for a missing file and throws on other errors.
  std::filesystem::remove(FileNameValue);
}

void TVEVDatabase::ListTables(std::vector<std::string>& Names) {
  Names.clear();
  // The earlier state is remembered, so a component connected only for this call is disconnected
  // again.
  const bool WasConnected = Connected();
  try {
    SetConnected(true);
    // At design time SetConnected swallows connect errors, hence the Connected() check.
    if (Connected()) EngineSessionPtr->GetTableNames(Names);
  } catch (const std::exception&) {
    Names.clear();
  }
  if (!WasConnected) SetConnected(false);
}

bool TVEVDatabase::TableExistsInDatabase(const std::string& TableName) {
  // The component stays connected afterwards.
  SetConnected(true);
  return ConnectedSession().TableExists(TableName);
}

TVEVLocalSession& TVEVDatabase::ConnectedSession() const {
  if (!EngineSessionPtr) Fail("Cannot perform this operation on a closed database");
  return *EngineSessionPtr;
}

void TVEVDatabase::BeginTransaction() {
  TVEVLocalSession& Engine = ConnectedSession();
  if (Engine.InTransaction) Fail("Database is already within a transaction");
  Engine.BeginTransaction();
}

void TVEVDatabase::CommitTransaction(bool Flush) { ConnectedSession().CommitTransaction(Flush); }

void TVEVDatabase::RollbackTransaction() { ConnectedSession().RollbackTransaction(); }

}  // namespace vev
