/*
 * Keeps rows in a temporary table of the temporary session, with fields named F1, F2 and so on
 * after the given columns, and returns them in insert order or sorted. Sorting prefers byte-string
 * sort keys, one per row in KeyArena. They are built while rows are appended when PrepareOrder
 * came first, or later by rescanning the records. Sorted then holds row numbers in key order, and
 * Stand reads each row by its record ID. Columns whose types have no sort key are sorted by
 * comparing copied values instead.
 */
#include "engine/sql/ao_result_table.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "engine/base/vev_exception.h"
#include "engine/index/btree_index_manager.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/sort_key.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_blob_stream.h"

namespace vev {

namespace {

constexpr int32_t ResultTableWriteError = 10326;
constexpr int32_t ResultTableReadError = 10327;
constexpr int32_t ResultTableTextTooLong = 10328;

// Column 0 becomes the field "F1".
std::string FieldName(size_t Column) { return "F" + std::to_string(Column + 1); }

}  // namespace

TVEVAOResultTable::TVEVAOResultTable(TVEVAOContext& Context, const std::vector<TVEVAOColumn>& Columns)
    : Context(Context), Columns(Columns), TableName(TemporaryTablePrefix + NewGuidText()) {
  TVEVFieldDefs Fields;
  for (size_t i = 0; i < Columns.size(); ++i) {
    TVEVFieldDef& Field = Fields.InternalAddCreated();
    Field.SetName(FieldName(i));
    TDataType Type = Columns[i].DataType;
    // An auto-increment type is replaced by the data type of its base type, so the copy's field is
    // an ordinary field of that type.
    if (IsAutoIncDataType(Type)) Type = GetDataTypeOfBase(GetBaseDataType(Type));
    Field.SetDataType(Type, Columns[i].Size);
  }
  Cursor = std::make_unique<TVEVLocalCursor>(&Context.TemporarySession(), TableName);
  Cursor->CreateTable(Fields, {}, {});
  try {
    Cursor->OpenTable();
    Buffer = Cursor->AllocateBuffer();
    // The cursor and Reader share Buffer: a fetched or stored record lands in it, and Reader takes
    // the values from it.
    Cursor->CurrentRecord = Buffer;
    Reader.Attach(Cursor->Table(), "");
    Reader.Record = Buffer;
  } catch (...) {
    if (Buffer) Cursor->ReleaseBuffer(Buffer);
    try {
      Cursor->DeleteTable();
    } catch (...) {
    }
    throw;
  }
}

TVEVAOResultTable::~TVEVAOResultTable() {
  try {
    Cursor->FreeBlobStreams(false);
    Cursor->ReleaseBuffer(Buffer);
    Cursor->DeleteTable();
  } catch (...) {
    // A table that cannot be deleted now goes with the temporary database.
  }
}

void TVEVAOResultTable::WriteValue(int32_t Column, const TVEVVariant& Value) {
  const TVEVAOColumn& Target = Columns[static_cast<size_t>(Column)];
  // A null is written as a field without data.
  if (Value.IsNull()) {
    Cursor->WriteField(Buffer, Column, nullptr, 0);
    return;
  }
  if (IsBlobBaseType(Target.BaseType)) {
    TVEVLocalBLOBStream& Stream = Cursor->OpenBlobStream(Column, bmWrite);
    Stream.Write(Value.Data(), Value.DataSize());
    Cursor->CloseBlobField(Column);
    return;
  }
  const TVEVVariant* Source = &Value;
  TVEVVariant Converted;
  // A value of another base type is converted on a copy, which leaves the caller's value as it
  // was.
  if (Value.BaseType() != Target.BaseType) {
    Converted.Assign(Value, true);
    Converted.ConvertTo(Target.BaseType);
    Source = &Converted;
  }
  // A text longer than its column would lose its end: refused, not cut.
  if (IsTextBaseType(Target.BaseType)) {
    // Room counts characters: a narrow text field of memory size 21 holds 20, and a wide one of
    // size 42 also holds 20.
    const int32_t Width = IsWideTextBaseType(Target.BaseType) ? 2 : 1;
    const int32_t Room = Cursor->PhysicalField(Column).MemorySize / Width - 1;
    if (Source->TextLength() > Room)
      throw EVEVException(ResultTableTextTooLong,
                          "Value of column '%s' is too long for the result: %d characters, the column holds %d",
                          {Target.Name, Source->TextLength(), Room});
  }
  Cursor->WriteField(Buffer, Column, Source->Data(), Source->DataSize());
}

void TVEVAOResultTable::Append(TVEVRowSource& Source, const std::vector<int32_t>& SourceColumns) {
  // Every field is written below, each row: the buffer is cleared once.
  if (Rows == 0) Cursor->ClearRecord(Buffer, false);
  TVEVVariant Value;
  for (int32_t i = 0; i < static_cast<int32_t>(Columns.size()); ++i) {
    Source.GetColumnValue(SourceColumns.empty() ? i : SourceColumns[static_cast<size_t>(i)], Value);
    WriteValue(i, Value);
  }
  // The sort key is made from the record before it is posted, so that a
  // duplicate can be left out.
  const size_t KeyStart = KeyArena.size();
  if (KeysValid) {
    // One value without a sort key turns keys off for the whole table, and Order then falls back
    // to comparing values.
    KeysValid = AppendValueKey();
    // Duplicates are looked up on the value key alone, before the row number is added, so two rows
    // with equal key values collide in SeenKeys.
    if (KeysValid && DropDuplicates &&
        !SeenKeys.emplace(KeyArena.data() + KeyStart, KeyArena.size() - KeyStart).second) {
      KeyArena.resize(KeyStart);
      return;
    }
  }
  try {
    Cursor->PostRecord(true);
  } catch (...) {
    // The key bytes of a row that was not posted are taken back, so the keys stay in step with the
    // rows.
    KeyArena.resize(KeyStart);
    throw;
  }
  if (Cursor->LastErrorCode != 0) KeyArena.resize(KeyStart);
  if (Cursor->LastErrorCode != 0)
    throw EVEVException(ResultTableWriteError, "Error importing table. Cannot copy data due to error: %s\r\n",
                        {Cursor->LastErrorText});
  // The row number is Rows before the increment, so the first row gets 0.
  AppendedKey(Rows);
  ++Rows;
}

void TVEVAOResultTable::PrepareOrder(const std::vector<int32_t>& OrderColumns, const std::vector<bool>& Descending,
                                     const std::vector<bool>& NoCase, bool DropDuplicateRows) {
  DropDuplicates = DropDuplicateRows;
  SeenKeys.clear();
  KeyColumns = OrderColumns;
  KeyDescending = Descending;
  KeyNoCase = NoCase;
  KeyArena.clear();
  // KeyOffsets holds one more entry than there are keys: row n's key runs from KeyOffsets[n] to
  // KeyOffsets[n + 1].
  KeyOffsets.assign(1, 0);
  // Keys can be built during appends only while the table has no rows; otherwise SortByKeys builds
  // them from the records.
  KeysValid = Rows == 0 && !OrderColumns.empty();
  for (int32_t Column : OrderColumns)
    if (!SortKeySupports(Columns[static_cast<size_t>(Column)].BaseType)) KeysValid = false;
}

bool TVEVAOResultTable::AppendValueKey() {
  TVEVVariant Value;
  for (size_t k = 0; k < KeyColumns.size(); ++k) {
    Reader.GetColumnValue(KeyColumns[k], Value);
    if (!AppendSortKey(Value, k < KeyDescending.size() && KeyDescending[k], k < KeyNoCase.size() && KeyNoCase[k],
                       KeyArena))
      return false;
  }
  return true;
}

void TVEVAOResultTable::AppendedKey(int64_t Row) {
  if (!KeysValid) return;
  // The row number last: equal values keep their insert order, and no two keys are equal.
  for (int32_t Shift = 56; Shift >= 0; Shift -= 8) KeyArena.push_back(static_cast<char>((Row >> Shift) & 0xFF));
  KeyOffsets.push_back(KeyArena.size());
}

bool TVEVAOResultTable::SortByKeys(const std::vector<int32_t>& OrderColumns, const std::vector<bool>& Descending,
                                   const std::vector<bool>& NoCase) {
  // Keys built during appends are used only when they were made for the same columns, directions
  // and case flags, and one exists for every row.
  const bool Prepared = KeysValid && KeyColumns == OrderColumns && KeyDescending == Descending && KeyNoCase == NoCase &&
                        static_cast<int64_t>(KeyOffsets.size()) == Rows + 1;
  if (!Prepared) {
    PrepareOrder(OrderColumns, Descending, NoCase);
    // PrepareOrder turns keys off once rows exist, so whether keys can be used is decided again
    // here for the rebuild from the records.
    KeysValid = !OrderColumns.empty();
    for (int32_t Column : OrderColumns)
      if (!SortKeySupports(Columns[static_cast<size_t>(Column)].BaseType)) KeysValid = false;
    Cursor->GoBeforeFirst();
    // Each fetch fills Buffer, which Reader reads. A value without a sort key stops the scan, and
    // the call then returns false.
    for (int64_t Row = 0; KeysValid && Cursor->FetchRecord(grmNext) == frOk; ++Row) {
      KeysValid = AppendValueKey();
      AppendedKey(Row);
    }
  }
  if (!KeysValid) return false;
  SortKeyArena();
  return true;
}

namespace {

// The first 8 bytes of a key as a number (shorter keys padded with 0), so
// that most comparisons of the sort are one integer comparison.
uint64_t KeyPrefix(const char* Key, size_t Size) {
  uint64_t Prefix = 0;
  // A 3-byte key ab cd ef gives the prefix ab cd ef 00 00 00 00 00.
  for (size_t i = 0; i < 8; ++i) Prefix = (Prefix << 8) | (i < Size ? static_cast<uint8_t>(Key[i]) : 0);
  return Prefix;
}

}  // namespace

void TVEVAOResultTable::SortKeyArena() {
  struct TEntry {
    uint64_t Prefix;
    int64_t Row;
  };
  std::vector<TEntry> Entries(KeyOffsets.size() - 1);
  for (size_t i = 0; i < Entries.size(); ++i)
    Entries[i] = {KeyPrefix(KeyArena.data() + KeyOffsets[i], KeyOffsets[i + 1] - KeyOffsets[i]), static_cast<int64_t>(i)};
  auto Key = [&](int64_t Row) {
    const size_t Start = KeyOffsets[static_cast<size_t>(Row)];
    return std::string_view(KeyArena.data() + Start, KeyOffsets[static_cast<size_t>(Row) + 1] - Start);
  };
  std::sort(Entries.begin(), Entries.end(), [&](const TEntry& A, const TEntry& B) {
    // Equal prefixes fall back to the whole keys. Since each key ends in its row number, no two
    // keys are equal, and the order is fully decided.
    if (A.Prefix != B.Prefix) return A.Prefix < B.Prefix;
    return Key(A.Row) < Key(B.Row);
  });
  Sorted.resize(Entries.size());
  for (size_t i = 0; i < Entries.size(); ++i) Sorted[i] = Entries[i].Row;
  // Rows appended after this get no keys, and the duplicate set is freed; KeyArena is kept for
  // CurrentKey.
  KeysValid = false;
  SortedByKeys = true;
  std::unordered_set<std::string>().swap(SeenKeys);
}

std::string_view TVEVAOResultTable::CurrentKey() const {
  const size_t Row = static_cast<size_t>(Sorted[Position]);
  // Valid only after a sort by keys; the last 8 bytes, which hold the row number, are left out.
  return std::string_view(KeyArena.data() + KeyOffsets[Row], KeyOffsets[Row + 1] - KeyOffsets[Row] - 8);
}

void TVEVAOResultTable::Order(const std::vector<int32_t>& OrderColumns, const std::vector<bool>& Descending,
                              const std::vector<bool>& NoCase) {
  Sorted.clear();
  SortedByKeys = false;
  // Returns here when the keys were sorted, or when the column list is empty, which keeps insert
  // order.
  if (OrderColumns.empty() || SortByKeys(OrderColumns, Descending, NoCase)) return;
  Sorted.clear();
  // Types without a sort key (BLOBs, logicals, extended reals, NaN): by comparing values.
  std::vector<TVEVAORow> Keys;
  Keys.reserve(static_cast<size_t>(Rows));
  Cursor->GoBeforeFirst();
  while (Cursor->FetchRecord(grmNext) == frOk) {
    Keys.emplace_back();
    Keys.back().CopyFrom(Reader, OrderColumns);
  }
  Sorted.resize(Keys.size());
  for (size_t i = 0; i < Sorted.size(); ++i) Sorted[i] = static_cast<int64_t>(i);
  auto Less = [&](int64_t A, int64_t B) {
    for (size_t k = 0; k < OrderColumns.size(); ++k) {
      const bool IgnoreCase = k < NoCase.size() && NoCase[k];
      const int32_t Result = Keys[static_cast<size_t>(A)][static_cast<int32_t>(k)].Compare(
          Keys[static_cast<size_t>(B)][static_cast<int32_t>(k)], false, false, IgnoreCase);
      if (Result == 0) continue;
      // A sorts before B when Compare gives 1 for an ascending column or 2 for a descending one.
      return (k < Descending.size() && Descending[k]) ? Result == 2 : Result == 1;
    }
    return false;
  };
  // The sort is stable, so rows with equal values keep their insert order, as the row numbers in
  // the keys do.
  std::stable_sort(Sorted.begin(), Sorted.end(), Less);
}

bool TVEVAOResultTable::Stand(size_t NewPosition) {
  Position = NewPosition;
  // Past the last sorted row the call returns false; Position still moves, so every later Next
  // also returns false.
  if (Position >= Sorted.size()) return false;
  // A temporary table's record n (in insert order) has the record ID (n, 0):
  // read straight into the buffer, without positioning the cursor.
  const TVEVRecordID RecordID{static_cast<int32_t>(Sorted[Position]), 0};
  if (!Cursor->Table()->ReadStoredRecord(Cursor.get(), RecordID, Buffer))
    throw EVEVException(ResultTableReadError, "Error retrieving record");
  return true;
}

bool TVEVAOResultTable::First() {
  // Without a sort, rows come in cursor order from the first record.
  if (!Sorted.empty()) return Stand(0);
  Cursor->GoBeforeFirst();
  return Cursor->FetchRecord(grmNext) == frOk;
}

bool TVEVAOResultTable::Next() {
  if (!Sorted.empty()) return Stand(Position + 1);
  return Cursor->FetchRecord(grmNext) == frOk;
}

}  // namespace vev
