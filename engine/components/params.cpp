/*
 * Holds a query's named parameters and reads the ":name" markers of SQL text. Each parameter keeps
 * a host variant next to a field type: the typed setters and AssignField set that type on every
 * call, while SetValue fills it in only when it is unknown. The list owns its parameters through
 * unique pointers and finds them with SameSQLName. ParseSQL adds one ftUnknown parameter for each
 * new name that ParameterMarkerNames finds while skipping quotes, comments and "::".
 */
#include "engine/components/params.h"

#include "engine/components/database_error.h"
#include "engine/components/field.h"
#include "engine/expr/sql_names.h"
#include "engine/value/variant.h"

namespace vev {

using enum TFieldType;

void TParam::Take(THostVariant Value, TFieldType Type, bool Always) {
  ValueData = std::move(Value);
  // Always forces Type. Otherwise Type only replaces ftUnknown, so a type the caller chose
  // survives a later SetValue.
  if (Always || DataType == ftUnknown) DataType = Type;
  Bound = true;
}

void TParam::SetValue(const THostVariant& Value) {
  TFieldType Type = ftUnknown;
  switch (Value.VarType()) {
    case TVarType::varSmallint:
    case TVarType::varShortInt:
    case TVarType::varByte: Type = ftSmallint; break;
    case TVarType::varInteger: Type = ftInteger; break;
    case TVarType::varWord: Type = ftWord; break;
    // An unsigned 32-bit value can exceed the int32 range, so it is typed ftLargeint, like the
    // 64-bit values.
    case TVarType::varLongWord:
    case TVarType::varInt64: Type = ftLargeint; break;
    case TVarType::varSingle:
    case TVarType::varDouble: Type = ftFloat; break;
    case TVarType::varCurrency: Type = ftCurrency; break;
    case TVarType::varDate: Type = ftDateTime; break;
    case TVarType::varBoolean: Type = ftBoolean; break;
    case TVarType::varString: Type = ftString; break;
    case TVarType::varOleStr: Type = ftWideString; break;
    // Any other kind, such as null or empty, leaves Type unknown, so the parameter's data type
    // stays as it was.
    default: break;
  }
  Take(Value, Type, false);
}

// The name and data type are kept; only the value and Bound are reset.
void TParam::Clear() {
  ValueData = THostVariant::Null();
  Bound = false;
}

void TParam::SetAsString(const std::string& Value) { Take(THostVariant::String(Value), ftString, true); }
void TParam::SetAsInteger(int32_t Value) { Take(THostVariant::Integer(Value), ftInteger, true); }
void TParam::SetAsLargeInt(int64_t Value) { Take(THostVariant::Int64(Value), ftLargeint, true); }
void TParam::SetAsFloat(double Value) { Take(THostVariant::Double(Value), ftFloat, true); }
void TParam::SetAsBoolean(bool Value) { Take(THostVariant::Boolean(Value), ftBoolean, true); }
// SetAsDate and SetAsDateTime store the same date variant and differ only in the type they record.
void TParam::SetAsDate(double Value) { Take(THostVariant::Date(Value), ftDate, true); }
void TParam::SetAsDateTime(double Value) { Take(THostVariant::Date(Value), ftDateTime, true); }
void TParam::SetAsMemo(const std::string& Value) { Take(THostVariant::String(Value), ftMemo, true); }
void TParam::SetAsBlob(const std::string& Bytes) { Take(THostVariant::String(Bytes), ftBlob, true); }

void TParam::AssignField(const TField& Field) {
  if (Field.IsNull()) {
    // A null field still passes on its type, so the parameter gets a type even without a value.
    Take(THostVariant::Null(), Field.DataType(), true);
    return;
  }
  TVEVVariant Value;
  Field.GetValue(Value);
  Take(Value.AsVariant(), Field.DataType(), true);
}

void TParam::Assign(const TParam& Source) {
  Name = Source.Name;
  DataType = Source.DataType;
  ParamType = Source.ParamType;
  ValueData = Source.ValueData;
  Bound = Source.Bound;
}

TParam& TParams::operator[](int32_t Index) const {
  if (Index < 0 || Index >= Count()) DatabaseError("List index out of bounds (" + std::to_string(Index) + ")");
  return *Items[static_cast<size_t>(Index)];
}

TParam& TParams::CreateParam(TFieldType DataType, const std::string& Name, TParamType ParamType) {
  auto Param = std::make_unique<TParam>(Name);
  Param->DataType = DataType;
  Param->ParamType = ParamType;
  Items.push_back(std::move(Param));
  return *Items.back();
}

TParam* TParams::FindParam(std::string_view Name) const {
  for (const auto& Param : Items)
    if (SameSQLName(Param->Name, Name)) return Param.get();
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view Name) const {
  if (TParam* Param = FindParam(Name)) return *Param;
  DatabaseError("Parameter '" + std::string(Name) + "' not found");
}

void TParams::AssignValues(const TParams& Source) {
  for (const auto& From : Source.Items) {
    if (TParam* To = FindParam(From->Name)) {
      // Assign also copies the name, so the target's own spelling is put back afterwards, since
      // the match ignored letter case.
      const std::string Name = To->Name;
      To->Assign(*From);
      To->Name = Name;
    }
  }
}

void TParams::Assign(const TParams& Source) {
  if (&Source == this) return;
  Items.clear();
  // When Source holds several parameters with the same name, each one is copied.
  for (const auto& From : Source.Items) CreateParam(From->DataType, From->Name).Assign(*From);
}

bool TParams::IsEqual(const TParams& Other) const {
  if (Count() != Other.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i) {
    const TParam& A = (*this)[i];
    const TParam& B = Other[i];
    // Names are compared case-sensitively here, and values only by whether they are null, so two
    // lists that differ only in non-null values count as equal.
    if (A.Name != B.Name || A.DataType != B.DataType || A.ParamType != B.ParamType || A.IsNull() != B.IsNull())
      return false;
  }
  return true;
}

std::string TParams::ParseSQL(const std::string& Text, bool DoCreate) {
  // Only names not already present are added, so a marker used twice gives one parameter and
  // existing values stay.
  if (DoCreate)
    for (const std::string& Name : ParameterMarkerNames(Text))
      if (!FindParam(Name)) CreateParam(ftUnknown, Name);
  return Text;
}

namespace {

// The characters that end an unquoted name, as the lexer ends a word.
bool EndsName(char C) {
  // ':' and '.' are in the set, so ":a:b" gives the names a and b, and ":t.x" gives t.
  return std::string_view(" \t\r\n;<>=(),/*:?|.+-'\"[`").find(C) != std::string_view::npos;
}

// The position after the delimited text that starts at Pos with Open.
size_t SkipDelimited(std::string_view Text, size_t Pos, char Close) {
  for (++Pos; Pos < Text.size(); ++Pos) {
    if (Text[Pos] != Close) continue;
    if (Pos + 1 < Text.size() && Text[Pos + 1] == Close) {
      ++Pos;  // a doubled terminator stands for one
      continue;
    }
    return Pos + 1;
  }
  return Text.size();
}

char Terminator(char Open) { return Open == '[' ? ']' : Open; }

}  // namespace

std::vector<std::string> ParameterMarkerNames(std::string_view Text) {
  std::vector<std::string> Names;
  size_t Pos = 0;
  while (Pos < Text.size()) {
    const char C = Text[Pos];
    const char Next = Pos + 1 < Text.size() ? Text[Pos + 1] : '\0';
    // Quoted and bracketed text is skipped whole, so a ':' inside a string literal or a delimited
    // identifier is not a marker.
    if (C == '\'' || C == '"' || C == '[' || C == '`') {
      Pos = SkipDelimited(Text, Pos, Terminator(C));
    } else if (C == '-' && Next == '-') {
      Pos = Text.find('\n', Pos);
      if (Pos == std::string_view::npos) Pos = Text.size();
    } else if (C == '/' && Next == '*') {
      Pos = Text.find("*/", Pos + 2);
      Pos = Pos == std::string_view::npos ? Text.size() : Pos + 2;
    } else if (C == ':' && Next == ':') {
      Pos += 2;
    } else if (C == ':' && (Next == '\'' || Next == '"' || Next == '[')) {
      const char Close = Terminator(Next);
      const size_t Start = Pos + 2;
      const size_t End = SkipDelimited(Text, Pos + 1, Close);
      // The closing character is dropped only when it was found; for an unterminated ":[abc" the
      // name runs to the end of Text.
      const size_t Stop = End > Start && Text[End - 1] == Close ? End - 1 : End;
      std::string Name(Text.substr(Start, Stop > Start ? Stop - Start : 0));
      // Doubled terminators inside stand for one.
      const std::string Doubled(2, Close);
      // Searching again from At + 1 keeps a run from being reduced twice: the marker :"a""b" gives
      // the name a"b.
      for (size_t At = Name.find(Doubled); At != std::string::npos; At = Name.find(Doubled, At + 1))
        Name.erase(At, 1);
      if (!Name.empty()) Names.push_back(std::move(Name));
      Pos = End;
    } else if (C == ':') {
      size_t End = Pos + 1;
      while (End < Text.size() && !EndsName(Text[End])) ++End;
      // A ':' directly followed by a name-ending character adds nothing; ": x" gives no name.
      if (End > Pos + 1) Names.emplace_back(Text.substr(Pos + 1, End - Pos - 1));
      Pos = End;
    } else {
      ++Pos;
    }
  }
  return Names;
}

}  // namespace vev
