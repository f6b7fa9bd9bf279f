// TParam and TParams: the named parameters a query takes, with their types and values.
//
// A parameter holds its value as a host variant and remembers the field type
// it was given (by the caller, or by the kind of value last assigned). The
// collection finds parameters by name without regard to letter case and
// reads the ":name" markers of an SQL text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/host_variant.h"
#include "engine/value/field_type.h"

namespace vev {

class TField;

enum class TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  TParam() = default;
  explicit TParam(std::string Name) : Name(std::move(Name)) {}

  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  TParamType ParamType = TParamType::ptInput;
  // Set by every assignment of a value, cleared by Clear.
  bool Bound = false;

  const THostVariant& Value() const { return ValueData; }
  // Takes the value; the data type follows the value's kind when it was unknown.
  void SetValue(const THostVariant& Value);
  bool IsNull() const { return ValueData.IsNull() || ValueData.IsEmpty(); }
  void Clear();

  void SetAsString(const std::string& Value);
  void SetAsInteger(int32_t Value);
  void SetAsLargeInt(int64_t Value);
  void SetAsFloat(double Value);
  void SetAsBoolean(bool Value);
  // Days since 30 December 1899, the time as the fraction.
  void SetAsDate(double Value);
  void SetAsDateTime(double Value);
  void SetAsMemo(const std::string& Value);
  void SetAsBlob(const std::string& Bytes);
  // The field's value and type (null when the field is).
  void AssignField(const TField& Field);
  // Name, type, kind and value of Source.
  void Assign(const TParam& Source);

 private:
  void Take(THostVariant Value, TFieldType Type, bool Always);
  THostVariant ValueData;
};

class TParams {
 public:
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  TParam& operator[](int32_t Index) const;
  TParam& CreateParam(TFieldType DataType, const std::string& Name, TParamType ParamType = TParamType::ptInput);
  // The first parameter of that name (letter case ignored); nullptr when none.
  TParam* FindParam(std::string_view Name) const;
  // As FindParam; "Parameter '%s' not found" when there is none.
  TParam& ParamByName(std::string_view Name) const;
  void Clear() { Items.clear(); }
  // Copies the value and type of every parameter of Source into the
  // parameter of the same name here.
  void AssignValues(const TParams& Source);
  // Replaces the whole list by copies of Source's parameters.
  void Assign(const TParams& Source);
  bool IsEqual(const TParams& Other) const;

  // Finds the ":name" markers of Text (":" followed by a name, or by a quoted
  // or bracketed name; not inside quoted text, comments or brackets, and not
  // "::"), adding a parameter per new name when DoCreate. Returns the text
  // unchanged: the statement reads the markers itself.
  std::string ParseSQL(const std::string& Text, bool DoCreate);

 private:
  std::vector<std::unique_ptr<TParam>> Items;
};

// The names of the ":name" markers of Text, in order of appearance (repeats kept).
std::vector<std::string> ParameterMarkerNames(std::string_view Text);

}  // namespace vev
