// The dataset base of the data-access layer: states, the ring of record buffers, navigation, editing, fields and events.
//
// A dataset shows the records of a storage through a ring of record buffers.
// Buffers[0 .. RecordCountInRing-1] hold consecutive records in the storage's
// order, ActiveRecord is the one the fields show, and CurrentRecord is the
// buffer whose record the storage's cursor stands on (-1: unknown). One
// buffer more than the ring's size is kept as the target of every fetch
// (Buffers[RecordCountInRing]); a successful fetch rotates it into the ring.
//
// States:
//
//   dsInactive --Open--> dsBrowse --Edit--> dsEdit ---Post/Cancel--> dsBrowse
//                          |  ^                (Edit on an empty dataset
//                          |  +--Post/Cancel--  starts an insert instead)
//                          +--Insert/Append--> dsInsert
//   any state --Close--> dsInactive (an edit or insert is cancelled first)
//
// dsSetKey (SetKey, EditKey) is key entry: field assignments go to the key
// buffer, and GotoKey / GotoNearest search with it and return to dsBrowse;
// Post and CheckBrowseMode keep the key, Cancel restores the one before.
//
// dsCalcFields and dsFilter are entered for the duration of a calculation or
// a filter callback; GetActiveRecordBuffer answers the buffer of the state.
//
// A storage derives from this class and fills the protected slots. Its
// destructor must call CloseForDestruction(): the slots are gone by the time
// this base's destructor runs.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/stream.h"
#include "engine/components/component.h"
#include "engine/components/dataset_types.h"
#include "engine/components/field.h"
#include "engine/components/field_defs.h"

namespace vev {

class TDataSource;

// What an OnPostError, OnEditError or OnDeleteError handler answers.
enum class TDataAction : uint8_t { daFail, daAbort, daRetry };

// Raised when an error handler answers daAbort: a silent stop.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// A stream over a BLOB field of a dataset's record. Close stores what was
// written in the record and raises what storing raises; a stream freed
// without Close closes quietly.
class TBlobStream : public TVEVStream {
 public:
  virtual void Close() = 0;
};

using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TDataSetErrorEvent = std::function<void(TDataSet&, const std::exception&, TDataAction&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& Accept)>;

class TDataSet : public TComponent {
 public:
  TDataSet();
  ~TDataSet() override;

  TDataSetState State() const { return CurrentState; }
  bool Active() const { return CurrentState != dsInactive; }
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  // A field of the record being edited or inserted was written.
  bool Modified() const { return RecordModified; }
  bool Bof() const { return AtBof; }
  bool Eof() const { return AtEof; }
  bool IsEmpty() const { return RecordCountInRing == 0 && CurrentState != dsInsert; }

  // Navigation (each posts a pending change first).
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves by Distance records; answers how far it got.
  int32_t MoveBy(int32_t Distance);
  // Reads the records around the active one again.
  void Refresh();
  // The number of records; -1 when the storage cannot tell.
  virtual int64_t RecordCount() { return -1; }
  // 1-based number of the active record; -1 when unknown.
  virtual int64_t RecNo() { return -1; }
  virtual void SetRecNo(int64_t Value) { (void)Value; }

  // Bookmarks: empty when none is available.
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& Bookmark);
  virtual bool BookmarkValid(const TBookmark& Bookmark) { return !Bookmark.empty(); }
  virtual int32_t CompareBookmarks(const TBookmark& Left, const TBookmark& Right);

  // Editing.
  void Insert();
  void Append();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  // Posts (when modified) or cancels a pending change; dsSetKey posts.
  void CheckBrowseMode();
  virtual bool CanModify() const { return true; }

  // Key entry and key searches over the storage's current index. SetKey
  // enters dsSetKey with an empty key, EditKey with the last one; the
  // searches leave dsSetKey. GotoKey stands on the first record whose key
  // equals the key buffer over KeyFieldCount leading index fields and
  // answers false, staying put, when there is none; GotoNearest stands on
  // the first record at or after the key (on the last record when every key
  // is smaller). FindKey / FindNearest set the leading index fields to
  // KeyValues (KeyFieldCount becomes their number) and search.
  void SetKey();
  void EditKey();
  bool GotoKey();
  void GotoNearest();
  bool FindKey(const std::vector<const TVEVVariant*>& KeyValues);
  void FindNearest(const std::vector<const TVEVVariant*>& KeyValues);
  // The number of leading index fields a key search compares; SetKey sets
  // it to all of them. Set only in dsSetKey, from 0 (all) to the number of
  // index fields.
  int32_t KeyFieldCount() const { return KeyFields; }
  void SetKeyFieldCount(int32_t Value);
  // The fields of the storage's current index, in key order; empty without
  // an index.
  virtual std::vector<TField*> IndexFields() const { return {}; }

  // Finds the first, next, prior or last record that the filter (Filter and
  // OnFilterRecord) lets through, also while Filtered is off, and stands on
  // it; Found tells whether the last find did.
  bool FindFirst() { return FindRecord(true, true); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool FindLast() { return FindRecord(true, false); }
  bool Found() const { return FoundFlag; }

  // Fields.
  TFieldDefs& FieldDefs() { return FieldDefinitions; }
  const TFieldDefs& FieldDefs() const { return FieldDefinitions; }
  int32_t FieldCount() const { return static_cast<int32_t>(FieldList.size()); }
  TField& Fields(int32_t Index) const { return *FieldList.at(static_cast<size_t>(Index)); }
  // By name, ignoring case; nullptr when none.
  TField* FindField(const std::string& Name) const;
  // "Field '<name>' not found" when none.
  TField& FieldByName(const std::string& Name) const;
  // A persistent field: kept across opens. The dataset must be inactive.
  TField& AddField(std::unique_ptr<TField> Field);
  // The field's value in the active record buffer, in the native format;
  // false when null. The storage reads data fields; calculated and lookup
  // fields come from the calculated area.
  virtual bool GetFieldData(const TField& Field, void* Buffer);
  // Writes a native value (nullptr: null) into the active record buffer.
  virtual void SetFieldData(TField& Field, const void* Buffer);
  // A stream over a BLOB field of the active record. The storage's own.
  virtual std::unique_ptr<TBlobStream> CreateBlobStream(TField& Field, TBlobStreamMode Mode);

  // The value of ResultField in the first record whose KeyFields (';'-
  // separated) equal KeyValues; a null Result when there is none or the
  // dataset is closed. Does not move the dataset.
  void Lookup(const std::string& KeyFields, const std::vector<const TVEVVariant*>& KeyValues,
              const std::string& ResultField, TVEVVariant& Result);

  // Filtering: the storage applies Filter while Filtered is set, and asks
  // OnFilterRecord about each record.
  const std::string& Filter() const { return FilterText; }
  void SetFilter(const std::string& Text);
  bool Filtered() const { return FilterOn; }
  void SetFiltered(bool Value);
  uint8_t FilterOptions() const { return FilterOptionBits; }
  void SetFilterOptions(uint8_t Value);
  const TFilterRecordEvent& OnFilterRecord() const { return FilterRecordHandler; }
  void SetOnFilterRecord(TFilterRecordEvent Handler);

  // Records kept in the ring (at least 1).
  int32_t BufferCount() const { return RingSize; }
  void SetBufferCount(int32_t Count);

  bool AutoCalcFields = true;

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;

 protected:
  // The storage's slots.
  virtual uint8_t* AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(uint8_t*& Buffer) = 0;
  virtual TGetResult GetRecord(uint8_t* Buffer, TGetMode Mode, bool DoCheck) = 0;
  virtual int32_t GetRecordSize() const = 0;
  // Opens the storage; fills FieldDefs, creates default fields
  // (CreateFields) and binds them (BindFields).
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitRecord(uint8_t* Buffer) = 0;
  virtual void InternalInsert() {}
  virtual void InternalEdit() {}
  virtual void InternalPost() = 0;
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  virtual void InternalRefresh() {}
  // Positions the storage on the record of Buffer.
  virtual void InternalSetToRecord(uint8_t* Buffer) = 0;
  virtual void InternalGotoBookmark(const TBookmark& Bookmark) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(const uint8_t* Buffer) const = 0;
  virtual void SetBookmarkFlag(uint8_t* Buffer, TBookmarkFlag Flag) = 0;
  virtual TBookmark GetBookmarkData(const uint8_t* Buffer) const = 0;
  virtual void SetBookmarkData(uint8_t* Buffer, const TBookmark& Bookmark) = 0;
  // Opening and closing around InternalOpen / InternalClose.
  virtual void OpenCursor();
  virtual void CloseCursor();
  // Sets up the record buffer for a new record; the base runs
  // InternalInitRecord, clears the calculated area and marks it inserted.
  virtual void InitRecord(uint8_t* Buffer);
  virtual void ClearCalcFields(uint8_t* Buffer);
  // Fills the calculated and lookup fields of Buffer (state dsCalcFields).
  virtual void CalculateFields(uint8_t* Buffer);
  // The filter settings changed while the dataset is active.
  virtual void FilterChanged() {}
  // A find applies the filter although Filtered is off (On), and drops it
  // again afterwards (Off). The storage's own; nothing here.
  virtual void SetFindFilter(bool On) { (void)On; }
  // Moves the storage's position to the record the key buffer Key selects
  // (Nearest: at or after it) over FieldCount leading index fields (0: all);
  // false when there is none, the position then after the last record for
  // Nearest and unchanged otherwise. Here: no key searches.
  virtual bool InternalGotoKey(const uint8_t* Key, int32_t FieldCount, bool Nearest);
  // Empties a key buffer (no defaults).
  virtual void InitKeyBuffer(uint8_t* Buffer) { InternalInitRecord(Buffer); }
  // The finds: from the first (last) record with Restart, else from the
  // active one, forward or backward, with the filter applied meanwhile.
  bool FindRecord(bool Restart, bool GoForward);
  virtual void DoOnNewRecord();
  // Something the dataset's sources should hear about.
  virtual void DataEvent(TDataEvent Event, TField* Field = nullptr);

  // Fields from FieldDefs for every definition that has no persistent field.
  void CreateFields();
  // Frees the default fields.
  void DestroyFields();
  // Numbers data fields after FieldDefs and lays out the calculated area:
  // CalcFieldsSize is its size afterwards.
  void BindFields(bool Binding);
  void GetCalcFields(uint8_t* Buffer);
  // The buffer the fields read and write in the current state; nullptr for
  // an empty dataset in browse state.
  uint8_t* GetActiveRecordBuffer() const;
  uint8_t* ActiveBuffer() const { return Buffers.at(static_cast<size_t>(ActiveRecord)); }
  bool GetCalcFieldData(const uint8_t* Buffer, const TField& Field, void* Data) const;
  void SetCalcFieldData(uint8_t* Buffer, const TField& Field, const void* Data);
  void CheckActive() const;
  void CheckInactive() const;
  void CheckCanModify() const;
  void SetState(TDataSetState Value);
  void SetModified(bool Value) { RecordModified = Value; }
  // Enters or leaves a passing state (dsFilter, dsCalcFields) without telling
  // anyone.
  void SetStateQuietly(TDataSetState Value) { CurrentState = Value; }
  // After the storage moved on its own: the ring is re-read around the
  // storage's current record (Exact: that record must be there).
  void Resync(bool Exact, bool Center);
  void UpdateCursorPos();
  void CursorPosChanged() { CurrentRecord = -1; }
  // Closes without the events, swallowing errors: for destructors.
  void CloseForDestruction() noexcept;
  // Runs Operation; on failure asks ErrorEvent whether to retry or abort.
  void CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent);
  void CheckRequiredFields();
  void DoEvent(const TDataSetNotifyEvent& Event) {
    if (Event && !Destroying) Event(*this);
  }

  // Where a buffer's calculated area starts; the storage sets it on open.
  int32_t CalcFieldsOffset = 0;
  int32_t CalcFieldsSize = 0;
  // The buffer the filter callback and the calculations work on.
  uint8_t* FilterBuffer = nullptr;
  uint8_t* CalcBuffer = nullptr;
  bool Destroying = false;

  void Notification(TComponent* Component, TOperation Operation) override;

 private:
  friend class TDataSource;
  friend class TField;

  // Key entry: the key buffer and the key it replaced, for Cancel.
  void EnterKeyState(bool Clear);
  void LeaveKeyState(bool Keep);
  bool SearchKey(bool Nearest);
  void SetKeyFields(const std::vector<const TVEVVariant*>& KeyValues);
  void FreeKeyBuffers() noexcept;
  // Restores the filter state after a find, swallowing a second failure.
  void DropFindFilterQuietly() noexcept;
  bool GetNextRecord();
  bool GetPriorRecord();
  int32_t GetNextRecords();
  int32_t GetPriorRecords();
  void SetCurrentRecord(int32_t Index);
  void MoveBuffer(int32_t From, int32_t To);
  void ActivateBuffers();
  void ClearBuffers();
  void AllocateRing();
  void FreeRing() noexcept;
  void BeginInsertAppend();
  void EndInsertAppend();
  void CloseInternal(bool WithEvents);
  void ResyncAfterChange();

  TDataSetState CurrentState = dsInactive;
  bool RecordModified = false;
  bool AtBof = true;
  bool AtEof = true;
  int32_t RingSize = 1;
  std::vector<uint8_t*> Buffers;
  int32_t RecordCountInRing = 0;
  int32_t ActiveRecord = 0;
  int32_t CurrentRecord = -1;
  TFieldDefs FieldDefinitions;
  std::vector<std::unique_ptr<TField>> FieldList;
  std::string FilterText;
  bool FilterOn = false;
  uint8_t FilterOptionBits = 0;
  TFilterRecordEvent FilterRecordHandler;
  std::vector<TDataSource*> Sources;
  uint8_t* KeyBuffer = nullptr;
  uint8_t* SavedKeyBuffer = nullptr;
  int32_t KeyFields = 0;
  int32_t SavedKeyFields = 0;
  bool FoundFlag = false;
};

}  // namespace vev
