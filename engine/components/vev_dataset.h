// The engine's dataset: the data-access layer's dataset over an engine cursor.
//
// Record buffers are cursor buffers: the stored record (RecordSize bytes),
// the 6-byte bookmark, the bookmark flag, then the calculated area. The
// dataset holds its database component only while a usage bit is set; the
// first bit finds and connects it, clearing the last releases it.
//
// Dates: the engine keeps a DATE as the day number from 1 January of year 1
// (day 1) and a TIME in milliseconds, which are the layer's native forms as
// they are; a DATETIME (day, milliseconds) becomes the layer's milliseconds
// since day 0 and back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/components/database_client.h"
#include "engine/components/dataset.h"
#include "engine/session/local_cursor.h"

namespace vev {

class TVEVDatabase;
class TVEVDataSet;

// Usage bits: the reasons a dataset holds its database component.
constexpr int32_t ubCursor = 0;
constexpr int32_t ubTableMaintenance = 3;
constexpr int32_t ubFieldDefs = 4;
constexpr int32_t ubIndexDefs = 5;
constexpr int32_t ubRepair = 11;

// A stream over one BLOB field of the dataset's active record. Writes mark
// it modified; Close (or, failing that, the destructor) stores a modified
// value in the record buffer and tells the dataset the field changed.
class TVEVBLOBStream : public TBlobStream {
 public:
  // 10106 for a write mode on a read-only dataset.
  TVEVBLOBStream(TVEVDataSet& DataSet, TField& Field, TBlobStreamMode Mode);
  // Closes, ignoring an error: call Close to see it.
  ~TVEVBLOBStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t GetSize() override;
  // Stores a modified value in the record buffer; raises what storing raises.
  void Close() override;

 private:
  TVEVDataSet& DataSet;
  TField& Field;
  const TBlobStreamMode Mode;
  TVEVLocalCursor* Cursor = nullptr;
  uint8_t* Record = nullptr;
  TVEVLocalBLOBStream* Stream = nullptr;
  bool Modified = false;
  bool Closed = false;
};

class TVEVDataSet : public TDataSet, public TVEVDatabaseClient {
 public:
  TVEVDataSet();
  ~TVEVDataSet() override;

  // Operations in slot order.

  // The database component disconnects: close.
  void CloseForDatabase() override;
  // Sets or clears one reason to hold the database component.
  virtual void SetUsageBit(int32_t Bit, bool On);
  // A cursor for the dataset, opened; none here.
  virtual std::unique_ptr<TVEVLocalCursor> MakeTableCursor() { return nullptr; }
  // Frees the cursor unless it was handed in from outside.
  virtual void DropTableCursor();
  virtual void CursorOpened() {}

  static const char* CurrentVersion() { return "6.09 "; }
  const std::string& DatabaseName() const { return DatabaseNameText; }
  // "MEMORY" (any case) sets InMemory.
  void SetDatabaseName(const std::string& Value);
  const std::string& SessionName() const { return SessionNameText; }
  void SetSessionName(const std::string& Value);
  bool InMemory() const { return InMemoryFlag; }
  void SetInMemory(bool Value);
  bool ReadOnly() const { return ReadOnlyFlag; }
  void SetReadOnly(bool Value) { ReadOnlyFlag = Value; }
  // The database component while a usage bit is set.
  TVEVDatabase* Database() const { return DatabaseComponent; }
  TVEVLocalCursor* Cursor() const { return CursorPtr; }
  bool UsageBit(int32_t Bit) const { return (UsageBits & (1u << Bit)) != 0; }

  int64_t RecordCount() override;
  int64_t RecNo() override;
  void SetRecNo(int64_t Value) override;
  bool BookmarkValid(const TBookmark& Bookmark) override;
  int32_t CompareBookmarks(const TBookmark& Left, const TBookmark& Right) override;
  bool GetFieldData(const TField& Field, void* Buffer) override;
  void SetFieldData(TField& Field, const void* Buffer) override;
  std::unique_ptr<TBlobStream> CreateBlobStream(TField& Field, TBlobStreamMode Mode) override;
  bool CanModify() const override { return !ReadOnlyFlag; }
  // The dataset fields of the cursor's current index; the key ends at a
  // column the dataset does not show.
  std::vector<TField*> IndexFields() const override;

 protected:
  friend class TVEVBLOBStream;

  uint8_t* AllocRecordBuffer() override;
  void FreeRecordBuffer(uint8_t*& Buffer) override;
  TGetResult GetRecord(uint8_t* Buffer, TGetMode Mode, bool DoCheck) override;
  int32_t GetRecordSize() const override;
  void OpenCursor() override;
  void CloseCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return CursorPtr != nullptr && CursorPtr->IsOpen(); }
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitRecord(uint8_t* Buffer) override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalSetToRecord(uint8_t* Buffer) override;
  void InternalGotoBookmark(const TBookmark& Bookmark) override;
  TBookmarkFlag GetBookmarkFlag(const uint8_t* Buffer) const override;
  void SetBookmarkFlag(uint8_t* Buffer, TBookmarkFlag Flag) override;
  TBookmark GetBookmarkData(const uint8_t* Buffer) const override;
  void SetBookmarkData(uint8_t* Buffer, const TBookmark& Bookmark) override;
  void FilterChanged() override;
  void SetFindFilter(bool On) override;
  bool InternalGotoKey(const uint8_t* Key, int32_t FieldCount, bool Nearest) override;
  void InitKeyBuffer(uint8_t* Buffer) override;
  void Notification(TComponent* Component, TOperation Operation) override;

  // The cursor's filter and callback from Filter, Filtered (or a find in
  // progress), OnFilterRecord and AcceptRecord; rebuilds the cursor's record
  // bitmap.
  void ApplyCursorConditions();
  // A further condition of a derived dataset (the master link); true here.
  virtual bool AcceptRecord() { return true; }
  // A cursor whose own filter belongs to what it shows (a query's WHERE):
  // the dataset's filter may not replace it.
  virtual bool KeepsCursorFilter() const { return false; }
  virtual bool HasRecordCondition() const { return false; }
  // The cursor; 20001-style "Nil pointer occured" with Code when there is none.
  TVEVLocalCursor& CheckedCursor(int32_t Code) const;
  // Raises the cursor's last error as EVEVEngineError.
  void CheckCursorError() const;
  // Engine field definitions to the layer's.
  void ReadFieldDefsFrom(const TVEVLocalCursor& From);

  std::unique_ptr<TVEVLocalCursor> OwnedCursor;
  TVEVLocalCursor* CursorPtr = nullptr;

 private:
  // Reads the record at Bookmark into Buffer; false when it cannot.
  bool ReadRecordAt(const TBookmark& Bookmark, uint8_t* Buffer);
  // Frees the BLOB values the engine keeps attached to Buffer.
  void ReleaseBlobs(uint8_t* Buffer);
  void FreeEditCopy() noexcept;
  // Filtered, or a find applies the filter for its search.
  bool FilterActive() const { return Filtered() || FindFiltering; }
  // 20019 in key entry for a field outside the current index.
  void CheckKeyField(const TField& Field) const;

  std::string DatabaseNameText;
  std::string SessionNameText;
  bool InMemoryFlag = false;
  bool ReadOnlyFlag = false;
  TVEVDatabase* DatabaseComponent = nullptr;
  uint32_t UsageBits = 0;
  // The record as it was when editing began.
  uint8_t* OldRecord = nullptr;
  std::array<uint8_t*, 6> InternalBuffers{};
  bool FindFiltering = false;
};

}  // namespace vev
