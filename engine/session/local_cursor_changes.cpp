// The record changes of a cursor: edit, post, delete and cancel, with the table and record locks of a shared file.
//
// A change of a disk table in multi-user mode:
//   BeginEdit     edit lock (transaction edit inside a transaction), then the
//                 session's record lock, then the record read again
//   PostRecord    write lock (transaction edit inside a transaction), polled
//                 with the cursor's locks released between tries
//   DeleteRecord  the same table lock, then the record lock
// and afterwards the record lock and, outside a transaction, the table locks
// go back. A record read again that is gone or differs from the one the
// cursor read refuses the change (another session changed it meanwhile).
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/base/vev_exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/disk/table_lock_kinds.h"
#include "engine/disk/table_lock_manager.h"
#include "engine/session/cursor_result.h"
#include "engine/session/field_copy.h"
#include "engine/session/local_cursor.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_blob_stream.h"

namespace vev {

namespace {

constexpr int32_t PostTableLockAttempts = 2250;
constexpr int32_t PostTableLockSleepMs = 40;
constexpr int32_t DeleteTableLockAttempts = 900;
constexpr int32_t DeleteTableLockSleepMs = 100;
constexpr int32_t RecordLockAttempts = 15;
constexpr int32_t RecordLockSleepMs = 100;
constexpr uint8_t NoTableLock = 0xFF;

}  // namespace

void TVEVLocalCursor::Refuse(int32_t Code) { Refuse(Code, CursorResultText(Code)); }

void TVEVLocalCursor::Refuse(int32_t Code, const std::string& Text) {
  LastErrorCode = Code;
  LastErrorText = Text;
}

int32_t TVEVLocalCursor::CompareWithStored(const uint8_t* Expected) {
  TVEVMemBlock Stored(TableData->RecordManager->RecordBufferSize, true);
  if (AtBOF || AtEOF || !TableData->ReadStoredRecord(this, CurrentBookmark, Stored.Data())) return -1;
  if (!Expected) return 0;
  const bool Same = RecordsEqual(PhysicalFieldDefs, Stored.Data(), Expected);
  TableData->ReleaseRecord(Stored.Data());
  return Same ? 0 : 1;
}

bool TVEVLocalCursor::TakeChangeTableLock(TTableGuard& Guard, int32_t Attempts, int32_t SleepMs) {
  auto& Disk = static_cast<TVEVDiskTableData&>(*TableData);
  const uint8_t Kind = Session->InTransaction ? tlTransactionEdit : tlWrite;
  for (int32_t Attempt = 0; Attempt < Attempts; ++Attempt) {
    if (Disk.LockTableKind(Session->SessionID, Kind, 1, 2)) return true;
    // Other threads of this process go on while this one waits.
    Guard.Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(SleepMs));
    Guard.Retake();
  }
  Refuse(crTableLocked);
  return false;
}

void TVEVLocalCursor::ReleaseChangeLocks(bool WriteLock) {
  if (!MultiUserDisk()) return;
  auto& Disk = static_cast<TVEVDiskTableData&>(*TableData);
  const int32_t Slot = Session->SessionID;
  if (RecordLocked) {
    Disk.UnlockRecord(Slot, CurrentBookmark);
    RecordLocked = false;
  }
  if (Session->InTransaction) return;
  if (WriteLock) Disk.UnlockTableKind(Slot, tlWrite);
  if (EditTableLock != NoTableLock) Disk.UnlockTableKind(Slot, std::exchange(EditTableLock, NoTableLock));
}

void TVEVLocalCursor::BeginEdit() {
  TTableGuard Guard(*this);
  LastErrorCode = 0;
  LastErrorText.clear();
  if (IsTemporaryTable()) return Refuse(crTemporaryUpdate);
  if (MultiUserDisk()) {
    auto& Disk = static_cast<TVEVDiskTableData&>(*TableData);
    const uint8_t Kind = Session->InTransaction ? tlTransactionEdit : tlEdit;
    if (EditTableLock == NoTableLock) {
      if (!Disk.LockTableKind(Session->SessionID, Kind, TVEVDatabaseTableLockManager::EditLockAttempts,
                              TVEVDatabaseTableLockManager::EditLockSleepMs))
        return Refuse(crTableLocked);
      EditTableLock = Kind;
    }
    if (!RecordLocked) {
      if (!Disk.LockRecord(Session->SessionID, CurrentBookmark, RecordLockSleepMs, RecordLockAttempts)) {
        ReleaseChangeLocks(false);
        return Refuse(crRecordLocked);
      }
      RecordLocked = true;
    }
  }
  const int32_t Stored = CompareWithStored(CurrentRecord);
  if (Stored != 0) {
    ReleaseChangeLocks(false);
    Refuse(Stored < 0 ? crUpdateDeleted : crUpdateModified);
  }
}

void TVEVLocalCursor::PostRecord(bool Insert) {
  TTableGuard Guard(*this);
  LastErrorCode = 0;
  LastErrorText.clear();
  if (!CurrentRecord) return Refuse(Insert ? crErrorAdding : crErrorUpdating);
  const bool MultiUser = MultiUserDisk();
  if (MultiUser && !TakeChangeTableLock(Guard, PostTableLockAttempts, PostTableLockSleepMs)) {
    ReleaseChangeLocks(false);
    return;
  }
  try {
    try {
      if (Insert) {
        // Another process may have drawn values since this one read the
        // counters: read them again under the write lock.
        if (MultiUser) static_cast<TVEVDiskTableData&>(*TableData).ReadCounters(Session->SessionID);
        TableData->FieldManager->AssignAutoincValues(Session, CurrentRecord);
      }
      if (!IsTemporaryTable())
        TableData->ConstraintManager->CheckRecord(CurrentRecord, true, true, Session,
                                                  Insert ? TVEVRecordID{} : CurrentBookmark,
                                                  Insert ? nullptr : OldRecord);
    } catch (const std::exception& Error) {
      Refuse(crPostFailed, Error.what());
      ReleaseChangeLocks(MultiUser);
      return;
    }
    // Streams still open for writing go into the record first.
    for (size_t I = BlobStreams.size(); I-- > 0;)
      if (BlobStreams[I]->Mode != bmRead) {
        std::unique_ptr<TVEVLocalBLOBStream> Stream = std::move(BlobStreams[I]);
        BlobStreams.erase(BlobStreams.begin() + static_cast<std::ptrdiff_t>(I));
        TableData->WriteBlob(CurrentRecord, Stream->FieldNo, Stream->Stream());
      }
    if (Insert) {
      if (TableData->InsertRecord(this))
        StoreBookmark(CurrentRecord, bfInserted);
      else
        Refuse(crErrorAdding);
    } else {
      const int32_t Stored = CompareWithStored(OldRecord);
      if (Stored != 0)
        Refuse(Stored < 0 ? crUpdateDeleted : crUpdateModified);
      else if (!TableData->UpdateRecord(this))
        Refuse(crErrorUpdating);
    }
  } catch (...) {
    ReleaseChangeLocks(MultiUser);
    throw;
  }
  ReleaseChangeLocks(MultiUser);
}

void TVEVLocalCursor::DeleteRecord() {
  TTableGuard Guard(*this);
  LastErrorCode = 0;
  LastErrorText.clear();
  const bool MultiUser = MultiUserDisk();
  if (MultiUser) {
    if (!TakeChangeTableLock(Guard, DeleteTableLockAttempts, DeleteTableLockSleepMs)) return;
    auto& Disk = static_cast<TVEVDiskTableData&>(*TableData);
    if (!RecordLocked) {
      if (!Disk.LockRecord(Session->SessionID, CurrentBookmark, RecordLockSleepMs, RecordLockAttempts)) {
        ReleaseChangeLocks(true);
        return Refuse(crRecordLocked);
      }
      RecordLocked = true;
    }
  }
  const TVEVRecordID Deleted = CurrentBookmark;
  try {
    if (IsTemporaryTable()) {
      Refuse(crTemporaryDelete);
    } else if (const int32_t Stored = CompareWithStored(CurrentRecord); Stored != 0) {
      Refuse(Stored < 0 ? crDeleteDeleted : crDeleteModified);
    } else {
      FreeBlobStreams(false);
      if (!TableData->DeleteRecord(this))
        Refuse(crErrorDeleting);
      else if (!AtEOF)
        StoreBookmark(CurrentRecord, bfCurrent);
    }
  } catch (...) {
    const TVEVRecordID Now = std::exchange(CurrentBookmark, Deleted);
    ReleaseChangeLocks(MultiUser);
    CurrentBookmark = Now;
    throw;
  }
  // The record lock is on the deleted record, not on where the cursor moved.
  const TVEVRecordID Now = std::exchange(CurrentBookmark, Deleted);
  ReleaseChangeLocks(MultiUser);
  CurrentBookmark = Now;
}

void TVEVLocalCursor::CancelChange(bool Insert) {
  TTableGuard Guard(*this);
  // The error of a refused post is not the cancel's: cancelling after it must work.
  LastErrorCode = 0;
  LastErrorText.clear();
  FreeBlobStreams(true);
  // BLOB values the buffer loaded or wrote go with the change.
  if (IsDiskTable() && CurrentRecord) TableData->ReleaseRecord(CurrentRecord);
  if (!Insert) ReleaseChangeLocks(false);
}

int64_t TVEVLocalCursor::CopyRecordsTo(TVEVLocalCursor& Target) {
  TTableGuard Guard(*this, &Target);
  // The source field of each target field (-1: none of its name).
  std::vector<int32_t> SourceOf(static_cast<size_t>(Target.PhysicalFieldDefs.Count()), -1);
  for (int32_t To = 0; To < Target.PhysicalFieldDefs.Count(); ++To)
    for (int32_t From = 0; From < PhysicalFieldDefs.Count(); ++From)
      if (SameDefName(PhysicalFieldDefs.Item(From).Name(), Target.PhysicalFieldDefs.Item(To).Name()))
        SourceOf[static_cast<size_t>(To)] = From;
  const bool SourceLocked = LockTable(tlRead, TVEVDatabaseTableLockManager::ReadLockAttempts,
                                      TVEVDatabaseTableLockManager::ReadLockSleepMs);
  if (!SourceLocked) throw EVEVException(20317, "Cannot copy table '%s'. Table is locked", {TableName});
  TVEVMemBlock Record(RecordBufferSize, true);
  TVEVMemBlock Copy(Target.RecordBufferSize, true);
  uint8_t* const SavedCurrent = CurrentRecord;
  uint8_t* const SavedTarget = Target.CurrentRecord;
  const TVEVRecordID SavedBookmark = CurrentBookmark;
  const bool SavedBOF = AtBOF, SavedEOF = AtEOF;
  int64_t Copied = 0;
  auto Restore = [&] {
    TableData->ReleaseRecord(Record.Data());
    Target.TableData->ReleaseRecord(Copy.Data());
    CurrentRecord = SavedCurrent;
    Target.CurrentRecord = SavedTarget;
    CurrentBookmark = SavedBookmark;
    AtBOF = SavedBOF;
    AtEOF = SavedEOF;
    UnlockTable(tlRead);
  };
  try {
    CurrentRecord = Record.Data();
    Target.CurrentRecord = Copy.Data();
    GoBeforeFirst();
    while (FetchRecord(grmNext) == frOk) {
      Target.ClearRecord(Copy.Data(), true);
      for (int32_t To = 0; To < Target.PhysicalFieldDefs.Count(); ++To) {
        const int32_t From = SourceOf[static_cast<size_t>(To)];
        if (From < 0) continue;
        CopyFieldValue({TableData, Session, Record.Data(), From, PhysicalFieldDefs.Item(From)},
                       {Target.TableData, Target.Session, Copy.Data(), To, Target.PhysicalFieldDefs.Item(To)});
      }
      // The BLOB values read into the source buffer go before the next record.
      TableData->ReleaseRecord(Record.Data());
      Target.PostRecord(true);
      Target.TableData->ReleaseRecord(Copy.Data());
      if (Target.LastErrorCode != 0)
        throw EVEVException(20318, "Cannot copy record into table '%s': %s", {Target.TableName, Target.LastErrorText});
      ++Copied;
    }
  } catch (...) {
    Restore();
    throw;
  }
  Restore();
  return Copied;
}

}  // namespace vev
