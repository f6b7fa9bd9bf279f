/*
 * Renders one result value for `vev sql`, both as a JSON value and as table text. The two public
 * functions check null, logical, integer and other numeric types in the same order and differ only
 * in how they show those. Every other type goes through one shared conversion to text, so dates,
 * bytes and strings look alike in both outputs.
 */
#include "tools/vev/sql_value_text.h"

#include <string>

#include "engine/base/code_page.h"
#include "engine/value/variant.h"
#include "tools/vev/value_text.h"

namespace vevtool {

namespace {

std::string RawBytes(const vev::TVEVVariant& Value) {
  // Copies DataSize bytes from Data, so embedded zero bytes are kept.
  return std::string(reinterpret_cast<const char*>(Value.Data()), static_cast<size_t>(Value.DataSize()));
}

// Every value that is not null, a number or a logical shows as text.
std::string ValueAsText(const vev::TVEVVariant& Value) {
  const vev::TBaseDataType Type = Value.BaseType();
  switch (Type) {
    case vev::bdtDate: return DateText(Value.AsDate(), false);
    case vev::bdtTime: return TimeText(Value.AsTime());
    case vev::bdtDateTime: return DateText(Value.AsDateTime(), true);
    case vev::bdtBlob:
    case vev::bdtBytes:
    case vev::bdtVarBytes: return HexText(RawBytes(Value));
    case vev::bdtWideChar:
    case vev::bdtWideString:
    case vev::bdtWideMemo: return vev::Utf16ToUtf8(Value.AsWideString());
    // Wide types are converted from UTF-16; every other type is read as a Windows-1252 string.
    default: return vev::Win1252ToUtf8(Value.AsString());
  }
}

}  // namespace

nlohmann::ordered_json SQLValueJson(const vev::TVEVVariant& Value) {
  if (Value.IsNull()) return nullptr;
  const vev::TBaseDataType Type = Value.BaseType();
  if (Type == vev::bdtLogical) return Value.AsLogical();
  if (vev::IsIntegerBaseType(Type)) {
    // Cardinals go out as uint64_t so the JSON number stays unsigned.
    if (Type == vev::bdtCardinal) return static_cast<uint64_t>(Value.AsCardinal());
    return Value.AsLargeInt();
  }
  if (vev::IsNumericBaseType(Type)) return Value.AsFloat();
  return ValueAsText(Value);
}

std::string SQLValueText(const vev::TVEVVariant& Value) {
  if (Value.IsNull()) return "NULL";
  const vev::TBaseDataType Type = Value.BaseType();
  if (Type == vev::bdtLogical) return Value.AsLogical() ? "TRUE" : "FALSE";
  if (vev::IsIntegerBaseType(Type))
    return Type == vev::bdtCardinal ? std::to_string(Value.AsCardinal()) : std::to_string(Value.AsLargeInt());
  if (vev::IsNumericBaseType(Type)) return ShortestNumber(Value.AsFloat());
  return ValueAsText(Value);
}

}  // namespace vevtool
