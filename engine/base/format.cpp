// Delphi-style format strings with a checked, typed argument list.
#include "engine/base/format.h"

#include <cmath>
#include <cstdio>
#include <cctype>

namespace vev {
namespace {

// A Width or Precision of -1 means the specifier did not give one. Type is the letter as written,
// before it is lowered.
struct TFormatItem {
  bool LeftAlign = false;
  int Width = -1;
  int Precision = -1;
  char Type = 0;
};

// Only widens, never cuts. For example, "42" at width 5 becomes "   42", or "42   " when
// left-aligned.
std::string Pad(std::string Text, const TFormatItem& Item) {
  if (Item.Width > 0 && static_cast<int>(Text.size()) < Item.Width) {
    std::string Fill(Item.Width - Text.size(), ' ');
    Text = Item.LeftAlign ? Text + Fill : Fill + Text;
  }
  return Text;
}

// Digits of an integer with at least MinDigits digits (zero-padded), sign first.
std::string IntegerText(bool Negative, uint64_t Magnitude, int MinDigits, int Base) {
  // Digits are produced least significant first and inserted at the front, so every base up to 16
  // works. Zero padding goes between the sign and the digits: Negative with 42 and MinDigits 4
  // gives "-0042".
  const char* Digits = "0123456789ABCDEF";
  std::string Text;
  do {
    Text.insert(Text.begin(), Digits[Magnitude % Base]);
    Magnitude /= Base;
  } while (Magnitude);
  if (MinDigits > 0 && static_cast<int>(Text.size()) < MinDigits)
    Text.insert(0, MinDigits - Text.size(), '0');
  return Negative ? "-" + Text : Text;
}

// Left counts the integer digits still to come after position i, and a comma follows when that
// count is a nonzero multiple of three. For "1234.5", i=0 leaves 3 and gives "1,", and the rest
// gives "1,234.5". A leading '-' is copied first and never counted.
std::string WithThousands(const std::string& Fixed) {
  size_t Start = (Fixed[0] == '-') ? 1 : 0;
  size_t Dot = Fixed.find('.');
  size_t IntEnd = (Dot == std::string::npos) ? Fixed.size() : Dot;
  std::string Out = Fixed.substr(0, Start);
  for (size_t i = Start; i < IntEnd; ++i) {
    Out += Fixed[i];
    size_t Left = IntEnd - i - 1;
    if (Left && Left % 3 == 0) Out += ',';
  }
  return Out + Fixed.substr(IntEnd);
}

// Precision outside 0..18 becomes 2 for f/n/m and 15 for e and the general form. For f/n/m, a
// non-finite value or one of at least 1e300 falls through to the general %G form below.
std::string FloatText(long double Value, const TFormatItem& Item) {
  char Buf[512];
  int Prec = Item.Precision;
  switch (Item.Type) {
    case 'f':
    case 'n':
    case 'm': {
      if (Prec < 0 || Prec > 18) Prec = 2;
      if (!std::isfinite(Value)) break;
      if (std::fabs(Value) >= 1e300L) break;
      std::snprintf(Buf, sizeof Buf, "%.*Lf", Prec, Value);
      return Item.Type == 'f' ? Buf : WithThousands(Buf);
    }
    case 'e': {
      // Prec is the number of significant digits, so snprintf is given Prec-1 decimals. Prec 3 for
      // 12345 gives "1.23E+04", which the padding below turns into "1.23E+004"; E+2 skips the 'E'
      // and the sign.
      if (Prec < 0 || Prec > 18) Prec = 15;
      // Delphi: Prec significant digits, exponent sign and at least three digits.
      std::snprintf(Buf, sizeof Buf, "%.*LE", Prec > 0 ? Prec - 1 : 0, Value);
      std::string Text = Buf;
      size_t E = Text.find('E');
      if (E != std::string::npos && E + 2 <= Text.size()) {
        std::string Exponent = Text.substr(E + 2);
        while (Exponent.size() < 3) Exponent.insert(0, "0");
        Text = Text.substr(0, E + 2) + Exponent;
      }
      return Text;
    }
    default:
      break;
  }
  if (Prec < 0 || Prec > 18) Prec = 15;
  // The general form spells non-finite values itself, as NAN, INF or -INF.
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  std::snprintf(Buf, sizeof Buf, "%.*LG", Prec, Value);
  return Buf;
}

// A '*' consumes the next argument as the number, and it must be an integer kind. Otherwise
// decimal digits are read. With no digits, Number keeps its value: -1 for a width, 0 for a
// precision after '.'. Values over 100000 fail, which bounds the padding.
bool ReadNumber(std::string_view Format, size_t& Pos, int& Number, TFormatArgs Args, size_t& ArgIndex) {
  if (Pos < Format.size() && Format[Pos] == '*') {
    ++Pos;
    if (ArgIndex >= Args.size()) return false;
    const TFormatArg& Arg = *(Args.begin() + ArgIndex++);
    if (Arg.Kind == TFormatArg::TKind::Signed) Number = static_cast<int>(Arg.Int);
    else if (Arg.Kind == TFormatArg::TKind::Unsigned) Number = static_cast<int>(Arg.UInt);
    else return false;
    return true;
  }
  if (Pos >= Format.size() || Format[Pos] < '0' || Format[Pos] > '9') return true;
  Number = 0;
  while (Pos < Format.size() && Format[Pos] >= '0' && Format[Pos] <= '9') {
    Number = Number * 10 + (Format[Pos++] - '0');
    if (Number > 100000) return false;
  }
  return true;
}

// The type letter is matched without case. Each letter accepts only its own argument kinds, and
// any other pairing gives nothing.
std::optional<std::string> FormatOne(const TFormatItem& Item, const TFormatArg& Arg) {
  using K = TFormatArg::TKind;
  char Type = static_cast<char>(std::tolower(static_cast<unsigned char>(Item.Type)));
  switch (Type) {
    case 'd':
    case 'u':
    case 'x': {
      int Base = (Type == 'x') ? 16 : 10;
      if (Arg.Kind == K::Signed) {
        // Only %d shows a sign. For %u and %x, a narrower negative value is masked to its own
        // width, so an int32 -1 gives FFFFFFFF. The shift stays below 64 bits.
        bool Negative = Arg.Int < 0 && Type == 'd';
        uint64_t Magnitude = Negative ? 0 - static_cast<uint64_t>(Arg.Int) : static_cast<uint64_t>(Arg.Int);
        if (!Negative && Arg.SignedBytes < 8) Magnitude &= (uint64_t{1} << (8 * Arg.SignedBytes)) - 1;
        return Pad(IntegerText(Negative, Magnitude, Item.Precision, Base), Item);
      }
      if (Arg.Kind == K::Unsigned) return Pad(IntegerText(false, Arg.UInt, Item.Precision, Base), Item);
      return std::nullopt;
    }
    case 'e':
    case 'f':
    case 'g':
    case 'n':
    case 'm':
      if (Arg.Kind != K::Float) return std::nullopt;
      // The lowered letter is handed on, so FloatText sees 'f' for both 'f' and 'F'.
      return Pad(FloatText(Arg.Float, TFormatItem{Item.LeftAlign, Item.Width, Item.Precision, Type}), Item);
    case 's': {
      if (Arg.Kind != K::Text) return std::nullopt;
      std::string Text = Arg.Text;
      // For %s the precision is a maximum length: "%.3s" of "abcdef" gives "abc".
      if (Item.Precision >= 0 && static_cast<int>(Text.size()) > Item.Precision) Text.resize(Item.Precision);
      return Pad(Text, Item);
    }
    case 'p': {
      if (Arg.Kind != K::Pointer) return std::nullopt;
      // A pointer is always written as 16 uppercase hex digits.
      return Pad(IntegerText(false, reinterpret_cast<uintptr_t>(Arg.Ptr), 16, 16), Item);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

// Each specifier takes, in order, an optional "index:", '-', a width, ".precision" and one type
// letter. ArgIndex carries on after an explicit index, so "%1:s %s" uses arguments 1 and then 2.
std::optional<std::string> TryFormatText(std::string_view Format, TFormatArgs Args) {
  std::string Out;
  Out.reserve(Format.size() + 32);
  size_t ArgIndex = 0;
  size_t Pos = 0;
  while (Pos < Format.size()) {
    char C = Format[Pos++];
    if (C != '%') {
      Out += C;
      continue;
    }
    if (Pos < Format.size() && Format[Pos] == '%') {
      Out += '%';
      ++Pos;
      continue;
    }
    TFormatItem Item;
    // Optional "index:" selects the argument explicitly.
    size_t Digits = Pos;
    while (Digits < Format.size() && Format[Digits] >= '0' && Format[Digits] <= '9') ++Digits;
    if (Digits > Pos && Digits < Format.size() && Format[Digits] == ':') {
      // An index past the arguments is a mismatch, however many digits it has.
      if (Digits - Pos > 9) return std::nullopt;
      ArgIndex = std::stoul(std::string(Format.substr(Pos, Digits - Pos)));
      Pos = Digits + 1;
    }
    if (Pos < Format.size() && Format[Pos] == '-') {
      Item.LeftAlign = true;
      ++Pos;
    }
    if (!ReadNumber(Format, Pos, Item.Width, Args, ArgIndex)) return std::nullopt;
    if (Pos < Format.size() && Format[Pos] == '.') {
      ++Pos;
      Item.Precision = 0;
      if (!ReadNumber(Format, Pos, Item.Precision, Args, ArgIndex)) return std::nullopt;
    }
    // A format that ends right after '%' or its modifiers is malformed.
    if (Pos >= Format.size()) return std::nullopt;
    Item.Type = Format[Pos++];
    if (ArgIndex >= Args.size()) return std::nullopt;
    std::optional<std::string> Piece = FormatOne(Item, *(Args.begin() + ArgIndex++));
    if (!Piece) return std::nullopt;
    Out += *Piece;
  }
  return Out;
}

std::string FormatText(std::string_view Format, TFormatArgs Args) {
  // A malformed specifier or a mismatch gives the raw format with a notice instead of throwing.
  if (std::optional<std::string> Text = TryFormatText(Format, Args)) return *Text;
  return std::string(Format) + " Arguments are invalid!";
}

}  // namespace vev
