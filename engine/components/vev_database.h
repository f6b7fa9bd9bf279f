// The database component: the connection of an application, through an engine session, to one database file.
//
// States:
//
//   disconnected --SetConnected(true): Connect--> connected (own engine session)
//   disconnected --SetConnected(true), HandleShared--> connected through the
//                  engine session of another connected component of the same
//                  DatabaseName in the session that shares handles too
//   connected --SetConnected(false), freeing, KeepConnection false without
//                  opens: Disconnect--> disconnected
//
// A component belongs to one session (TVEVSession): the one SessionName names,
// else the session that owns it, else the default session. Datasets find it
// there by DatabaseName (TVEVSessionList::OpenDatabaseFor) and register with
// AddDataSet while they use it; disconnecting closes them.
//
// Connecting asks, unless SilentMode is set, the user interaction for a
// password the file refuses (after OnPassword, when assigned) and whether a
// file that was not closed cleanly is to be repaired (after OnNeedRepair).
// The repair copies every table into a new file that then replaces the old
// one (RepairByCopy).
//
// Errors of this component are EDatabaseError with "<Name>: " in front;
// engine errors pass through with their codes. While the component is being
// designed, connect errors go to the user interaction's error box instead.
//
// Thread safety: connecting, disconnecting and the dataset list run under the
// session lock (Sessions().Lock()); a component is otherwise used from one
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/component.h"
#include "engine/components/component_events.h"
#include "engine/components/database_client.h"
#include "engine/session/local_session.h"

namespace vev {

class TVEVSession;

// Asked for a new Password when the file refuses the current one; Continue
// (false on entry) true tries again.
using TVEVPasswordEvent = std::function<void(TComponent* Sender, bool& Continue)>;
// Asked whether to repair a file that was not closed cleanly; DoRepair is
// false on entry.
using TVEVOnNeedRepairEvent = std::function<void(TComponent* Sender, bool& DoRepair)>;

class TVEVDatabase : public TComponent {
 public:
  static constexpr int32_t DefaultMaxConnections = 500;
  static constexpr int32_t DefaultPageSize = 4096;
  static constexpr int32_t DefaultExtentSize = 8;

  // Joins the default session (the owning session when a session takes it
  // into its keeping).
  TVEVDatabase();
  // Disconnects and leaves the session; never throws.
  ~TVEVDatabase() override;

  // Published properties, in their declaration order.

  bool Connected() const { return EngineSessionPtr != nullptr; }
  // Connects or disconnects (while loading: only stored, Loaded acts on it).
  void SetConnected(bool Value);
  // The engine's file format version: two decimals and a blank ("6.09 ").
  std::string CurrentVersion() const;
  const std::string& DatabaseFileName() const { return FileNameValue; }
  // Another text, even in letter case only, disconnects first.
  void SetDatabaseFileName(const std::string& Value);
  const std::string& DatabaseName() const { return DatabaseNameValue; }
  // "Cannot perform this operation on an open database" while connected.
  void SetDatabaseName(const std::string& Value);
  bool Exclusive() const { return ExclusiveValue; }
  void SetExclusive(bool Value) { ExclusiveValue = Value; }
  const std::string& Password() const { return PasswordValue; }
  void SetPassword(const std::string& Value) { PasswordValue = Value; }
  // Set from the file after connecting.
  bool ReadOnly() const { return ReadOnlyValue; }
  void SetReadOnly(bool Value) { ReadOnlyValue = Value; }
  bool HandleShared() const { return HandleSharedValue; }
  void SetHandleShared(bool Value) { HandleSharedValue = Value; }
  bool KeepConnection() const { return KeepConnectionValue; }
  // False while connected without opens disconnects.
  void SetKeepConnection(bool Value);
  // Set from the file after connecting.
  int32_t MaxConnections() const { return MaxConnectionsValue; }
  void SetMaxConnections(int32_t Value) { MaxConnectionsValue = Value; }
  bool MultiUser() const { return MultiUserValue; }
  void SetMultiUser(bool Value) { MultiUserValue = Value; }
  // The stored name, else the name of the session the component is in.
  std::string SessionName() const;
  // "Cannot perform this operation on an open database" while connected;
  // joins the named session when it exists (else on the next connect, which
  // raises 20002 when it still does not).
  void SetSessionName(const std::string& Value);
  bool SilentMode() const { return SilentModeValue; }
  void SetSilentMode(bool Value) { SilentModeValue = Value; }
  bool DisableTempFiles() const { return DisableTempFilesValue; }
  void SetDisableTempFiles(bool Value) { DisableTempFilesValue = Value; }

  TVEVPasswordEvent OnPassword;
  TNotifyEvent BeforeRepair;
  TVEVProgressEvent OnRepairProgress;
  TNotifyEvent AfterRepair;
  TNotifyEvent BeforeCompact;
  TVEVProgressEvent OnCompactProgress;
  TNotifyEvent AfterCompact;
  TNotifyEvent BeforeChangePassword;
  TVEVProgressEvent OnChangePasswordProgress;
  TNotifyEvent AfterChangePassword;
  TNotifyEvent BeforeChangeDatabaseSettings;
  TVEVProgressEvent OnChangeDatabaseSettingsProgress;
  TNotifyEvent AfterChangeDatabaseSettings;
  TVEVOnNeedRepairEvent OnNeedRepair;

  // Creation settings of a new file; after a connect those of the file.
  int32_t PageSize() const { return PageSizeValue; }
  void SetPageSize(int32_t Value) { PageSizeValue = Value; }
  int32_t ExtentSize() const { return ExtentSizeValue; }
  void SetExtentSize(int32_t Value) { ExtentSizeValue = Value; }
  // The cipher of an encrypted file (a TVEVCryptoAlgorithm id); a file is
  // encrypted when it has a password.
  int32_t CipherId() const { return CipherIdValue; }
  void SetCipherId(int32_t Value) { CipherIdValue = Value; }

  // The engine session while connected, else nullptr. Owned by this
  // component, or shared with the component it was taken from.
  TVEVLocalSession* EngineSession() const { return EngineSessionPtr.get(); }
  // Connected through the engine session of another component.
  bool SharesHandle() const { return SharedHandle; }
  bool InTransaction() const;
  // The session the component is in, or nullptr.
  TVEVSession* Session() const { return SessionPtr; }
  // Opens made through the session for datasets (OpenDatabaseFor).
  int32_t OpenCount() const { return OpenCountValue; }
  // Made by a session for a dataset whose database name no component
  // carries: needs no file name, and is freed when no longer used.
  bool IsTemporaryDatabase() const { return Temporary; }
  void SetTemporaryDatabase(bool Value) { Temporary = Value; }

  // The datasets using the component. RemoveDataSet ignores one that is not
  // in the list.
  void AddDataSet(TVEVDatabaseClient* DataSet);
  void RemoveDataSet(TVEVDatabaseClient* DataSet);
  const std::vector<TVEVDatabaseClient*>& DataSets() const { return DataSetList; }

  // Creates DatabaseFileName with the creation settings and the password.
  // "Cannot perform this operation on an open database" while connected.
  void CreateNewDatabase();
  // Deletes DatabaseFileName; the same refusal while connected.
  void RemoveDatabaseFile();
  // The table names; connects for the call when needed and disconnects
  // again. Errors leave Names empty.
  void ListTables(std::vector<std::string>& Names);
  // Whether the database has the table (connects when needed).
  bool TableExistsInDatabase(const std::string& TableName);
  // Copies every table with its records into the new file TargetFileName.
  // With Repair, each table is first repaired from its record pages and a
  // table that cannot be copied is left out, its error added to Message.
  // True when every table was copied (with Repair: when the copy ran to the
  // end); the caller then puts the target in place of the old file.
  // "Cannot perform this operation on an open database" while connected;
  // 20303 without room for the copy. Defined in database_repair.cpp.
  bool RepairByCopy(const std::string& TargetFileName, std::string& Message, bool Repair);

  // Transactions of the engine session. "Cannot perform this operation on a
  // closed database" when disconnected; BeginTransaction "Database is
  // already within a transaction" inside one.
  void BeginTransaction();
  void CommitTransaction(bool Flush = false);
  void RollbackTransaction();

  void Loaded() override;

  // Session bookkeeping (TVEVSession, TVEVSessionList).
  void SetOpenCount(int32_t Value) { OpenCountValue = Value; }
  bool IsDisconnecting() const { return Disconnecting; }
  // Leaves the current session and joins Target (nullptr: none).
  void JoinSession(TVEVSession* Target);

 protected:
  void Notification(TComponent* Component, TOperation Operation) override;

 private:
  void Connect();
  void Disconnect() noexcept;
  void CloseDataSets() noexcept;
  // Connect steps.
  TVEVSession& SessionForConnect();
  void CheckDuplicateName(TVEVSession& InSession);
  bool TakeSharedHandle(TVEVSession& InSession);
  void CheckFileExists() const;
  std::unique_ptr<TVEVLocalSession> MakeEngineSession() const;
  std::unique_ptr<TVEVLocalSession> OpenEngineSession();
  bool AskPassword();
  bool AskRepair(TVEVLocalSession& Engine);
  // Repairs the file by copying it into DatabaseFileName + ".tmp" and puts
  // the copy in its place. 20238 when the repair fails with an error.
  void RepairFile();
  void TakeFileSettings(const TVEVLocalSession& Engine);
  // "Cannot perform this operation on a closed database" unless connected.
  TVEVLocalSession& ConnectedSession() const;
  // Raises Message prefixed with the component's name.
  [[noreturn]] void Fail(const std::string& Message) const;

  std::string FileNameValue;
  std::string DatabaseNameValue;
  bool ExclusiveValue = false;
  std::string PasswordValue;
  bool ReadOnlyValue = false;
  bool HandleSharedValue = false;
  bool KeepConnectionValue = true;
  int32_t MaxConnectionsValue = DefaultMaxConnections;
  bool MultiUserValue = false;
  std::string SessionNameValue;
  bool SilentModeValue = false;
  bool DisableTempFilesValue = false;
  int32_t PageSizeValue = DefaultPageSize;
  int32_t ExtentSizeValue = DefaultExtentSize;
  int32_t CipherIdValue = 0;

  std::shared_ptr<TVEVLocalSession> EngineSessionPtr;
  bool SharedHandle = false;
  TVEVSession* SessionPtr = nullptr;
  std::vector<TVEVDatabaseClient*> DataSetList;
  int32_t OpenCountValue = 0;
  bool Temporary = false;
  bool StoredConnected = false;
  bool Disconnecting = false;
  bool RepairInProgress = false;
};

}  // namespace vev
