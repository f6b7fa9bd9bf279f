/*
 * Runs a dataset's record ring, navigation, editing, key searches, finds, calculated and lookup
 * fields and filter settings on top of the storage calls (the Internal* methods, GetRecord, the
 * record buffer allocators). The ring holds up to RingSize records plus one spare buffer at index
 * RecordCountInRing, which GetRecord fills before the record is rotated into place. ActiveRecord
 * is the buffer the fields show, and CurrentRecord is the buffer the storage cursor stands on;
 * SetCurrentRecord moves the cursor only when the two differ. Each move or search starts with
 * CheckBrowseMode, which first posts or cancels a pending edit.
 */
#include "engine/components/dataset.h"

#include <algorithm>
#include <cstring>

#include "engine/base/stream.h"
#include "engine/components/data_source.h"
#include "engine/components/database_error.h"

namespace vev {

namespace {

bool IsEditState(TDataSetState State) { return State == dsEdit || State == dsInsert; }

}  // namespace

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // Sources is copied because DataSetFreed erases the source from it during the loop.
  Destroying = true;
  // The storage closed in its own destructor (CloseForDestruction): its slots
  // are gone by now, so the ring is not touched here.
  for (TDataSource* Source : std::vector<TDataSource*>(Sources)) Source->DataSetFreed(this);
  Sources.clear();
}

void TDataSet::Notification(TComponent* Component, TOperation Operation) {
  TComponent::Notification(Component, Operation);
  if (Operation != TOperation::opRemove) return;
  for (const auto& Field : FieldList)
    if (Field->LookupDataSet == Component) Field->LookupDataSet = nullptr;
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError("Cannot perform this operation on an open dataset", this);
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
}

// SetState also clears RecordModified, so each new state starts with nothing marked as changed.
void TDataSet::SetState(TDataSetState Value) {
  if (CurrentState == Value) return;
  CurrentState = Value;
  RecordModified = false;
  DataEvent(deUpdateState);
}

void TDataSet::DataEvent(TDataEvent Event, TField* Field) {
  if (Event == deFieldChange && Field != nullptr) {
    // Only a real field changed while editing or inserting marks the record as modified;
    // calculated fields never do.
    if (IsEditState(CurrentState) && !Field->Calculated()) RecordModified = true;
    if (Field->OnChange) Field->OnChange(*Field);
  }
  // Sources is copied because a data source's listener may unlink it while the event is being
  // delivered.
  for (TDataSource* Source : std::vector<TDataSource*>(Sources)) Source->DataEvent(Event, Field);
}

// Opening and closing.

void TDataSet::SetActive(bool Value) {
  if (Value == Active()) return;
  if (Value) {
    // The order matters: the ring must exist before dsBrowse is raised, and buffers are filled
    // from the first record only after that. If any step fails, the dataset closes without close
    // events.
    DoEvent(BeforeOpen);
    try {
      OpenCursor();
      AllocateRing();
      SetState(dsBrowse);
      ClearBuffers();
      InternalFirst();
      GetNextRecords();
      AtBof = true;
      // A dataset opened on an empty storage is at both BOF and EOF.
      AtEof = RecordCountInRing == 0;
    } catch (...) {
      CloseInternal(false);
      throw;
    }
    DataEvent(deDataSetChange);
    DoEvent(AfterOpen);
    if (!IsEmpty()) DoEvent(AfterScroll);
    return;
  }
  // A pending change is discarded, never stored, when the dataset closes.
  if (IsEditState(CurrentState)) Cancel();
  CloseInternal(true);
}

void TDataSet::CloseInternal(bool WithEvents) {
  if (WithEvents) DoEvent(BeforeClose);
  if (CurrentState != dsInactive) {
    // The state is set directly, without SetState, so no deUpdateState goes out until the buffers
    // and the cursor are gone. That event is sent once, further down.
    CurrentState = dsInactive;
    RecordModified = false;
  }
  FreeRing();
  FreeKeyBuffers();
  if (IsCursorOpen()) CloseCursor();
  ClearBuffers();
  DataEvent(deUpdateState);
  if (WithEvents) DoEvent(AfterClose);
}

void TDataSet::CloseForDestruction() noexcept {
  Destroying = true;
  try {
    // Each step is guarded separately, so a failing cancel still lets the close and the frees run.
    // If the close fails, the state is still forced to dsInactive.
    if (IsEditState(CurrentState)) Cancel();
  } catch (...) {
  }
  try {
    if (Active() || IsCursorOpen()) CloseInternal(false);
  } catch (...) {
    CurrentState = dsInactive;
  }
  FreeRing();
  FreeKeyBuffers();
}

void TDataSet::OpenCursor() { InternalOpen(); }

void TDataSet::CloseCursor() { InternalClose(); }

void TDataSet::AllocateRing() {
  FreeRing();
  // The loop runs RingSize+1 times. With RingSize 3 there are four buffers, and the last one is
  // the spare that reads land in.
  for (int32_t i = 0; i <= RingSize; ++i) Buffers.push_back(AllocRecordBuffer());
}

void TDataSet::FreeRing() noexcept {
  for (uint8_t*& Buffer : Buffers) {
    try {
      FreeRecordBuffer(Buffer);
    } catch (...) {
    }
  }
  Buffers.clear();
}

void TDataSet::SetBufferCount(int32_t Count) {
  // A count of 0 or less becomes 1.
  Count = std::max(Count, 1);
  if (Count == RingSize) return;
  if (!Active()) {
    RingSize = Count;
    return;
  }
  CheckBrowseMode();
  // The storage is moved onto the active record first. ClearBuffers then resets ActiveRecord to 0,
  // so Resync rebuilds the ring with that record at the top.
  UpdateCursorPos();
  RingSize = Count;
  AllocateRing();
  ClearBuffers();
  Resync(false, false);
}

// The ring.

void TDataSet::ClearBuffers() {
  RecordCountInRing = 0;
  ActiveRecord = 0;
  CurrentRecord = -1;
  AtBof = true;
  AtEof = true;
}

void TDataSet::ActivateBuffers() {
  RecordCountInRing = 1;
  ActiveRecord = 0;
  AtBof = false;
  AtEof = false;
}

// MoveBuffer rotates one pointer inside the vector, so the set of buffers stays the same. Buffers
// [A,B,C,S] with MoveBuffer(0,3) become [B,C,S,A].
void TDataSet::MoveBuffer(int32_t From, int32_t To) {
  if (From == To) return;
  uint8_t* Moved = Buffers[static_cast<size_t>(From)];
  Buffers.erase(Buffers.begin() + From);
  Buffers.insert(Buffers.begin() + To, Moved);
}

void TDataSet::SetCurrentRecord(int32_t Index) {
  if (CurrentRecord == Index) return;
  uint8_t* Buffer = Buffers[static_cast<size_t>(Index)];
  // An inserted buffer carries the bookmark of the record it was inserted before, so it is
  // positioned like a stored record. BOF and EOF buffers send the cursor to the matching end of
  // the storage.
  switch (GetBookmarkFlag(Buffer)) {
    case TBookmarkFlag::bfCurrent:
    case TBookmarkFlag::bfInserted:
      InternalSetToRecord(Buffer);
      break;
    case TBookmarkFlag::bfBOF:
      InternalFirst();
      break;
    case TBookmarkFlag::bfEOF:
      InternalLast();
      break;
  }
  CurrentRecord = Index;
}

void TDataSet::UpdateCursorPos() {
  if (RecordCountInRing > 0) SetCurrentRecord(ActiveRecord);
}

bool TDataSet::GetNextRecord() {
  TGetMode Mode = gmNext;
  if (RecordCountInRing > 0) {
    // Reading continues from the last buffer in the ring.
    SetCurrentRecord(RecordCountInRing - 1);
    // The record being inserted is not stored yet: the storage still stands
    // on the record it was inserted before.
    if (CurrentState == dsInsert && CurrentRecord == ActiveRecord &&
        GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent)
      Mode = gmCurrent;
  }
  // The record is read into the spare buffer. With the ring full, MoveBuffer(0,RecordCountInRing)
  // drops the first record into the spare slot and shifts the new one to the last place.
  // [A,B,C,S'] becomes [B,C,S',A]. ActiveRecord is not changed here; callers that follow the new
  // record set it themselves.
  const bool Result = GetRecord(Buffers[static_cast<size_t>(RecordCountInRing)], Mode, true) == grOK;
  if (Result) {
    if (RecordCountInRing == 0) {
      ActivateBuffers();
    } else if (RecordCountInRing < RingSize) {
      ++RecordCountInRing;
    } else {
      MoveBuffer(0, RecordCountInRing);
    }
    CurrentRecord = RecordCountInRing - 1;
  } else {
    // The failed read may have moved the storage, so the cursor is marked as out of step with the
    // ring.
    CursorPosChanged();
  }
  return Result;
}

bool TDataSet::GetPriorRecord() {
  if (RecordCountInRing > 0) SetCurrentRecord(0);
  const bool Result = GetRecord(Buffers[static_cast<size_t>(RecordCountInRing)], gmPrior, true) == grOK;
  if (Result) {
    if (RecordCountInRing == 0) {
      ActivateBuffers();
    } else {
      // The new record goes to the front. While the ring has room, ActiveRecord is raised so it
      // still names the same record. With the ring full, the last record falls into the spare slot
      // and ActiveRecord is left alone.
      MoveBuffer(RecordCountInRing, 0);
      if (RecordCountInRing < RingSize) {
        ++RecordCountInRing;
        ++ActiveRecord;
      }
    }
    CurrentRecord = 0;
  } else {
    CursorPosChanged();
  }
  return Result;
}

int32_t TDataSet::GetNextRecords() {
  int32_t Count = 0;
  while (RecordCountInRing < RingSize && GetNextRecord()) ++Count;
  return Count;
}

int32_t TDataSet::GetPriorRecords() {
  int32_t Count = 0;
  while (RecordCountInRing < RingSize && GetPriorRecord()) ++Count;
  return Count;
}

void TDataSet::Resync(bool Exact, bool Center) {
  // The spare buffer receives the record the storage now stands on. Without Exact, the next or the
  // prior record is taken when that one is gone, and an empty result leaves the ring empty.
  uint8_t* Target = Buffers[static_cast<size_t>(RecordCountInRing)];
  if (Exact) {
    CursorPosChanged();
    if (GetRecord(Target, gmCurrent, true) != grOK) DatabaseError("Record not found", this);
  } else if (GetRecord(Target, gmCurrent, false) != grOK && GetRecord(Target, gmNext, false) != grOK &&
             GetRecord(Target, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange);
    return;
  }
  // With Center and RingSize 5, up to 2 records are read before the target. Without Center, the
  // target keeps its old ring index, as far as enough records exist before it.
  int32_t Count = Center ? (RingSize - 1) / 2 : ActiveRecord;
  MoveBuffer(RecordCountInRing, 0);
  ActivateBuffers();
  CurrentRecord = 0;
  while (Count > 0 && GetPriorRecord()) --Count;
  // The ring is filled forward first and then backward, so a target near the end still fills the
  // ring with earlier records.
  GetNextRecords();
  GetPriorRecords();
  DataEvent(deDataSetChange);
}

void TDataSet::ResyncAfterChange() {
  // The ring no longer matches the storage after a post, cancel or delete.
  Resync(false, false);
}

// Navigation.

void TDataSet::First() {
  CheckBrowseMode();
  DoEvent(BeforeScroll);
  ClearBuffers();
  InternalFirst();
  GetNextRecord();
  GetNextRecords();
  // AtBof is set after the fill because GetNextRecord clears nothing of it, while ClearBuffers had
  // set both flags. AtEof stays true only when nothing was read.
  AtBof = true;
  AtEof = RecordCountInRing == 0;
  DataEvent(deDataSetChange);
  DoEvent(AfterScroll);
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoEvent(BeforeScroll);
  ClearBuffers();
  InternalLast();
  GetPriorRecord();
  // Each successful GetPriorRecord raises ActiveRecord while the ring has room, so the active
  // record stays on the last record.
  GetPriorRecords();
  AtEof = true;
  AtBof = RecordCountInRing == 0;
  DataEvent(deDataSetChange);
  DoEvent(AfterScroll);
}

int32_t TDataSet::MoveBy(int32_t Distance) {
  CheckBrowseMode();
  int32_t Moved = 0;
  // A move toward an end the dataset is already at does nothing and raises no scroll events. So
  // does a distance of 0.
  if ((Distance > 0 && !AtEof) || (Distance < 0 && !AtBof)) {
    DoEvent(BeforeScroll);
    AtBof = false;
    AtEof = false;
    while (Distance > 0) {
      // Example: 3 records in the ring, ActiveRecord 1, MoveBy(3). The first step stays inside the
      // ring (ActiveRecord 2). The next steps fetch records. If the second fetch fails, AtEof is
      // set and 2 is returned.
      if (ActiveRecord < RecordCountInRing - 1) {
        ++ActiveRecord;
      } else if (!GetNextRecord()) {
        AtEof = true;
        break;
      } else {
        ActiveRecord = RecordCountInRing - 1;
      }
      --Distance;
      ++Moved;
    }
    while (Distance < 0) {
      if (ActiveRecord > 0) {
        --ActiveRecord;
      } else if (!GetPriorRecord()) {
        AtBof = true;
        break;
      } else {
        ActiveRecord = 0;
      }
      ++Distance;
      --Moved;
    }
    // A move that stopped at once still raises deDataSetChange so that listeners see the new
    // BOF/EOF.
    DataEvent(Moved != 0 ? deDataSetScroll : deDataSetChange);
    DoEvent(AfterScroll);
  }
  return Moved;
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  DoEvent(BeforeRefresh);
  // The storage is put on the active record before the refresh, so Resync can find that record
  // again.
  UpdateCursorPos();
  InternalRefresh();
  Resync(false, false);
  DoEvent(AfterRefresh);
}

// Bookmarks.

TBookmark TDataSet::GetBookmark() {
  // Only a stored record has a bookmark. An inserted, BOF or EOF buffer, or an empty ring, answers
  // an empty bookmark.
  if ((CurrentState == dsBrowse || IsEditState(CurrentState)) && RecordCountInRing > 0 &&
      GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent)
    return GetBookmarkData(ActiveBuffer());
  return {};
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  if (Bookmark.empty()) return;
  CheckBrowseMode();
  DoEvent(BeforeScroll);
  InternalGotoBookmark(Bookmark);
  // The ring is centred on the target. If the bookmarked record no longer exists, Resync raises
  // "Record not found".
  Resync(true, true);
  DoEvent(AfterScroll);
}

int32_t TDataSet::CompareBookmarks(const TBookmark& Left, const TBookmark& Right) {
  // An empty bookmark sorts before any other, and two empty bookmarks are equal. Other bookmarks
  // are compared by the bookmark type's own operators.
  if (Left.empty() || Right.empty()) return Left.empty() == Right.empty() ? 0 : (Left.empty() ? -1 : 1);
  return Left == Right ? 0 : (Left < Right ? -1 : 1);
}

// Editing.

void TDataSet::InitRecord(uint8_t* Buffer) {
  InternalInitRecord(Buffer);
  ClearCalcFields(Buffer);
  SetBookmarkFlag(Buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::DoOnNewRecord() { DoEvent(OnNewRecord); }

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoEvent(BeforeInsert);
  DoEvent(BeforeScroll);
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync(false, false);
    throw;
  }
  // Values set by OnNewRecord do not count as changes. An insert left untouched after it is
  // therefore cancelled, not posted, by CheckBrowseMode.
  RecordModified = false;
  DataEvent(deDataSetChange);
  DoEvent(AfterInsert);
  DoEvent(AfterScroll);
}

void TDataSet::Insert() {
  BeginInsertAppend();
  const TBookmark OldCurrent = GetBookmark();
  // The spare buffer moves into the active place and pushes the old active record down. With the
  // ring full, the count stays at RingSize, so the last record drops out.
  MoveBuffer(RecordCountInRing, ActiveRecord);
  uint8_t* Buffer = ActiveBuffer();
  InitRecord(Buffer);
  if (RecordCountInRing == 0)
    SetBookmarkFlag(Buffer, TBookmarkFlag::bfBOF);
  else if (!OldCurrent.empty())
    SetBookmarkData(Buffer, OldCurrent);
  if (RecordCountInRing < RingSize) ++RecordCountInRing;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  uint8_t* Buffer = Buffers[0];
  InitRecord(Buffer);
  // The appended buffer is marked EOF. GetPriorRecords then fills the ring above it, with
  // ActiveRecord following the appended buffer to the bottom.
  SetBookmarkFlag(Buffer, TBookmarkFlag::bfEOF);
  RecordCountInRing = 1;
  AtBof = false;
  GetPriorRecords();
  InternalLast();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Edit() {
  if (IsEditState(CurrentState)) return;
  // An empty dataset has no record to edit: the edit becomes an insert.
  if (RecordCountInRing == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoEvent(BeforeEdit);
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange);
  DoEvent(AfterEdit);
}

void TDataSet::CheckRequiredFields() {
  for (const auto& Field : FieldList)
    if (Field->Required && !Field->ReadOnly && Field->FieldKind() == fkData && Field->IsNull())
      DatabaseError("Field '" + Field->FieldName() + "' must have a value", this);
}

void TDataSet::Post() {
  CheckActive();
  if (CurrentState == dsSetKey) {
    LeaveKeyState(true);
    return;
  }
  if (!IsEditState(CurrentState)) DatabaseError("Dataset not in edit or insert mode", this);
  // deUpdateRecord lets listeners write their pending values into the fields before the
  // required-field check and the post.
  DataEvent(deUpdateRecord);
  DataEvent(deCheckBrowseMode);
  DoEvent(BeforePost);
  CheckRequiredFields();
  CheckOperation([this] { InternalPost(); }, OnPostError);
  SetState(dsBrowse);
  ResyncAfterChange();
  DoEvent(AfterPost);
}

void TDataSet::Cancel() {
  if (CurrentState == dsSetKey) {
    LeaveKeyState(false);
    return;
  }
  // Outside the editing states and dsSetKey, Cancel does nothing.
  if (!IsEditState(CurrentState)) return;
  DataEvent(deCheckBrowseMode);
  DoEvent(BeforeCancel);
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  ResyncAfterChange();
  DoEvent(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting a record that is being inserted just discards it.
  if (CurrentState == dsInsert || CurrentState == dsSetKey) {
    Cancel();
    return;
  }
  if (RecordCountInRing == 0) DatabaseError("Cannot perform this operation on an empty dataset", this);
  DataEvent(deCheckBrowseMode);
  DoEvent(BeforeDelete);
  DoEvent(BeforeScroll);
  UpdateCursorPos();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(dsBrowse);
  ResyncAfterChange();
  DoEvent(AfterDelete);
  DoEvent(AfterScroll);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  if (IsEditState(CurrentState)) {
    // A pending edit is posted only if a field changed; otherwise it is cancelled.
    if (RecordModified)
      Post();
    else
      Cancel();
  } else if (CurrentState == dsSetKey) {
    LeaveKeyState(true);
  }
}

void TDataSet::CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent) {
  for (;;) {
    try {
      // The storage is set onto the active record on every attempt, because a retry may follow a
      // failure that moved it.
      UpdateCursorPos();
      Operation();
      return;
    } catch (const std::exception& Error) {
      TDataAction Action = TDataAction::daFail;
      if (ErrorEvent) ErrorEvent(*this, Error, Action);
      // The error handler picks the action, and the default is daFail. daRetry runs the operation
      // again, daAbort throws EAbort in its place, and daFail rethrows the original error.
      if (Action == TDataAction::daRetry) continue;
      if (Action == TDataAction::daAbort) throw EAbort();
      throw;
    }
  }
}

// Key entry and key searches.

void TDataSet::EnterKeyState(bool Clear) {
  CheckBrowseMode();
  if (KeyBuffer == nullptr) {
    KeyBuffer = AllocRecordBuffer();
    InitKeyBuffer(KeyBuffer);
  }
  if (SavedKeyBuffer == nullptr) SavedKeyBuffer = AllocRecordBuffer();
  // A copy of the key is kept so that leaving the key state with Keep false can restore it.
  std::memcpy(SavedKeyBuffer, KeyBuffer, static_cast<size_t>(GetRecordSize()));
  SavedKeyFields = KeyFields;
  if (Clear) {
    InitKeyBuffer(KeyBuffer);
    // A cleared key searches on every index field until SetKeyFieldCount narrows it.
    KeyFields = static_cast<int32_t>(IndexFields().size());
  }
  SetState(dsSetKey);
  DataEvent(deDataSetChange);
}

void TDataSet::LeaveKeyState(bool Keep) {
  if (!Keep) {
    std::memcpy(KeyBuffer, SavedKeyBuffer, static_cast<size_t>(GetRecordSize()));
    KeyFields = SavedKeyFields;
  }
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
}

void TDataSet::FreeKeyBuffers() noexcept {
  for (uint8_t** Buffer : {&KeyBuffer, &SavedKeyBuffer}) {
    try {
      FreeRecordBuffer(*Buffer);
    } catch (...) {
    }
    *Buffer = nullptr;
  }
  KeyFields = 0;
  SavedKeyFields = 0;
}

void TDataSet::SetKey() { EnterKeyState(true); }

void TDataSet::EditKey() { EnterKeyState(false); }

void TDataSet::SetKeyFieldCount(int32_t Value) {
  if (CurrentState != dsSetKey) DatabaseError("Dataset not in edit or insert mode", this);
  if (Value < 0 || Value > static_cast<int32_t>(IndexFields().size())) DatabaseError("Field index out of range", this);
  KeyFields = Value;
}

bool TDataSet::SearchKey(bool Nearest) {
  CheckBrowseMode();
  if (KeyBuffer == nullptr) {
    KeyBuffer = AllocRecordBuffer();
    InitKeyBuffer(KeyBuffer);
  }
  DoEvent(BeforeScroll);
  UpdateCursorPos();
  CursorPosChanged();
  const bool Hit = InternalGotoKey(KeyBuffer, KeyFields, Nearest);
  // A missed exact search returns before Resync and AfterScroll, so the ring still shows the
  // records it showed before.
  if (!Hit && !Nearest) return false;
  Resync(Hit, true);
  DoEvent(AfterScroll);
  return Hit;
}

bool TDataSet::GotoKey() { return SearchKey(false); }

void TDataSet::GotoNearest() { SearchKey(true); }

void TDataSet::SetKeyFields(const std::vector<const TVEVVariant*>& KeyValues) {
  try {
    const std::vector<TField*> Fields = IndexFields();
    // Without an index the values have nowhere to go: the search itself
    // reports that there is none.
    if (!Fields.empty() && KeyValues.size() > Fields.size()) DatabaseError("Field index out of range", this);
    for (size_t i = 0; i < KeyValues.size() && i < Fields.size(); ++i) Fields[i]->SetValue(*KeyValues[i]);
    KeyFields = static_cast<int32_t>(KeyValues.size());
  } catch (...) {
    // Any failure leaves the key state through Cancel, which restores the key saved on entering
    // it.
    Cancel();
    throw;
  }
}

bool TDataSet::FindKey(const std::vector<const TVEVVariant*>& KeyValues) {
  SetKey();
  SetKeyFields(KeyValues);
  return GotoKey();
}

void TDataSet::FindNearest(const std::vector<const TVEVVariant*>& KeyValues) {
  SetKey();
  SetKeyFields(KeyValues);
  GotoNearest();
}

bool TDataSet::InternalGotoKey(const uint8_t* Key, int32_t FieldCount, bool Nearest) {
  (void)Key;
  (void)FieldCount;
  (void)Nearest;
  DatabaseError("Key searches are not supported by this dataset", this);
}

// Finds.

bool TDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoEvent(BeforeScroll);
  FoundFlag = false;
  UpdateCursorPos();
  CursorPosChanged();
  bool Hit = false;
  try {
    // The find filter is on only around the single read. If the read fails, it is dropped quietly
    // and the read's error is rethrown.
    SetFindFilter(true);
    if (Restart) {
      if (GoForward)
        InternalFirst();
      else
        InternalLast();
    }
    Hit = GetRecord(Buffers[static_cast<size_t>(RecordCountInRing)], GoForward ? gmNext : gmPrior, true) == grOK;
  } catch (...) {
    DropFindFilterQuietly();
    throw;
  }
  SetFindFilter(false);
  if (!Hit) return false;
  // A hit is centred in the ring, and FoundFlag is set only after the resync succeeds.
  Resync(true, true);
  FoundFlag = true;
  DoEvent(AfterScroll);
  return true;
}

void TDataSet::DropFindFilterQuietly() noexcept {
  try {
    SetFindFilter(false);
  } catch (...) {
    // The find's own error is the one the caller hears about.
  }
}

// Fields.

TField* TDataSet::FindField(const std::string& Name) const {
  for (const auto& Field : FieldList)
    if (SameName(Field->FieldName(), Name)) return Field.get();
  return nullptr;
}

TField& TDataSet::FieldByName(const std::string& Name) const {
  TField* Field = FindField(Name);
  if (Field == nullptr) DatabaseError("Field '" + Name + "' not found", this);
  return *Field;
}

TField& TDataSet::AddField(std::unique_ptr<TField> Field) {
  CheckInactive();
  if (FindField(Field->FieldName()) != nullptr) DatabaseError("Duplicate field name '" + Field->FieldName() + "'", this);
  Field->Owner = this;
  // Fields added here are not removed by DestroyFields; only fields made by CreateFields are.
  Field->MadeByDataSet = false;
  FieldList.push_back(std::move(Field));
  return *FieldList.back();
}

void TDataSet::CreateFields() {
  for (const TFieldDef& Def : FieldDefinitions) {
    // A definition that already has a field of that name is skipped, so CreateFields can run again
    // without duplicates.
    if (FindField(Def.Name) != nullptr) continue;
    auto Field = std::make_unique<TField>(Def.Name, Def.DataType, Def.Size);
    Field->Required = Def.Required;
    Field->Owner = this;
    Field->MadeByDataSet = true;
    FieldList.push_back(std::move(Field));
  }
}

void TDataSet::DestroyFields() {
  std::erase_if(FieldList, [](const auto& Field) { return Field->MadeByDataSet; });
}

void TDataSet::BindFields(bool Binding) {
  // Numbers are reset first, so unbinding leaves every field at 0.
  CalcFieldsSize = 0;
  for (const auto& Field : FieldList) {
    Field->Number = 0;
    if (!Binding) continue;
    if (Field->Calculated()) {
      // A lookup dataset that is freed must not be asked again.
      if (Field->LookupDataSet != nullptr) FreeNotification(Field->LookupDataSet);
      Field->CalcOffset = CalcFieldsSize;
      // Each calculated field gets a presence byte followed by its data. Fields of DataSize 4 and
      // 8 get offsets 0 and 5, and CalcFieldsSize becomes 14.
      CalcFieldsSize += 1 + Field->DataSize();
      continue;
    }
    const int32_t Index = FieldDefinitions.IndexOf(Field->FieldName());
    if (Index < 0) DatabaseError("Field '" + Field->FieldName() + "' not found", this);
    // A BLOB field accepts any definition type from ftBlob to ftFmtMemo. Every other field needs
    // the exact type.
    if (FieldDefinitions[Index].DataType != Field->DataType() && !(Field->IsBlob() && FieldDefinitions[Index].DataType >= TFieldType::ftBlob && FieldDefinitions[Index].DataType <= TFieldType::ftFmtMemo))
      DatabaseError("Type mismatch for field '" + Field->FieldName() + "'", this);
    // Field numbers are the definition's index plus one, so 0 can mean unbound.
    Field->Number = Index + 1;
  }
}

uint8_t* TDataSet::GetActiveRecordBuffer() const {
  switch (CurrentState) {
    case dsBrowse:
      return RecordCountInRing == 0 ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
      return ActiveBuffer();
    case dsCalcFields:
    case dsInternalCalc:
      return CalcBuffer;
    case dsFilter:
      return FilterBuffer;
    case dsSetKey:
      return KeyBuffer;
    default:
      return nullptr;
  }
}

bool TDataSet::GetCalcFieldData(const uint8_t* Buffer, const TField& Field, void* Data) const {
  if (Buffer == nullptr) return false;
  const uint8_t* Slot = Buffer + CalcFieldsOffset + Field.CalcOffset;
  // A presence byte of 0 means the value is null. With Data null, the call only tells whether a
  // value exists.
  if (Slot[0] == 0) return false;
  if (Data != nullptr) std::memcpy(Data, Slot + 1, static_cast<size_t>(Field.DataSize()));
  return true;
}

void TDataSet::SetCalcFieldData(uint8_t* Buffer, const TField& Field, const void* Data) {
  if (Buffer == nullptr) return;
  uint8_t* Slot = Buffer + CalcFieldsOffset + Field.CalcOffset;
  Slot[0] = Data != nullptr ? 1 : 0;
  if (Data != nullptr) std::memcpy(Slot + 1, Data, static_cast<size_t>(Field.DataSize()));
}

bool TDataSet::GetFieldData(const TField& Field, void* Buffer) {
  if (!Field.Calculated()) return false;
  return GetCalcFieldData(GetActiveRecordBuffer(), Field, Buffer);
}

void TDataSet::SetFieldData(TField& Field, const void* Buffer) {
  if (!Field.Calculated()) return;
  SetCalcFieldData(GetActiveRecordBuffer(), Field, Buffer);
  // Writes made while calculating or filtering raise no deFieldChange, so they neither mark the
  // record modified nor notify listeners.
  if (CurrentState != dsCalcFields && CurrentState != dsFilter) DataEvent(deFieldChange, &Field);
}

std::unique_ptr<TBlobStream> TDataSet::CreateBlobStream(TField& Field, TBlobStreamMode Mode) {
  (void)Mode;
  DatabaseError("Field '" + Field.FieldName() + "' is not a BLOB field of a storage that keeps BLOBs", this);
}

void TDataSet::ClearCalcFields(uint8_t* Buffer) {
  if (CalcFieldsSize > 0) std::memset(Buffer + CalcFieldsOffset, 0, static_cast<size_t>(CalcFieldsSize));
}

void TDataSet::GetCalcFields(uint8_t* Buffer) {
  if (CalcFieldsSize == 0) return;
  // The state is switched directly, without SetState, so no events are raised.
  // GetActiveRecordBuffer then points field access at Buffer, and the old state and buffer come
  // back on both paths.
  const TDataSetState Saved = CurrentState;
  uint8_t* SavedBuffer = CalcBuffer;
  CurrentState = dsCalcFields;
  CalcBuffer = Buffer;
  try {
    CalculateFields(Buffer);
  } catch (...) {
    CurrentState = Saved;
    CalcBuffer = SavedBuffer;
    throw;
  }
  CurrentState = Saved;
  CalcBuffer = SavedBuffer;
}

void TDataSet::CalculateFields(uint8_t* Buffer) {
  ClearCalcFields(Buffer);
  for (const auto& Field : FieldList) {
    if (Field->FieldKind() != fkLookup) continue;
    TVEVVariant Result;
    // A lookup field with no lookup dataset, or with an inactive one, gets an empty value.
    if (Field->LookupDataSet != nullptr && Field->LookupDataSet->Active()) {
      const std::vector<std::string> Keys = SplitFieldNames(Field->KeyFields);
      std::vector<std::unique_ptr<TVEVVariant>> Values;
      std::vector<const TVEVVariant*> ValuePtrs;
      for (const std::string& Key : Keys) {
        Values.push_back(std::make_unique<TVEVVariant>());
        FieldByName(Key).GetValue(*Values.back());
        ValuePtrs.push_back(Values.back().get());
      }
      Field->LookupDataSet->Lookup(Field->LookupKeyFields, ValuePtrs, Field->LookupResultField, Result);
    }
    Field->SetValue(Result);
  }
  // OnCalcFields runs on every calculation, except during dsInternalCalc when AutoCalcFields is
  // false.
  if (OnCalcFields && (AutoCalcFields || CurrentState != dsInternalCalc)) OnCalcFields(*this);
}

void TDataSet::Lookup(const std::string& KeyFields, const std::vector<const TVEVVariant*>& KeyValues,
                      const std::string& ResultField, TVEVVariant& Result) {
  Result.Clear(bdtNone);
  // An inactive dataset, or one in the middle of an edit, answers an empty result without
  // searching.
  if (!Active() || IsEditState(CurrentState)) return;
  const std::vector<std::string> Keys = SplitFieldNames(KeyFields);
  if (Keys.size() != KeyValues.size()) DatabaseError("Lookup key fields and values differ in number", this);
  std::vector<TField*> KeyFieldList;
  for (const std::string& Key : Keys) KeyFieldList.push_back(&FieldByName(Key));
  TField& ResultFieldRef = FieldByName(ResultField);
  // Walk the storage with a buffer of its own: the ring, the position the
  // fields show and the scroll events stay as they were.
  UpdateCursorPos();
  uint8_t* Probe = AllocRecordBuffer();
  const TDataSetState Saved = CurrentState;
  uint8_t* SavedFilter = FilterBuffer;
  // In dsFilter, field reads come from Probe, so the key values read below belong to the probed
  // record and not to the active one.
  CurrentState = dsFilter;
  FilterBuffer = Probe;
  try {
    InternalFirst();
    while (GetRecord(Probe, gmNext, false) == grOK) {
      bool Match = true;
      for (size_t i = 0; i < KeyFieldList.size() && Match; ++i) {
        TVEVVariant Value;
        KeyFieldList[i]->GetValue(Value);
        // A null matches only a null. The first matching record wins.
        if (Value.IsNull() || KeyValues[i]->IsNull())
          Match = Value.IsNull() && KeyValues[i]->IsNull();
        else
          Match = Value.Compare(*KeyValues[i], false, false, false) == 0;
      }
      if (Match) {
        ResultFieldRef.GetValue(Result);
        break;
      }
    }
  } catch (...) {
    CurrentState = Saved;
    FilterBuffer = SavedFilter;
    FreeRecordBuffer(Probe);
    // The walk moved the storage, so the cursor is marked as out of step with the ring on both
    // paths.
    CursorPosChanged();
    throw;
  }
  CurrentState = Saved;
  FilterBuffer = SavedFilter;
  FreeRecordBuffer(Probe);
  CursorPosChanged();
}

// Filtering.

void TDataSet::SetFilter(const std::string& Text) {
  FilterText = Text;
  // Changed filter settings are applied at once only while the dataset is open with filtering on.
  if (Active() && FilterOn) FilterChanged();
}

void TDataSet::SetFiltered(bool Value) {
  if (FilterOn == Value) return;
  FilterOn = Value;
  // Turning filtering on or off re-applies at once on an open dataset.
  if (Active()) FilterChanged();
}

void TDataSet::SetFilterOptions(uint8_t Value) {
  FilterOptionBits = Value;
  if (Active() && FilterOn) FilterChanged();
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent Handler) {
  FilterRecordHandler = std::move(Handler);
  if (Active() && FilterOn) FilterChanged();
}

}  // namespace vev
