// The host variant: the dynamically typed value that applications hand to the engine.
//
// It stands for the data-access framework's Variant. The kind numbers are the
// framework's (they appear in messages such as "Unsupported Variant Type %s").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vev {

enum class TVarType : uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,  // Int holds the value times 10000
  varDate = 0x0007,      // Float holds days since 1899-12-30
  varOleStr = 0x0008,    // WideText
  varBoolean = 0x000B,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varString = 0x0100,  // Text, Windows-1252 bytes
  varArray = 0x2000,   // Array; combined with varVariant (0x000C) for arrays of variants
};

struct TVariantArray;

class THostVariant {
 public:
  THostVariant() = default;

  static THostVariant Null() { return Make(TVarType::varNull); }
  static THostVariant Smallint(int16_t V) { return MakeInt(TVarType::varSmallint, V); }
  static THostVariant Integer(int32_t V) { return MakeInt(TVarType::varInteger, V); }
  static THostVariant ShortInt(int8_t V) { return MakeInt(TVarType::varShortInt, V); }
  static THostVariant Byte(uint8_t V) { return MakeInt(TVarType::varByte, V); }
  static THostVariant Word(uint16_t V) { return MakeInt(TVarType::varWord, V); }
  static THostVariant LongWord(uint32_t V) { return MakeInt(TVarType::varLongWord, V); }
  static THostVariant Int64(int64_t V) { return MakeInt(TVarType::varInt64, V); }
  static THostVariant Currency(int64_t Scaled) { return MakeInt(TVarType::varCurrency, Scaled); }
  static THostVariant Boolean(bool V) { return MakeInt(TVarType::varBoolean, V ? 1 : 0); }
  static THostVariant Single(float V) { return MakeFloat(TVarType::varSingle, V); }
  static THostVariant Double(double V) { return MakeFloat(TVarType::varDouble, V); }
  static THostVariant Date(double V) { return MakeFloat(TVarType::varDate, V); }
  static THostVariant String(std::string V) {
    THostVariant R = Make(TVarType::varString);
    R.Text = std::move(V);
    return R;
  }
  static THostVariant OleStr(std::u16string V) {
    THostVariant R = Make(TVarType::varOleStr);
    R.WideText = std::move(V);
    return R;
  }
  // An array of variants with the given (low, high) bounds per dimension; the
  // elements start empty.
  static THostVariant VariantArray(std::vector<std::pair<int32_t, int32_t>> Bounds);

  TVarType VarType() const { return Type; }
  bool IsEmpty() const { return Type == TVarType::varEmpty; }
  bool IsNull() const { return Type == TVarType::varNull; }
  bool IsArray() const { return (static_cast<uint16_t>(Type) & 0x2000) != 0; }

  TVarType Type = TVarType::varEmpty;
  int64_t Int = 0;   // integer kinds, currency (scaled), boolean
  double Float = 0;  // single, double, date
  std::string Text;
  std::u16string WideText;
  std::shared_ptr<TVariantArray> Array;

 private:
  static THostVariant Make(TVarType T) {
    THostVariant R;
    R.Type = T;
    return R;
  }
  static THostVariant MakeInt(TVarType T, int64_t V) {
    THostVariant R = Make(T);
    R.Int = V;
    return R;
  }
  static THostVariant MakeFloat(TVarType T, double V) {
    THostVariant R = Make(T);
    R.Float = V;
    return R;
  }
};

// The elements of a variant array, the first index varying fastest.
struct TVariantArray {
  std::vector<std::pair<int32_t, int32_t>> Bounds;
  std::vector<THostVariant> Elements;
};

inline THostVariant THostVariant::VariantArray(std::vector<std::pair<int32_t, int32_t>> Bounds) {
  THostVariant R = Make(static_cast<TVarType>(0x2000 | 0x000C));
  R.Array = std::make_shared<TVariantArray>();
  size_t Count = 1;
  for (auto& [Low, High] : Bounds) Count *= (High >= Low) ? static_cast<size_t>(int64_t{High} - Low + 1) : 0;
  R.Array->Bounds = std::move(Bounds);
  R.Array->Elements.resize(Count);
  return R;
}

}  // namespace vev
