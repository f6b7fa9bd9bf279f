// How the fields of a dBase table are kept in an engine table: the engine type of each dBase type, and each value as an engine value.
#include "app/legacy/dbase_field_mapping.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "app/legacy/legacy_errors.h"
#include "engine/base/vev_exception.h"
#include "engine/meta/meta_defs.h"

namespace vev {

namespace {

// The widest N field without decimals whose every value fits 32 bits
// ("-99999999" to "999999999"), and the widest that fits 64 bits.
constexpr uint8_t MaxInteger32Digits = 9;
// Eighteen nines is below the int64 limit of about 9.22e18, but a 19-digit field could hold
// 9999999999999999999, which is above it.
constexpr uint8_t MaxInteger64Digits = 18;

// Decimals or the F type give FLOAT whatever the width. Otherwise the width decides: N(9,0) gives
// INTEGER, N(12,0) gives LARGEINT and N(20,0) gives FLOAT.
TDataType NumericType(const TDbfFieldDescriptor& Field) {
  if (Field.Type == TDbfFieldType::Float || Field.Decimals > 0) return dtFloat;
  if (Field.Length <= MaxInteger32Digits) return dtInteger;
  if (Field.Length <= MaxInteger64Digits) return dtLargeInt;
  return dtFloat;
}

// Checks Name only against the fields mapped so far, using the engine's name comparison
// SameDefName.
bool TakenName(const std::vector<TDbfEngineField>& Fields, const std::string& Name) {
  for (const TDbfEngineField& Field : Fields)
    if (SameDefName(Field.Name, Name)) return true;
  return false;
}

// Name, or Name_2, Name_3, ... when a field before it, or any field of the
// table, carries it already.
std::string DistinctName(const std::vector<TDbfEngineField>& Earlier, const std::vector<std::string>& AllNames,
                         const std::string& Name) {
  // A name that no earlier field holds is kept even if a later field holds it too, so the first
  // occurrence keeps the plain name and the later ones get suffixes.
  if (!TakenName(Earlier, Name)) return Name;
  auto InTable = [&](const std::string& Candidate) {
    for (const std::string& Other : AllNames)
      if (SameDefName(Other, Candidate)) return true;
    return false;
  };
  // Counts up from 2 until a candidate is used neither by a mapped field nor by any original name.
  // Example: names A, A, A_2 give A, then A_3 (A_2 is a real name), then A_2.
  for (int Suffix = 2;; ++Suffix) {
    std::string Candidate = Name + "_" + std::to_string(Suffix);
    if (!TakenName(Earlier, Candidate) && !InTable(Candidate)) return Candidate;
  }
}

// Shows the stored digits when the value has them, otherwise the binary number. The record is
// counted from 1.
[[noreturn]] void ThrowDoesNotFit(const TDbfFile& File, uint32_t Record, size_t FieldIndex,
                                  const TDbfEngineField& Target, const TDbfValue& Source) {
  const std::string Shown = Source.Text.empty() ? std::to_string(Source.Number) : Source.Text;
  throw EVEVException(legacy_error::ValueDoesNotFit,
                      "Value %s of field '%s' of record %d of file '%s' does not fit the field's type %s",
                      {Shown, File.Fields()[FieldIndex].Name, Record + 1, File.FileName(),
                       std::string(GetDataTypeName(Target.DataType))});
}

// A whole number of a dBase number within [Min, Max]: the stored digits when
// there are some, else the binary value.
bool WholeNumber(const TDbfValue& Source, int64_t Min, int64_t Max, int64_t& Result) {
  // Stored digits are tried first, so an 18-digit LARGEINT keeps digits a double would round. A
  // text that parses completely is decided by its range alone; "3.0" fails to parse and falls
  // through to the double.
  if (!Source.Text.empty()) {
    auto [End, Error] = std::from_chars(Source.Text.data(), Source.Text.data() + Source.Text.size(), Result);
    if (Error == std::errc() && End == Source.Text.data() + Source.Text.size()) return Result >= Min && Result <= Max;
  }
  // A stored "3.0" or "1e3" is still a whole number.
  const double Number = Source.Number;
  // NaN, infinities and fractions are refused, so 2.5 bound for an INTEGER throws instead of being
  // rounded.
  if (!std::isfinite(Number) || Number != std::trunc(Number)) return false;
  // The range is checked before the conversion below, so the cast only sees values within Min and
  // Max.
  if (Number < static_cast<double>(Min) || Number > static_cast<double>(Max)) return false;
  Result = static_cast<int64_t>(Number);
  return true;
}

}  // namespace

// Only C fields carry a Size; every other type leaves it 0. N and F go through NumericType, and
// each other type maps to one fixed engine type.
TDbfEngineField MapDbfField(const TDbfFieldDescriptor& Field, std::string Name) {
  TDbfEngineField Target;
  Target.Name = std::move(Name);
  switch (Field.Type) {
    case TDbfFieldType::Character:
      Target.DataType = dtString;
      Target.Size = Field.Length;
      break;
    case TDbfFieldType::Numeric:
    case TDbfFieldType::Float: Target.DataType = NumericType(Field); break;
    case TDbfFieldType::Logical: Target.DataType = dtLogical; break;
    case TDbfFieldType::Date: Target.DataType = dtDate; break;
    case TDbfFieldType::Memo: Target.DataType = dtMemo; break;
    case TDbfFieldType::Double: Target.DataType = dtFloat; break;
    case TDbfFieldType::Long: Target.DataType = dtInteger; break;
    case TDbfFieldType::AutoIncrement: Target.DataType = dtAutoInc; break;
    case TDbfFieldType::Timestamp: Target.DataType = dtDateTime; break;
    case TDbfFieldType::Binary: Target.DataType = dtBlob; break;
    case TDbfFieldType::General: Target.DataType = dtGraphic; break;
  }
  return Target;
}

std::vector<TDbfEngineField> MapDbfFields(const TDbfFile& File) {
  std::vector<std::string> Names;
  // All names are converted before any is made distinct, so a suffix never takes a name that a
  // later field really has.
  for (const TDbfFieldDescriptor& Field : File.Fields()) Names.push_back(File.ToWin1252(Field.Name));
  std::vector<TDbfEngineField> Fields;
  for (size_t I = 0; I < Names.size(); ++I)
    Fields.push_back(MapDbfField(File.Fields()[I], DistinctName(Fields, Names, Names[I])));
  return Fields;
}

void SetEngineValue(const TDbfFile& File, uint32_t Record, size_t FieldIndex, const TDbfEngineField& Target,
                    const TDbfValue& Source, TVEVVariant& Value) {
  // The clear comes first, so every path that returns without setting anything leaves a null of
  // the target's base type.
  Value.Clear(GetBaseDataType(Target.DataType));
  switch (Source.Kind) {
    case TDbfValueKind::Null: return;
    case TDbfValueKind::Text: {
      const std::string Text = File.ToWin1252(Source.Text);
      // A memo is set with its byte length; other text goes in as C text.
      if (Target.DataType == dtMemo)
        Value.SetValue(Text.data(), bdtMemo, static_cast<int32_t>(Text.size()));
      else
        Value.SetValue(Text.c_str(), bdtString);
      return;
    }
    case TDbfValueKind::Number: {
      // FLOAT takes the double even when stored digits exist. A value that is not finite leaves
      // the null from the clear.
      if (Target.DataType == dtFloat) {
        if (std::isfinite(Source.Number)) Value.SetAsFloat(Source.Number);
        return;
      }
      // Any target other than FLOAT and LARGEINT is held to the int32 range. For example,
      // "3000000000" in an INTEGER field throws.
      const bool Wide = Target.DataType == dtLargeInt;
      const int64_t Min = Wide ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int32_t>::min();
      const int64_t Max = Wide ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int32_t>::max();
      int64_t Whole = 0;
      if (!WholeNumber(Source, Min, Max, Whole)) ThrowDoesNotFit(File, Record, FieldIndex, Target, Source);
      if (Wide)
        Value.SetAsLargeInt(Whole);
      else
        Value.SetAsInteger(static_cast<int32_t>(Whole));
      return;
    }
    case TDbfValueKind::Boolean: Value.SetAsLogical(Source.Boolean); return;
    // Date and timestamp values arrive as days since 30 December 1899, with a fraction for the
    // time of day.
    case TDbfValueKind::Date: Value.SetAsDate(Source.Number); return;
    case TDbfValueKind::Timestamp: Value.SetAsDateTime(Source.Number); return;
    case TDbfValueKind::Bytes:
      // B and G contents are passed as raw bytes with their length, without any code-page
      // conversion.
      Value.SetValue(Source.Text.data(), bdtBlob, static_cast<int32_t>(Source.Text.size()));
      return;
  }
}

}  // namespace vev
