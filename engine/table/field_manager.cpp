// The field manager of a table: field definitions, record layout, default values and autoincrement counters.
#include "engine/table/field_manager.h"

#include <cstring>

#include "engine/base/vev_exception.h"
#include "engine/table/base_session.h"
#include "engine/meta/default_expression.h"
#include "engine/table/record_layout.h"
#include "engine/value/variant.h"

namespace vev {

namespace {

// The integer at Data, Size bytes little-endian, sign-extended for the signed
// base types so that an explicit negative value does not read as a huge one.
int64_t ReadAutoincField(const uint8_t* Data, int32_t Size, TBaseDataType Type) {
  uint64_t Bits = 0;
  // Bytes are read from the highest one down, so {0xFE, 0xFF} with Size 2 builds 0xFFFE.
  for (int32_t I = Size; I-- > 0;) Bits = (Bits << 8) | Data[I];
  const bool Signed = Type >= bdtShortInt && Type <= bdtLargeInt;
  // The Size < 8 guard keeps the shift below 64 bits. Continuing the example for a signed type,
  // bit 15 is set, so every bit from 16 upward is set and the result is -2.
  if (Signed && Size < 8 && (Bits >> (8 * Size - 1)) & 1) Bits |= ~uint64_t{0} << (8 * Size);
  return static_cast<int64_t>(Bits);
}

// The low Size bytes of Value, little-endian.
void WriteAutoincField(uint8_t* Data, int32_t Size, int64_t Value) {
  auto Bits = static_cast<uint64_t>(Value);
  // At most 8 bytes are written, and any bytes of a longer field are left untouched. For example,
  // -2 with Size 2 writes FE FF.
  for (int32_t I = 0; I < Size && I < 8; ++I, Bits >>= 8) Data[I] = static_cast<uint8_t>(Bits);
}

}  // namespace

void TVEVBaseFieldManager::CheckFieldNo(int32_t FieldNo, int32_t DefsCode, int32_t CountersCode) const {
  if (FieldNo < 0 || FieldNo >= FieldDefs.Count()) throw EVEVException(DefsCode, "Field #%d not found", {FieldNo});
  // The counters can be fewer than the definitions, because LoadAutoincValues replaces them with
  // the stored block as it stands.
  if (FieldNo >= static_cast<int32_t>(AutoincValues.size()))
    throw EVEVException(CountersCode, "Field #%d not found", {FieldNo});
}

int64_t TVEVBaseFieldManager::NextAutoincValue(int32_t FieldNo) {
  CheckFieldNo(FieldNo, 30402, 30403);
  const TVEVFieldDef& Field = FieldDefs.Item(FieldNo);
  const int64_t Step = Field.AutoincIncrement != 0 ? Field.AutoincIncrement : 1;
  int64_t Next = 0;
  // A counter that would leave the 64-bit range is past any maximum.
  const bool Overflow = __builtin_add_overflow(AutoincValues[FieldNo], Step, &Next);
  if (Overflow || (Field.AutoincMaxValue != 0 && Next > Field.AutoincMaxValue)) {
    if (!Field.AutoincCycled)
      throw EVEVException(20160, "Autoinc max value exceeded for field '%s'", {Field.Name()});
    Next = Field.AutoincMinValue;
  }
  // The counter changes only on success, so a throw leaves it as it was.
  AutoincValues[FieldNo] = Next;
  return Next;
}

void TVEVBaseFieldManager::WriteDefault(const TVEVFieldDef& Field, uint8_t* Record) const {
  uint8_t* Target = Record + Field.MemoryOffset;
  // Value starts with the field's base type, so the conversion below is needed only when the
  // default produced another type.
  TVEVVariant Value(Field.BaseDataType);
  if (Field.DefaultExpression()) {
    // A default expression takes precedence over DefaultValue and is evaluated again for each
    // record.
    Field.DefaultExpression()->Evaluate(Value);
  } else {
    Value.Assign(Field.DefaultValue(), false);
  }
  // A default of another type would put foreign bytes into the field.
  if (Value.BaseType() != Field.BaseDataType) Value.ConvertTo(Field.BaseDataType);
  // Zeroing first means that a value shorter than the field leaves zeros, not old bytes, in the
  // rest of the field.
  std::memset(Target, 0, Field.MemorySize);
  Value.GetRawData(Target, Field.MemorySize);
}

void TVEVBaseFieldManager::ApplyDefaults(uint8_t* Record) {
  if (!Record) throw EVEVException(30460, "Nil pointer occured");
  for (int32_t I = 0; I < FieldDefs.Count(); ++I) {
    const TVEVFieldDef& Field = FieldDefs.Item(I);
    if (IsBlobBaseType(Field.BaseDataType) || Field.DefaultValue().IsNull()) continue;
    WriteDefault(Field, Record);
    SetFieldNull(Record, I, false);
  }
}

void TVEVBaseFieldManager::AssignAutoincValues(TVEVBaseSession* Session, uint8_t* Record) {
  if (!Record) throw EVEVException(30461, "Nil pointer occured");
  for (int32_t I = 0; I < FieldDefs.Count(); ++I) {
    const TVEVFieldDef& Field = FieldDefs.Item(I);
    if (!IsAutoIncDataType(Field.DataType)) continue;
    uint8_t* Data = Record + Field.MemoryOffset;
    // A null field is filled in from the counter. A field holding a value raises the counter
    // instead, so an explicit 100 over a counter of 5 makes the next generated value 101.
    if (IsFieldNull(Record, I)) {
      WriteAutoincField(Data, Field.MemorySize, GenerateAutoincValue(Session, I));
      SetFieldNull(Record, I, false);
    } else {
      RaiseAutoincValue(Session, I, ReadAutoincField(Data, Field.MemorySize, Field.BaseDataType));
    }
  }
}

void TVEVBaseFieldManager::RememberInSession(TVEVBaseSession* Session, const TVEVFieldDef& Field,
                                             int64_t Value) const {
  // Without a session the value is not remembered anywhere.
  if (Session) Session->SetSequenceValue({Field.ObjectID, Field.Name(), Value});
}

int64_t TVEVBaseFieldManager::GenerateAutoincValue(TVEVBaseSession* Session, int32_t FieldNo) {
  const int64_t Value = NextAutoincValue(FieldNo);
  RememberInSession(Session, FieldDefs.Item(FieldNo), Value);
  return Value;
}

int64_t TVEVBaseFieldManager::GetLastAutoincValue(TVEVBaseSession* Session, int32_t FieldNo) {
  CheckFieldNo(FieldNo, 30462, 30463);
  const TVEVFieldDef& Field = FieldDefs.Item(FieldNo);
  if (Session) {
    // The session's own last value comes before the shared counter, which other sessions using
    // this table may have advanced since.
    if (const auto* Last = Session->FindSequenceValueById(Field.ObjectID)) return Last->Value;
    if (Session->RequireSequenceLastValue)
      throw EVEVException(30012, "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first",
                          {Field.Name()});
  }
  return AutoincValues[FieldNo];
}

void TVEVBaseFieldManager::RaiseAutoincValue(TVEVBaseSession* Session, int32_t FieldNo, int64_t Value) {
  CheckFieldNo(FieldNo, 30464, 30465);
  // Values equal to or below the counter are ignored and are not remembered in the session either.
  if (Value <= AutoincValues[FieldNo]) return;
  AutoincValues[FieldNo] = Value;
  RememberInSession(Session, FieldDefs.Item(FieldNo), Value);
}

void TVEVBaseFieldManager::LoadFieldDefs(TVEVStream& Stream) {
  FieldDefs.LoadFromStream(Stream);
  // Offsets depend on the definitions just loaded, and the counters are resized to the new field
  // count, so this order is required. A later LoadAutoincValues may overwrite the counters.
  CalculateOffsets();
  ResetAutoincValues();
}

void TVEVBaseFieldManager::LoadAutoincValues(std::span<const uint8_t> Buffer, int64_t& Offset) {
  AutoincValues = LoadAutoincCounters(Buffer, Offset);
}

void TVEVBaseFieldManager::SaveAutoincValues(std::span<uint8_t> Buffer, int64_t& Offset) const {
  SaveAutoincCounters(Buffer, Offset, AutoincValues);
}

void TVEVBaseFieldManager::ResetAutoincValues() {
  // Every counter is set to 0 first, so non-autoincrement fields keep 0.
  AutoincValues.assign(FieldDefs.Count(), 0);
  for (int32_t I = 0; I < FieldDefs.Count(); ++I) {
    const TVEVFieldDef& Field = FieldDefs.Item(I);
    if (IsAutoIncDataType(Field.DataType)) AutoincValues[I] = Field.AutoincInitialValue;
  }
}

void TVEVBaseFieldManager::MemoryToStored(const uint8_t* Memory, uint8_t* Stored) const {
  if (!Memory || !Stored) throw EVEVException(30466, "Nil pointer occured");
  // The pointers are checked here. The free function relies on the buffer sizes given in its
  // declaration.
  vev::MemoryToStored(FieldDefs, Memory, Stored);
}

void TVEVBaseFieldManager::StoredToMemory(const uint8_t* Stored, uint8_t* Memory) const {
  if (!Memory || !Stored) throw EVEVException(30467, "Nil pointer occured");
  vev::StoredToMemory(FieldDefs, Stored, Memory);
}

bool TVEVBaseFieldManager::HasBlobFields() const {
  for (int32_t I = 0; I < FieldDefs.Count(); ++I) {
    const TVEVFieldDef& Field = FieldDefs.Item(I);
    if (!IsBlobBaseType(Field.BaseDataType)) continue;
    // The check returns at the first BLOB field, so later BLOB fields are not checked.
    if (Field.BlobBlockSize <= 0)
      throw EVEVException(10421, "BLOB block size should be > 0 for field %s", {Field.Name()});
    return true;
  }
  return false;
}

bool TVEVBaseFieldManager::RecordsEqual(const uint8_t* Left, const uint8_t* Right) const {
  if (!Left || !Right) throw EVEVException(30468, "Nil pointer occured");
  return vev::RecordsEqual(FieldDefs, Left, Right);
}

}  // namespace vev
