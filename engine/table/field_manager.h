// The field manager of a table: field definitions, record layout, default values and autoincrement counters.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/base/stream.h"
#include "engine/meta/def_lists.h"

namespace vev {

class TVEVBaseSession;
class TVEVTableData;

class TVEVBaseFieldManager {
 public:
  explicit TVEVBaseFieldManager(TVEVTableData* Owner) : TableData(Owner) {}
  TVEVBaseFieldManager(const TVEVBaseFieldManager&) = delete;
  TVEVBaseFieldManager& operator=(const TVEVBaseFieldManager&) = delete;
  virtual ~TVEVBaseFieldManager() = default;

  // In slot order.
  //
  // Advances field FieldNo's counter by its increment (0 counts as 1) and
  // returns it. Past a non-zero AutoincMaxValue the counter restarts at
  // AutoincMinValue when the field cycles, else 20160 "Autoinc max value
  // exceeded". 30402 / 30403 for a field number outside the definitions /
  // the counters.
  virtual int64_t NextAutoincValue(int32_t FieldNo);
  // Writes each field's default value into Record and clears its null bit;
  // BLOB fields and fields without a default keep theirs. A default that does
  // not fit its field raises 20056 "Buffer size exceeded".
  virtual void ApplyDefaults(uint8_t* Record);
  // Before a record is written: each autoincrement field that is null gets a
  // new value; one that holds a value raises the counter to it, so that later
  // values continue above it.
  virtual void AssignAutoincValues(TVEVBaseSession* Session, uint8_t* Record);
  // NextAutoincValue, remembered in the session as the field's last value.
  virtual int64_t GenerateAutoincValue(TVEVBaseSession* Session, int32_t FieldNo);
  // The session's last value of the field; without one 30012 when the session
  // requires it, else the field's counter.
  virtual int64_t GetLastAutoincValue(TVEVBaseSession* Session, int32_t FieldNo);

  // The field definition list in its stored form; loading also lays the
  // fields out and resets the counters.
  void LoadFieldDefs(TVEVStream& Stream);
  void SaveFieldDefs(TVEVStream& Stream) const { FieldDefs.SaveToStream(Stream); }
  // The counters block at Offset in Buffer, advancing Offset.
  void LoadAutoincValues(std::span<const uint8_t> Buffer, int64_t& Offset);
  void SaveAutoincValues(std::span<uint8_t> Buffer, int64_t& Offset) const;

  void CalculateOffsets() { FieldDefs.CalculateOffsets(); }
  // Each autoincrement field's counter takes its AutoincInitialValue, every
  // other field's 0.
  void ResetAutoincValues();
  void MemoryToStored(const uint8_t* Memory, uint8_t* Stored) const;
  void StoredToMemory(const uint8_t* Stored, uint8_t* Memory) const;
  // True when a field has a BLOB base type. 10421 when the first BLOB field
  // has no block size.
  bool HasBlobFields() const;
  // Raises field FieldNo's counter to Value when Value is above it, and
  // remembers Value in the session as the field's last value.
  void RaiseAutoincValue(TVEVBaseSession* Session, int32_t FieldNo, int64_t Value);
  bool RecordsEqual(const uint8_t* Left, const uint8_t* Right) const;

  TVEVFieldDefs FieldDefs;
  TVEVTableData* const TableData;
  // The last issued value of each field, in field order.
  std::vector<int64_t> AutoincValues;

 private:
  void CheckFieldNo(int32_t FieldNo, int32_t DefsCode, int32_t CountersCode) const;
  void RememberInSession(TVEVBaseSession* Session, const TVEVFieldDef& Field, int64_t Value) const;
  void WriteDefault(const TVEVFieldDef& Field, uint8_t* Record) const;
};

}  // namespace vev
