/*
 * Runs a dataset over an engine table cursor. TVEVDataSet finds its database component through the
 * session list by session and database name, opens a cursor, and maps the framework's record
 * buffers, bookmarks, field data, edits, key searches and filters onto that cursor. Each record
 * buffer holds the engine record, then six bookmark bytes, then one bookmark flag byte, then the
 * calculated-field area. Usage bits track why the dataset holds its database component: setting
 * the first bit acquires and registers it, and clearing the last one releases it. TVEVBLOBStream
 * wraps a cursor BLOB stream on the active record and, when closed after a change, reports a field
 * change.
 */
#include "engine/components/vev_dataset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"
#include "engine/components/database_error.h"
#include "engine/components/session_list.h"
#include "engine/components/vev_database.h"
#include "engine/meta/constraint_defs.h"
#include "engine/meta/search_condition.h"

namespace vev {

namespace {

// A 32-bit value and a 16-bit value, read with DecodeI32 and DecodeU16; the flag byte follows
// them.
constexpr int32_t BookmarkBytes = 6;

// The states in which SetFieldData may write: editing, plus the framework's states for keys,
// calculated fields, filters and new values.
bool IsWriteState(TDataSetState State) {
  switch (State) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      return true;
    default:
      return false;
  }
}

bool SameTextUpper(const std::string& Left, const char* Right) { return SameName(Left, Right); }

// Engine bytes of a field to the layer's native form, and back.
void EngineToNative(const TVEVFieldDef& Def, const uint8_t* Engine, const TField& Field, void* Native) {
  // Picks a path: direct date-time conversion, a plain byte copy for equal types or for narrow
  // text into a string field, and otherwise a variant conversion.
  const TBaseDataType Target = Field.NativeBaseType();
  auto* Out = static_cast<uint8_t*>(Native);
  if (Def.BaseDataType == bdtDateTime && Target == bdtDateTime) {
    // The engine stores days and milliseconds as two 32-bit values; the native form is one double
    // of milliseconds. E.g. day 2 and 1000 ms give 2 × MSecsPerDay + 1000.
    EncodeDouble(Out, static_cast<double>(DecodeI32(Engine)) * MSecsPerDay + DecodeI32(Engine + 4));
    return;
  }
  const bool SameText = IsTextBaseType(Def.BaseDataType) && !IsWideTextBaseType(Def.BaseDataType) && Target == bdtString;
  if (Def.BaseDataType == Target || SameText) {
    // Copies no more than either side holds.
    const int32_t Bytes = std::min(Def.MemorySize, Field.DataSize());
    std::memcpy(Out, Engine, static_cast<size_t>(Bytes));
    // The last byte of a native string is always set to 0, even when the copy filled the field.
    if (Target == bdtString) Out[Field.DataSize() - 1] = 0;
    return;
  }
  TVEVVariant Value;
  Value.SetRawData(Engine, Def.MemorySize, Def.BaseDataType, true);
  if (Target == bdtDateTime) {
    const TVEVTimeStamp Stamp = Value.AsTimeStamp();
    EncodeDouble(Out, static_cast<double>(Stamp.Date) * MSecsPerDay + Stamp.Time);
    return;
  }
  // GetValue gets a scratch buffer of the larger of DataSize and 16, plus 16 bytes (DataSize 8
  // gives 32, DataSize 100 gives 116); only DataSize bytes are copied out.
  std::vector<uint8_t> Converted(static_cast<size_t>(std::max(Field.DataSize(), 16) + 16), 0);
  Value.GetValue(Converted.data(), Target);
  std::memcpy(Out, Converted.data(), static_cast<size_t>(Field.DataSize()));
}

std::vector<uint8_t> NativeToEngine(const TVEVFieldDef& Def, const void* Native, const TField& Field) {
  const TBaseDataType Source = Field.NativeBaseType();
  const auto* In = static_cast<const uint8_t*>(Native);
  // The result is always Def.MemorySize bytes, zero-filled, so bytes not written stay 0.
  std::vector<uint8_t> Engine(static_cast<size_t>(Def.MemorySize), 0);
  if (Source == bdtDateTime) {
    const double MSecs = DecodeDouble(In);
    // floor gives times before day 0 a negative day and a non-negative time; e.g. -1000 ms becomes
    // day -1 and time MSecsPerDay - 1000.
    const double Days = std::floor(MSecs / MSecsPerDay);
    uint8_t Stamp[8];
    EncodeI32(Stamp, static_cast<int32_t>(Days));
    EncodeI32(Stamp + 4, static_cast<int32_t>(MSecs - Days * MSecsPerDay));
    if (Def.BaseDataType == bdtDateTime) {
      std::memcpy(Engine.data(), Stamp, 8);
      return Engine;
    }
    TVEVVariant Value;
    Value.SetRawData(Stamp, 8, bdtDateTime, true);
    // Engine types other than date-time are reached by converting the date-time stamp.
    Value.ConvertTo(Def.BaseDataType);
    Value.GetRawData(Engine.data(), Def.MemorySize);
    return Engine;
  }
  const bool SameText = IsTextBaseType(Def.BaseDataType) && !IsWideTextBaseType(Def.BaseDataType) && Source == bdtString;
  if (Def.BaseDataType == Source || SameText) {
    std::memcpy(Engine.data(), In, static_cast<size_t>(std::min(Def.MemorySize, Field.DataSize())));
    // Engine text always ends in 0, even when the native text filled the field.
    if (IsTextBaseType(Def.BaseDataType)) Engine.back() = 0;
    return Engine;
  }
  TVEVVariant Value;
  if (Source == bdtString)
    Value.SetValue(In, bdtString, static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(In), static_cast<size_t>(Field.DataSize()))));
  else
    Value.SetRawData(In, Field.DataSize(), Source, true);
  Value.ConvertTo(Def.BaseDataType);
  // A conversion that yields null leaves the engine bytes zero.
  if (!Value.IsNull()) Value.GetRawData(Engine.data(), Def.MemorySize);
  return Engine;
}

}  // namespace

// The BLOB stream.

TVEVBLOBStream::TVEVBLOBStream(TVEVDataSet& Owner, TField& OnField, TBlobStreamMode OpenMode)
    : DataSet(Owner), Field(OnField), Mode(OpenMode) {
  // Write streams on a read-only dataset are refused before any cursor state changes.
  if (Mode != TBlobStreamMode::bmRead && DataSet.ReadOnly())
    throw EVEVException(10106, "Dataset is in read only mode");
  Cursor = DataSet.CursorPtr;
  Record = DataSet.GetActiveRecordBuffer();
  // With no cursor, no active record or no table position for the field, the stream stays empty:
  // reads, seeks and sizes give 0, and writes do nothing.
  if (Cursor == nullptr || Record == nullptr || Field.FieldNo() <= 0) return;
  // The cursor works on CurrentRecord, so it is pointed at the active buffer first; FieldNo is
  // 1-based, engine positions are 0-based.
  Cursor->CurrentRecord = Record;
  Stream = &Cursor->OpenBlobStream(Field.FieldNo() - 1, static_cast<int32_t>(Mode));
  if (Mode == TBlobStreamMode::bmWrite) {
    // Write mode empties the value and counts as a change even when nothing is written.
    Stream->SetSize(0);
    Modified = true;
  }
}

TVEVBLOBStream::~TVEVBLOBStream() {
  try {
    Close();
  } catch (...) {
    // Close was not called: nobody is left to hear about the failure.
  }
}

void TVEVBLOBStream::Close() {
  // The destructor calls Close too; the flag makes every call after the first return at once.
  if (Closed) return;
  Closed = true;
  if (Stream == nullptr) return;
  Stream = nullptr;
  // The cursor may have moved to another buffer meanwhile, so it is pointed at this record again
  // before the field is closed.
  Cursor->CurrentRecord = Record;
  Cursor->CloseBlobField(Field.FieldNo() - 1);
  // Only a changed value raises deFieldChange; reading leaves the record unmarked.
  if (Modified) DataSet.DataEvent(deFieldChange, &Field);
}

int64_t TVEVBLOBStream::Read(void* Buffer, int64_t Count) { return Stream ? Stream->Read(Buffer, Count) : 0; }

int64_t TVEVBLOBStream::Write(const void* Buffer, int64_t Count) {
  if (Stream == nullptr) return 0;
  const int64_t Written = Stream->Write(Buffer, Count);
  Modified = true;
  return Written;
}

int64_t TVEVBLOBStream::Seek(int64_t Offset, TSeekOrigin Origin) { return Stream ? Stream->Seek(Offset, Origin) : 0; }

void TVEVBLOBStream::SetSize(int64_t NewSize) {
  if (Stream == nullptr) return;
  Stream->SetSize(NewSize);
  Modified = true;
}

int64_t TVEVBLOBStream::GetSize() { return Stream ? Stream->GetSize() : 0; }

// The dataset.

TVEVDataSet::TVEVDataSet() = default;

TVEVDataSet::~TVEVDataSet() {
  // The edit copy goes back to the cursor before closing; afterwards the usage bits are dropped,
  // so the database component is released.
  FreeEditCopy();
  CloseForDestruction();
  try {
    // Clearing all 32 bits releases the component when the last set bit goes; errors are
    // swallowed, since the destructor must not throw.
    for (int32_t Bit = 0; Bit < 32; ++Bit) SetUsageBit(Bit, false);
  } catch (...) {
  }
}

void TVEVDataSet::CloseForDatabase() { Close(); }

void TVEVDataSet::SetUsageBit(int32_t Bit, bool On) {
  const uint32_t Mask = 1u << Bit;
  if (On) {
    // The first bit set finds or opens the database component and registers this dataset; later
    // bits only add to the mask. If OpenDatabaseFor throws, UsageBits stays unchanged.
    if (UsageBits == 0) {
      TVEVDatabase& Found = Sessions().OpenDatabaseFor(SessionNameText, DatabaseNameText, Owner());
      DatabaseComponent = &Found;
      FreeNotification(DatabaseComponent);
      DatabaseComponent->AddDataSet(this);
    }
    UsageBits |= Mask;
    return;
  }
  // Clearing a bit that is not set does nothing, so the component is released at most once.
  if ((UsageBits & Mask) == 0) return;
  UsageBits &= ~Mask;
  if (UsageBits != 0 || DatabaseComponent == nullptr) return;
  std::lock_guard<std::recursive_mutex> Guard(Sessions().Lock());
  // The pointer is taken and cleared first; nothing after this reaches the component through
  // DatabaseComponent.
  TVEVDatabase* Released = std::exchange(DatabaseComponent, nullptr);
  RemoveFreeNotification(Released);
  Released->RemoveDataSet(this);
  Sessions().ReleaseDatabase(*Released);
}

void TVEVDataSet::Notification(TComponent* Component, TOperation Operation) {
  TDataSet::Notification(Component, Operation);
  if (Operation == TOperation::opRemove && Component == DatabaseComponent) {
    // The database component is gone; nothing can be released to it any more.
    DatabaseComponent = nullptr;
    // With the component gone, every usage bit is dropped, so a later clear releases nothing.
    UsageBits = 0;
  }
}

void TVEVDataSet::DropTableCursor() {
  // Only a cursor made and owned here is freed; any other CursorPtr is only forgotten.
  if (OwnedCursor) OwnedCursor.reset();
  CursorPtr = nullptr;
}

void TVEVDataSet::SetDatabaseName(const std::string& Value) {
  CheckInactive();
  DatabaseNameText = Value;
  // A name matching MEMORY under SameName marks the dataset in-memory.
  InMemoryFlag = SameTextUpper(Value, "MEMORY");
}

void TVEVDataSet::SetSessionName(const std::string& Value) {
  CheckInactive();
  SessionNameText = Value;
}

void TVEVDataSet::SetInMemory(bool Value) {
  CheckInactive();
  InMemoryFlag = Value;
  // SetInMemory(false) leaves the name as it is.
  if (Value) DatabaseNameText = "MEMORY";
}

TVEVLocalCursor& TVEVDataSet::CheckedCursor(int32_t Code) const {
  // Each caller passes its own code, so the error tells where the cursor was missing.
  if (CursorPtr == nullptr) throw EVEVException(Code, "Nil pointer occured");
  return *CursorPtr;
}

void TVEVDataSet::CheckCursorError() const {
  // Cursor errors are recorded in LastErrorCode rather than thrown; this turns a non-zero code
  // into an engine error.
  if (CursorPtr != nullptr && CursorPtr->LastErrorCode != 0)
    throw EVEVEngineError(CursorPtr->LastErrorCode, CursorPtr->LastErrorText);
}

// Opening and closing.

void TVEVDataSet::OpenCursor() {
  if (DatabaseNameText.empty()) DatabaseError("DatabaseName property is blank", this);
  // The usage bit is set first, so the database component is open before MakeTableCursor runs.
  SetUsageBit(ubCursor, true);
  try {
    std::unique_ptr<TVEVLocalCursor> Made = MakeTableCursor();
    // A null result keeps any CursorPtr already set; only a cursor made here is owned.
    if (Made) {
      OwnedCursor = std::move(Made);
      CursorPtr = OwnedCursor.get();
    }
    if (CursorPtr == nullptr) throw EVEVException(20001, "Error creating table handle");
    TDataSet::OpenCursor();
  } catch (...) {
    // InternalClose also clears the usage bit, releasing the database component taken above.
    InternalClose();
    throw;
  }
}

void TVEVDataSet::CloseCursor() { InternalClose(); }

void TVEVDataSet::ReadFieldDefsFrom(const TVEVLocalCursor& From) {
  FieldDefs().Clear();
  // Only visible fields become field defs; position i matches Field.FieldNo() - 1 everywhere
  // below.
  for (int32_t i = 0; i < From.VisibleFieldDefs.Count(); ++i) {
    const TVEVFieldDef& Def = From.VisibleFieldDefs.Item(i);
    TFieldType Type = GetFieldTypeOfDataType(Def.DataType);
    // A type the layer has no field type of (TIMESTAMP) shows as the type of
    // its stored form, so that its values can be read and written.
    if (Type == TFieldType::ftUnknown) Type = GetFieldTypeOfDataType(GetDataTypeOfBase(Def.BaseDataType));
    int32_t Size = 0;
    if (Type == TFieldType::ftString || Type == TFieldType::ftFixedChar || Type == TFieldType::ftWideString ||
        Type == TFieldType::ftBytes || Type == TFieldType::ftVarBytes)
      Size = Def.Size;
    // A GUID as text with braces is 38 characters.
    if (Type == TFieldType::ftGuid) Size = 38;
    bool Required = false;
    // Auto-increment fields are never required; other fields are required when a NOT NULL
    // constraint names them.
    if (!IsAutoIncDataType(Def.DataType)) {
      for (int32_t c = 0; c < From.ConstraintDefs.Count(); ++c) {
        const TVEVConstraintDef& Constraint = From.ConstraintDefs.Item(c);
        if (Constraint.ConstraintType == ctNotNull && SameName(Constraint.TargetName, Def.Name())) Required = true;
      }
    }
    FieldDefs().Add(Def.Name(), Type, Size, Required);
  }
}

void TVEVDataSet::InternalInitFieldDefs() { ReadFieldDefsFrom(CheckedCursor(10031)); }

void TVEVDataSet::InternalOpen() {
  TVEVLocalCursor& Engine = CheckedCursor(10033);
  InternalInitFieldDefs();
  // Without persistent fields the dataset shows every field of the table.
  if (FieldCount() == 0) CreateFields();
  BindFields(true);
  Engine.CalcFieldsSize = CalcFieldsSize;
  // The calculated area follows the record, the six bookmark bytes and the flag byte; e.g.
  // RecordSize 100 and CalcFieldsSize 20 give offset 107 and a 127-byte buffer.
  Engine.CalcFieldsOffset = Engine.RecordSize + 7;
  Engine.RecordBufferSize = Engine.RecordSize + 7 + CalcFieldsSize;
  CalcFieldsOffset = Engine.CalcFieldsOffset;
  ApplyCursorConditions();
  // The scratch buffers serve bookmark checks, comparisons, key searches and SetRecNo; they are
  // allocated after the size is fixed, so they include the calculated area.
  for (uint8_t*& Buffer : InternalBuffers) Buffer = Engine.AllocateBuffer();
  CursorOpened();
}

void TVEVDataSet::InternalClose() {
  // The edit copy and the scratch buffers go back to the cursor before DropTableCursor frees it;
  // the usage bit is cleared last.
  FreeEditCopy();
  if (CursorPtr != nullptr)
    for (uint8_t*& Buffer : InternalBuffers)
      if (Buffer != nullptr) CursorPtr->ReleaseBuffer(Buffer);
  InternalBuffers.fill(nullptr);
  BindFields(false);
  DestroyFields();
  DropTableCursor();
  SetUsageBit(ubCursor, false);
}

void TVEVDataSet::FreeEditCopy() noexcept {
  // The copy is released only while there is a cursor to take it; the pointer is cleared either
  // way.
  if (OldRecord != nullptr && CursorPtr != nullptr) {
    if (CursorPtr->OldRecord == OldRecord) CursorPtr->OldRecord = nullptr;
    CursorPtr->ReleaseBuffer(OldRecord);
  }
  OldRecord = nullptr;
}

// Buffers and records.

uint8_t* TVEVDataSet::AllocRecordBuffer() { return CheckedCursor(10034).AllocateBuffer(); }

void TVEVDataSet::FreeRecordBuffer(uint8_t*& Buffer) {
  if (Buffer == nullptr) return;
  TVEVLocalCursor& Engine = CheckedCursor(10035);
  // The cursor must not keep working on a buffer that is gone.
  if (Engine.CurrentRecord == Buffer) Engine.CurrentRecord = nullptr;
  Engine.ReleaseBuffer(Buffer);
}

int32_t TVEVDataSet::GetRecordSize() const { return CheckedCursor(10036).RecordSize; }

void TVEVDataSet::ReleaseBlobs(uint8_t* Buffer) {
  // A BLOB value read or written through a buffer stays attached to it until
  // released: a buffer that is filled anew gives its values back first.
  if (CursorPtr != nullptr && CursorPtr->Table() != nullptr) CursorPtr->Table()->ReleaseRecord(Buffer);
}

TGetResult TVEVDataSet::GetRecord(uint8_t* Buffer, TGetMode Mode, bool DoCheck) {
  TVEVLocalCursor& Engine = CheckedCursor(10037);
  ReleaseBlobs(Buffer);
  Engine.CurrentRecord = Buffer;
  // Any mode other than next or prior fetches the current record.
  const uint8_t Mapped = Mode == gmNext ? grmNext : (Mode == gmPrior ? grmPrior : grmCurrent);
  switch (Engine.FetchRecord(Mapped)) {
    case frOk:
      // bfCurrent in the flag byte marks a fetched record.
      Buffer[Engine.RecordSize + BookmarkBytes] = bfCurrent;
      GetCalcFields(Buffer);
      return grOK;
    case frBOF:
      return grBOF;
    case frEOF:
      return grEOF;
    default:
      // DoCheck chooses between raising 10026 and returning grError.
      if (DoCheck) throw EVEVException(10026, "Cannot retrieve record");
      return grError;
  }
}

// Stands before the first record, so the framework's next fetch returns the first one.
void TVEVDataSet::InternalFirst() { CheckedCursor(10038).GoBeforeFirst(); }

void TVEVDataSet::InternalLast() { CheckedCursor(10039).GoAfterLast(); }

void TVEVDataSet::InternalInitRecord(uint8_t* Buffer) {
  TVEVLocalCursor& Engine = CheckedCursor(10040);
  ReleaseBlobs(Buffer);
  // The new record gets default values, unlike a key buffer.
  Engine.ClearRecord(Buffer, true);
  // An inserted record has no position yet: all six bookmark bytes are 0xFF.
  std::memset(Buffer + Engine.RecordSize, 0xFF, BookmarkBytes);
  Buffer[Engine.RecordSize + BookmarkBytes] = bfInserted;
}

void TVEVDataSet::InternalSetToRecord(uint8_t* Buffer) {
  TVEVLocalCursor& Engine = CheckedCursor(10041);
  // The bookmark bytes saved in the buffer tell the cursor which record to stand on; clearing
  // AtBOF and AtEOF makes it a real position.
  Engine.CurrentBookmark = {DecodeI32(Buffer + Engine.RecordSize), DecodeU16(Buffer + Engine.RecordSize + 4)};
  Engine.AtBOF = false;
  Engine.AtEOF = false;
}

void TVEVDataSet::InternalGotoBookmark(const TBookmark& Bookmark) {
  TVEVLocalCursor& Engine = CheckedCursor(10042);
  // Shorter bookmarks raise "Invalid bookmark"; longer ones are read from their first six bytes.
  if (Bookmark.size() < BookmarkBytes) DatabaseError("Invalid bookmark", this);
  Engine.CurrentBookmark = {DecodeI32(Bookmark.data()), DecodeU16(Bookmark.data() + 4)};
  Engine.AtBOF = false;
  Engine.AtEOF = false;
}

TBookmarkFlag TVEVDataSet::GetBookmarkFlag(const uint8_t* Buffer) const {
  return static_cast<TBookmarkFlag>(Buffer[CheckedCursor(10043).RecordSize + BookmarkBytes]);
}

void TVEVDataSet::SetBookmarkFlag(uint8_t* Buffer, TBookmarkFlag Flag) {
  Buffer[CheckedCursor(10044).RecordSize + BookmarkBytes] = static_cast<uint8_t>(Flag);
}

TBookmark TVEVDataSet::GetBookmarkData(const uint8_t* Buffer) const {
  const int32_t At = CheckedCursor(10045).RecordSize;
  return TBookmark(Buffer + At, Buffer + At + BookmarkBytes);
}

void TVEVDataSet::SetBookmarkData(uint8_t* Buffer, const TBookmark& Bookmark) {
  const int32_t At = CheckedCursor(10046).RecordSize;
  // Copies at most six bytes; a shorter bookmark leaves the remaining bytes as they were.
  std::memcpy(Buffer + At, Bookmark.data(), std::min<size_t>(Bookmark.size(), BookmarkBytes));
}

bool TVEVDataSet::ReadRecordAt(const TBookmark& Bookmark, uint8_t* Buffer) {
  TVEVLocalCursor& Engine = CheckedCursor(10047);
  // A short bookmark counts as not found, and the cursor does not move.
  if (Bookmark.size() < BookmarkBytes) return false;
  InternalGotoBookmark(Bookmark);
  ReleaseBlobs(Buffer);
  Engine.CurrentRecord = Buffer;
  // Found only when the fetch succeeds and lands on the same bookmark; a fetch that lands on
  // another record counts as not found.
  const bool Found = Engine.FetchRecord(grmCurrent) == frOk && GetBookmarkData(Buffer) == Bookmark;
  // The cursor was moved, so the framework is told its position must be set again.
  CursorPosChanged();
  return Found;
}

bool TVEVDataSet::BookmarkValid(const TBookmark& Bookmark) {
  if (!Active() || CursorPtr == nullptr) return false;
  // The record is read into scratch buffer 0, leaving the visible buffers untouched.
  return ReadRecordAt(Bookmark, InternalBuffers[0]);
}

int32_t TVEVDataSet::CompareBookmarks(const TBookmark& Left, const TBookmark& Right) {
  if (Left.empty() || Right.empty()) return TDataSet::CompareBookmarks(Left, Right);
  if (Left == Right) return 0;
  if (!ReadRecordAt(Left, InternalBuffers[0]) || !ReadRecordAt(Right, InternalBuffers[1]))
    return TDataSet::CompareBookmarks(Left, Right);
  // Both records are read into the two scratch buffers and compared in cursor order.
  return CheckedCursor(10048).ComparePositions(InternalBuffers[0], InternalBuffers[1]);
}

int64_t TVEVDataSet::RecordCount() {
  if (!Active()) return 0;
  return CheckedCursor(10049).CountRecords();
}

int64_t TVEVDataSet::RecNo() {
  // Gives -1 when inactive, inserting, or when the dataset is empty.
  if (!Active() || State() == dsInsert) return -1;
  TVEVLocalCursor& Engine = CheckedCursor(10050);
  if (IsEmpty()) return -1;
  // Moves the cursor to the active record first, so the number is that of the record shown.
  UpdateCursorPos();
  return Engine.CurrentRecordNumber();
}

void TVEVDataSet::SetRecNo(int64_t Value) {
  CheckBrowseMode();
  TVEVLocalCursor& Engine = CheckedCursor(10051);
  // The fetch goes into scratch buffer 0; Resync then rebuilds the visible buffers around the new
  // position.
  ReleaseBlobs(InternalBuffers[0]);
  Engine.CurrentRecord = InternalBuffers[0];
  Engine.GoToRecordNumber(Value);
  CursorPosChanged();
  Resync(false, true);
}

// Editing.

void TVEVDataSet::InternalInsert() {
  // A read-only dataset starts no engine insert; InternalPost then raises 10032.
  if (ReadOnlyFlag) return;
  CheckedCursor(10052).BeginInsert();
}

void TVEVDataSet::InternalEdit() {
  if (ReadOnlyFlag) return;
  TVEVLocalCursor& Engine = CheckedCursor(10053);
  FreeEditCopy();
  // The record as it was before the edit; at post time it reaches the cursor as OldRecord.
  OldRecord = Engine.AllocateBuffer();
  std::memcpy(OldRecord, ActiveBuffer(), static_cast<size_t>(Engine.RecordBufferSize));
  Engine.CurrentRecord = ActiveBuffer();
  Engine.BeginEdit();
  // A failed BeginEdit frees the copy before the error is raised.
  if (Engine.LastErrorCode != 0) {
    FreeEditCopy();
    CheckCursorError();
  }
}

void TVEVDataSet::InternalPost() {
  if (!Active()) throw EVEVException(10029, "Dataset is not opened");
  if (State() != dsInsert && State() != dsEdit) throw EVEVException(10030, "Dataset is not in insert or edit mode");
  if (ReadOnlyFlag) throw EVEVException(10032, "Dataset is in read only mode");
  TVEVLocalCursor& Engine = CheckedCursor(10054);
  const bool Inserting = State() == dsInsert;
  Engine.CurrentRecord = ActiveBuffer();
  Engine.OldRecord = Inserting ? nullptr : OldRecord;
  Engine.PostRecord(Inserting);
  // Cleared right after the post, so the cursor never keeps pointing at the edit copy once it is
  // freed.
  Engine.OldRecord = nullptr;
  // After a failed edit post the copy stays, so a retried post still has the old values.
  if (Engine.LastErrorCode == 0 && !Inserting) FreeEditCopy();
  CheckCursorError();
}

void TVEVDataSet::InternalCancel() {
  FreeEditCopy();
  TVEVLocalCursor& Engine = CheckedCursor(10055);
  Engine.CurrentRecord = ActiveBuffer();
  Engine.CancelChange(State() == dsInsert);
  CheckCursorError();
}

void TVEVDataSet::InternalDelete() {
  if (!Active()) throw EVEVException(10068, "Dataset is not opened");
  if (ReadOnlyFlag) throw EVEVException(10069, "Dataset is in read only mode");
  TVEVLocalCursor& Engine = CheckedCursor(10056);
  Engine.CurrentRecord = ActiveBuffer();
  Engine.DeleteRecord();
  CheckCursorError();
}

// Field data.

bool TVEVDataSet::GetFieldData(const TField& Field, void* Buffer) {
  // Calculated fields live in the framework's calculated area.
  if (Field.Calculated()) return TDataSet::GetFieldData(Field, Buffer);
  const uint8_t* Record = GetActiveRecordBuffer();
  if (Record == nullptr || Field.FieldNo() <= 0) return false;
  TVEVLocalCursor& Engine = CheckedCursor(10057);
  const int32_t Visible = Field.FieldNo() - 1;
  const TVEVFieldDef& Def = Engine.PhysicalField(Visible);
  std::vector<uint8_t> Stored(static_cast<size_t>(Def.MemorySize), 0);
  // False tells the framework the field has no value.
  if (!Engine.ReadField(Record, Visible, Stored.data(), Def.MemorySize)) return false;
  // A null Buffer asks only whether a value exists; BLOB content is read through CreateBlobStream.
  if (Buffer == nullptr || Field.IsBlob()) return true;
  EngineToNative(Def, Stored.data(), Field, Buffer);
  return true;
}

void TVEVDataSet::SetFieldData(TField& Field, const void* Buffer) {
  if (!IsWriteState(State())) throw EVEVException(10007, "Dataset not in edit or insert mode");
  // In key-entry state only fields of the current index may be set.
  CheckKeyField(Field);
  if (Field.Calculated()) {
    TDataSet::SetFieldData(Field, Buffer);
    return;
  }
  uint8_t* Record = GetActiveRecordBuffer();
  TVEVLocalCursor& Engine = CheckedCursor(10058);
  if (Record == nullptr || Field.FieldNo() <= 0) throw EVEVException(10059, "Nil pointer occured");
  const int32_t Visible = Field.FieldNo() - 1;
  const TVEVFieldDef& Def = Engine.PhysicalField(Visible);
  if (Buffer == nullptr || Field.IsBlob()) {
    // A null Buffer or a BLOB field writes an empty value of length 0.
    Engine.WriteField(Record, Visible, nullptr, 0);
  } else {
    const std::vector<uint8_t> Bytes = NativeToEngine(Def, Buffer, Field);
    Engine.WriteField(Record, Visible, Bytes.data(), static_cast<int32_t>(Bytes.size()));
  }
  // Calculations and filters write without raising field-change events.
  if (State() != dsCalcFields && State() != dsFilter) DataEvent(deFieldChange, &Field);
}

std::unique_ptr<TBlobStream> TVEVDataSet::CreateBlobStream(TField& Field, TBlobStreamMode Mode) {
  if (Mode != TBlobStreamMode::bmRead && ReadOnlyFlag) throw EVEVException(10107, "Dataset is in read only mode");
  // Writing a BLOB in key-entry state follows the same index-field rule as SetFieldData.
  if (Mode != TBlobStreamMode::bmRead) CheckKeyField(Field);
  return std::make_unique<TVEVBLOBStream>(*this, Field, Mode);
}

// Key entry and key searches.

std::vector<TField*> TVEVDataSet::IndexFields() const {
  std::vector<TField*> Result;
  // CurrentIndexId -1 means no index, so the key has no fields.
  if (CursorPtr == nullptr || CursorPtr->CurrentIndexId == -1) return Result;
  const TVEVIndexDef* Index = CursorPtr->IndexDefs.FindByID(CursorPtr->CurrentIndexId);
  if (Index == nullptr) return Result;
  for (const TVEVIndexColumn& Column : Index->Columns) {
    TField* Match = nullptr;
    for (int32_t i = 0; i < FieldCount() && Match == nullptr; ++i) {
      TField& Candidate = Fields(i);
      if (Candidate.FieldNo() > 0 && SameName(CursorPtr->PhysicalField(Candidate.FieldNo() - 1).Name(), Column.FieldName))
        Match = &Candidate;
    }
    // Stops at the first index column no dataset field shows; e.g. index columns A, B, C with
    // fields for A and C give only A.
    if (Match == nullptr) break;
    Result.push_back(Match);
  }
  return Result;
}

void TVEVDataSet::CheckKeyField(const TField& Field) const {
  if (State() != dsSetKey) return;
  const std::vector<TField*> Keys = IndexFields();
  if (std::find(Keys.begin(), Keys.end(), &Field) == Keys.end())
    throw EVEVException(20019, "Field %s is not in the current index", {Field.FieldName()});
}

void TVEVDataSet::InitKeyBuffer(uint8_t* Buffer) {
  // A key holds only what was entered: no default values.
  CheckedCursor(10065).ClearRecord(Buffer, false);
}

bool TVEVDataSet::InternalGotoKey(const uint8_t* Key, int32_t FieldCount, bool Nearest) {
  TVEVLocalCursor& Engine = CheckedCursor(10066);
  // Searches fetch into scratch buffer 0.
  ReleaseBlobs(InternalBuffers[0]);
  Engine.CurrentRecord = InternalBuffers[0];
  if (!Nearest) return Engine.FindKey(Key, FieldCount);
  // The nearest search finds the first key greater than or equal to the entered one.
  if (Engine.FindNearest(Key, FieldCount, ScanCondition::GreaterOrEqual)) return true;
  // Every key is smaller: the nearest record is the last one.
  Engine.GoAfterLast();
  return false;
}

// Filters.

void TVEVDataSet::SetFindFilter(bool On) {
  // Find filtering is ignored while a regular filter is on.
  if (On == FindFiltering || (On && Filtered())) return;
  FindFiltering = On;
  ApplyCursorConditions();
}

void TVEVDataSet::FilterChanged() {
  CheckBrowseMode();
  ApplyCursorConditions();
  // Moves to the first record that passes the new filter.
  First();
}

void TVEVDataSet::ApplyCursorConditions() {
  TVEVLocalCursor& Engine = CheckedCursor(10060);
  // Filter text goes to the cursor; a dataset that keeps its cursor filter refuses filter text and
  // keeps that filter when no text is set.
  if (FilterActive() && !Filter().empty()) {
    if (KeepsCursorFilter()) DatabaseError("A live query result cannot be filtered; use its WHERE clause", this);
    Engine.ApplyFilterText(Filter());
  } else if (!KeepsCursorFilter()) {
    Engine.ClearFilter();
  }
  const bool Handler = FilterActive() && OnFilterRecord();
  // A callback is installed only when an OnFilterRecord handler or a record condition needs one,
  // so plain text filters cost no per-record call.
  if (Handler || HasRecordCondition()) {
    Engine.FilterCallback = [this](TVEVCursor&, uint8_t* Record, const TVEVRecordID&) {
      // Runs the framework in dsFilter state over the engine record; the state and FilterBuffer
      // are restored on return and on throw.
      const TDataSetState Saved = State();
      uint8_t* SavedBuffer = FilterBuffer;
      FilterBuffer = Record;
      SetStateQuietly(dsFilter);
      bool Accept = true;
      try {
        // AcceptRecord decides first; the handler is asked only about records it accepted.
        Accept = AcceptRecord();
        if (Accept && FilterActive() && OnFilterRecord()) OnFilterRecord()(*this, Accept);
      } catch (...) {
        SetStateQuietly(Saved);
        FilterBuffer = SavedBuffer;
        throw;
      }
      SetStateQuietly(Saved);
      FilterBuffer = SavedBuffer;
      return Accept;
    };
  } else {
    Engine.FilterCallback = nullptr;
  }
  // With conditions, the table rebuilds the cursor's record bitmap under the table guard; without
  // them, an existing bitmap is switched off.
  if (Engine.HasConditions()) {
    TVEVLocalCursor::TTableGuard Guard(Engine);
    Engine.Table()->RebuildRecordBitmap(&Engine);
  } else if (Engine.RecordBitmap) {
    Engine.RecordBitmap->Active = 0;
  }
}

}  // namespace vev
