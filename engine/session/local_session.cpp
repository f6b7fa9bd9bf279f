// The engine session: one connection of a database component to one database, found or opened by file name.
#include "engine/session/local_session.h"

#include <cstdio>
#include <memory>

#include "engine/base/lock_order.h"
#include "engine/base/vev_exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/memory/memory_database_data.h"
#include "engine/meta/meta_defs.h"

namespace vev {

namespace {

using TLock = TVEVOrderedLock<std::recursive_mutex>;

// Used only to recognise the reserved names "MEMORY" and "TEMP"; the match is whatever SameDefName
// treats as the same definition name.
bool IsNamed(const std::string& FileName, const char* Name) { return SameDefName(FileName, Name); }

// Two passwords match only when both the text and the crypto algorithm agree, so the same text
// under another algorithm counts as a different password.
bool SamePassword(const TVEVPassword& Left, const TVEVPassword& Right) {
  return Left.Password == Right.Password && Left.CryptoAlgorithm == Right.CryptoAlgorithm;
}

}  // namespace

// The session lock is taken before detaching so that the detach does not interleave with another
// call on the same session; Detach reports its own errors instead of throwing, so the destructor
// cannot throw.
TVEVLocalSession::~TVEVLocalSession() {
  TLock Guard(Lock, TVEVLockLevel::Session);
  Detach();
}

void TVEVLocalSession::SetOpen(bool Open) {
  TLock Guard(Lock, TVEVLockLevel::Session);
  // Opening an open session or closing a closed one does nothing, so Attach never runs a second
  // time on a session that is already attached.
  if (Open == IsOpen()) return;
  if (Open)
    Attach();
  else
    Detach();
}

// Yields nullptr both when the session is not attached and when the attached data is not a disk
// database.
TVEVDiskDatabaseData* TVEVLocalSession::DiskData() const { return dynamic_cast<TVEVDiskDatabaseData*>(DatabaseData); }

// The caller must hold the list lock, as Attach does. The reserved names bypass the list. A disk
// match needs both the file name and MultiUserSessionName to agree, so sessions "A" and "B" on one
// file get two objects.
TVEVDatabaseData* TVEVLocalSession::FindOrAddDatabaseData() {
  if (IsNamed(DatabaseFileName, "MEMORY")) return &MemoryDatabaseData();
  if (IsNamed(DatabaseFileName, "TEMP")) return &TemporaryDatabaseData();
  TVEVDatabaseDataList& List = DatabaseDataList();
  TVEVDatabaseData* Found = List.Find([&](TVEVDatabaseData& Data) {
    auto* Disk = dynamic_cast<TVEVDiskDatabaseData*>(&Data);
    return Disk && SameDefName(Disk->FileName, DatabaseFileName) && SameDefName(Disk->SessionName, MultiUserSessionName);
  });
  if (Found) return Found;
  // A new object takes this session's settings; later sessions attaching to it adopt these instead
  // of their own.
  auto Disk = std::make_unique<TVEVDiskDatabaseData>(DatabaseFileName);
  Disk->ReadOnly = ReadOnly;
  Disk->MaxConnections = MaxConnections;
  Disk->Password = Password;
  Disk->PageSize = static_cast<uint16_t>(PageSize);
  Disk->ExtentSize = static_cast<uint16_t>(ExtentSize);
  Disk->SessionName = MultiUserSessionName;
  return List.Add(std::move(Disk));
}

void TVEVLocalSession::Attach() {
  StartProcessDatabases();
  TVEVDatabaseDataList& List = DatabaseDataList();
  // The list lock is held from the find-or-add through the attach, so another session cannot free
  // the object or add a second one for the same file in between.
  TLock ListGuard(List.Lock, TVEVLockLevel::DatabaseDataList);
  TVEVDatabaseData* Data = FindOrAddDatabaseData();
  auto* Disk = dynamic_cast<TVEVDiskDatabaseData*>(Data);
  {
    TLock DataGuard(Data->Lock, TVEVLockLevel::DatabaseData);
    // A session that does not know the password of a database others have
    // open gets no access to it (checked before it is attached, so that a
    // refused session leaves nothing behind).
    if (Disk && Disk->IsOpen() && Disk->IsEncrypted() && !SamePassword(Disk->Password, Password))
      throw EVEVException(20298, "Database password is invalid.");
    // If attaching fails, a freshly added disk object that nobody uses is taken off the list
    // again. The data lock lives in the object that FreeIfUnused may free, so it is released
    // first.
    try {
      Data->AttachHandle(this);
    } catch (...) {
      DataGuard.Release();
      if (Disk) Disk->FreeIfUnused();
      throw;
    }
    // After a successful attach the session adopts the file's real settings. For example, a
    // session asking for page size 8192 on a file opened with 4096 ends with PageSize 4096.
    if (Disk) {
      ReadOnly = Disk->ReadOnly;
      Password = Disk->Password;
      PageSize = Disk->PageSize;
      ExtentSize = Disk->ExtentSize;
      MaxConnections = Disk->MaxConnections;
    } else if (SessionID == -1) {
      // The engine's own databases have no connection slots: every session
      // works in slot 0, as in a single-user file.
      SessionID = 0;
    }
  }
  // DatabaseData is set only after every step that can throw, so a failed open leaves IsOpen
  // false.
  DatabaseData = Data;
}

void TVEVLocalSession::Detach() noexcept {
  if (!DatabaseData) return;
  // DatabaseData is cleared before detaching, so the session reports closed even when the detach
  // below fails.
  TVEVDatabaseData* Data = std::exchange(DatabaseData, nullptr);
  try {
    TVEVDatabaseDataList& List = DatabaseDataList();
    TLock ListGuard(List.Lock, TVEVLockLevel::DatabaseDataList);
    {
      TLock DataGuard(Data->Lock, TVEVLockLevel::DatabaseData);
      Data->DetachHandle(this);
    }
    // FreeIfUnused runs after the data lock's scope has ended, for the same reason as in Attach.
    // It still runs under the list lock.
    Data->FreeIfUnused();
  } catch (const std::exception& Error) {
    // Errors are printed rather than thrown, because Detach is noexcept and is called from the
    // destructor.
    std::fprintf(stderr, "vev: closing the session on %s failed: %s\n", DatabaseFileName.c_str(), Error.what());
  }
  // The transaction flag is cleared without a commit or rollback through this session.
  InTransaction = false;
}

// Each caller passes its own code, so the error names the operation; for example, GetTableNames on
// a closed session raises 20310.
TVEVDatabaseData& TVEVLocalSession::Attached(int32_t Code) {
  if (!DatabaseData) throw EVEVException(Code, "Session is not open");
  return *DatabaseData;
}

int32_t TVEVLocalSession::GetDataSetting(int32_t Setting) {
  TLock Guard(Lock, TVEVLockLevel::Session);
  TVEVDiskDatabaseData* Disk = DiskData();
  if (!Disk) return 0;
  TLock DataGuard(Disk->Lock, TVEVLockLevel::DatabaseData);
  // Any Setting other than dsIntegerSetting2 reads IntegerSetting1; for example, 7 reads setting
  // 1.
  return Setting == dsIntegerSetting2 ? Disk->IntegerSetting2 : Disk->IntegerSetting1;
}

void TVEVLocalSession::SetDataSetting(int32_t Setting, int32_t Value) {
  TLock Guard(Lock, TVEVLockLevel::Session);
  TVEVDiskDatabaseData* Disk = DiskData();
  // On a session that is not attached to a disk database the value is silently dropped.
  if (!Disk) return;
  TLock DataGuard(Disk->Lock, TVEVLockLevel::DatabaseData);
  (Setting == dsIntegerSetting2 ? Disk->IntegerSetting2 : Disk->IntegerSetting1) = Value;
}

void TVEVLocalSession::CreateDatabase() {
  TLock Guard(Lock, TVEVLockLevel::Session);
  TVEVDatabaseDataList& List = DatabaseDataList();
  TLock ListGuard(List.Lock, TVEVLockLevel::DatabaseDataList);
  // The session need not be open. Creation is refused while any disk data object of the file is in
  // the list, whatever its session name.
  const bool Open = List.Find([&](TVEVDatabaseData& Data) {
    auto* Disk = dynamic_cast<TVEVDiskDatabaseData*>(&Data);
    return Disk && SameDefName(Disk->FileName, DatabaseFileName);
  }) != nullptr;
  if (Open) throw EVEVException(20092, "Cannot create database. Database is already open");
  // The creator is a local object that is never added to the list; ReadOnly is not copied to it.
  TVEVDiskDatabaseData Creator(DatabaseFileName);
  Creator.Password = Password;
  Creator.MaxConnections = MaxConnections;
  Creator.PageSize = static_cast<uint16_t>(PageSize);
  Creator.ExtentSize = static_cast<uint16_t>(ExtentSize);
  Creator.CreateDatabase();
}

void TVEVLocalSession::GetTableNames(std::vector<std::string>& Names) {
  TLock Guard(Lock, TVEVLockLevel::Session);
  TVEVDatabaseData& Data = Attached(20310);
  TLock DataGuard(Data.Lock, TVEVLockLevel::DatabaseData);
  Data.GetTableNames(Names);
}

bool TVEVLocalSession::TableExists(const std::string& Name) {
  TLock Guard(Lock, TVEVLockLevel::Session);
  TVEVDatabaseData& Data = Attached(20311);
  TLock DataGuard(Data.Lock, TVEVLockLevel::DatabaseData);
  return Data.TableExists(Name);
}

void TVEVLocalSession::BeginTransaction() {
  TLock Guard(Lock, TVEVLockLevel::Session);
  // Only the flag is set; the database data hears nothing until a commit or rollback. A second
  // Begin is accepted.
  InTransaction = true;
}

void TVEVLocalSession::CommitTransaction(bool Flush) {
  TLock Guard(Lock, TVEVLockLevel::Session);
  // The flag is checked before whether the session is open, so a closed session outside a
  // transaction gets 20229 rather than 20312.
  if (!InTransaction) throw EVEVException(20229, "Database is not within a transaction. Cannot perform operation");
  TVEVDatabaseData& Data = Attached(20312);
  {
    TLock DataGuard(Data.Lock, TVEVLockLevel::DatabaseData);
    Data.Commit(this, Flush);
  }
  // The flag is cleared only after Commit returns.
  InTransaction = false;
}

void TVEVLocalSession::RollbackTransaction() {
  TLock Guard(Lock, TVEVLockLevel::Session);
  // As in commit, the flag is checked before the session state, and it is cleared only once
  // Rollback returns.
  if (!InTransaction) throw EVEVException(20229, "Database is not within a transaction. Cannot perform operation");
  TVEVDatabaseData& Data = Attached(20313);
  {
    TLock DataGuard(Data.Lock, TVEVLockLevel::DatabaseData);
    Data.Rollback(this);
  }
  InTransaction = false;
}

}  // namespace vev
