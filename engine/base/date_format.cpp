// Date format strings: tokens, parsing and formatting.
#include "engine/base/date_format.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "engine/base/format.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

using K = TDateFormatType;

constexpr size_t TokenNameCount = 26;
// The index of each name equals its TDateFormatType value. MatchTokenName casts the index straight
// to the kind, and TokenWidths is indexed the same way, so the three must stay in enum order.
constexpr std::array<std::string_view, TokenNameCount> TokenNames = {
    "YYYY", "YY",   "YEAR", "Q",   "MONTH", "MON", "MM", "M",  "RM", "DDD", "DD", "DAY", "DY",
    "DW",   "D",    "HH12", "HH24", "HH",   "H12", "H24", "H", "NN", "N",   "SS", "S",   "AMPM"};
// The widest output of each kind. The name kinds are widened further to the
// longest name of the locale; the day of the year needs three digits.
constexpr std::array<int32_t, TokenNameCount> TokenWidths = {4, 2, 4, 1, 9, 3, 2, 2, 4, 3, 2, 12, 3,
                                                             2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
constexpr std::array<std::string_view, 12> RomanMonths = {"I",   "II", "III", "IV", "V",  "VI",
                                                          "VII", "VIII", "IX", "X",  "XI", "XII"};
// Tokenise tries windows of at most this many characters, so a longer name added to TokenNames
// would never match.
constexpr size_t LongestTokenName = 5;  // "MONTH"

int Index(K Kind) { return static_cast<int>(Kind); }

// Only ASCII letters change, so token matching does not depend on the locale.
char AsciiUpper(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C; }

std::string AsciiUpperCase(std::string_view Text) {
  std::string Result(Text);
  std::transform(Result.begin(), Result.end(), Result.begin(), AsciiUpper);
  return Result;
}

// The kind whose name is Candidate (compared in upper case), if any.
bool MatchTokenName(std::string_view Candidate, K& Kind) {
  std::string Upper = AsciiUpperCase(Candidate);
  for (size_t i = 0; i < TokenNameCount; ++i) {
    if (TokenNames[i] == Upper) {
      Kind = static_cast<K>(i);
      return true;
    }
  }
  return false;
}

// Only plain digits are accepted, with no sign or spaces. An empty view, as Take returns once the
// input is used up, throws too. ParseToken asks for at most four digits, so the value stays within
// 9999.
int32_t TextToInt(std::string_view Digits) {
  bool Valid = !Digits.empty() && std::all_of(Digits.begin(), Digits.end(), [](char C) { return C >= '0' && C <= '9'; });
  if (!Valid) throw EConvertError(FormatText("''%s'' is not a valid integer value", {Digits}));
  int32_t Value = 0;
  for (char C : Digits) Value = Value * 10 + (C - '0');
  return Value;
}

std::string TwoDigits(int32_t Value) { return FormatText("%.2d", {Value}); }

// The width is counted in bytes of each name.
size_t LongestName(const auto& Names) {
  size_t Longest = 0;
  for (const std::string& Name : Names) Longest = std::max(Longest, Name.size());
  return Longest;
}

// Reads the input text left to right for ParseText.
class TTextReader {
 public:
  explicit TTextReader(std::string_view Text) : Text(Text) {}

  // Returns up to Count characters from Pos, shorter or empty near the end. Pos advances only by
  // what was available: with Text "12" and Pos 1, Take(4) gives "2" and Pos becomes 2, never past
  // the end.
  std::string_view Take(size_t Count) {
    std::string_view Part = Pos < Text.size() ? Text.substr(Pos, Count) : std::string_view();
    Pos += std::min(Count, Text.size() - std::min(Pos, Text.size()));
    return Part;
  }
  int32_t Number(size_t Digits) { return TextToInt(Take(Digits)); }
  // Two digits when the character after the first is a digit, else one.
  int32_t OneOrTwoDigits() {
    // Only the second character is checked here; TextToInt rejects a non-digit first character.
    // With "5/6" the '/' makes it read one digit; with "12" it reads two.
    bool Two = Pos + 1 < Text.size() && Text[Pos + 1] >= '0' && Text[Pos + 1] <= '9';
    return Number(Two ? 2 : 1);
  }

 private:
  std::string_view Text;
  size_t Pos = 0;
};

struct TParsedParts {
  int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// Tokens consume the text strictly in format order. A fixed-width number reads exactly that many
// characters, so "2024-1-5" against "YYYY-MM-DD" throws at "1-".
void ParseToken(const TDateFormatToken& Token, TTextReader& Reader, TParsedParts& P) {
  switch (Token.Kind) {
    case K::dfYYYY:
    case K::dfYEAR: P.Year = Reader.Number(4); break;
    case K::dfYY: {
      int32_t Short = Reader.Number(2);
      // The pivot is 30: "29" gives 2029, "30" gives 1930.
      P.Year = Short < 30 ? 2000 + Short : 1900 + Short;
      break;
    }
    // A quarter sets its first month: "3" gives (3 - 1) * 3 + 1 = 7.
    case K::dfQ: P.Month = (Reader.Number(1) - 1) * 3 + 1; break;
    case K::dfMM: P.Month = Reader.Number(2); break;
    case K::dfM: P.Month = Reader.OneOrTwoDigits(); break;
    case K::dfDD: P.Day = Reader.Number(2); break;
    case K::dfD: P.Day = Reader.OneOrTwoDigits(); break;
    case K::dfHH24: P.Hour = Reader.Number(2); break;
    case K::dfHH12:
    case K::dfHH:
    case K::dfH12:
    case K::dfH24:
    // Apart from HH24, every hour kind reads one or two digits.
    case K::dfH: P.Hour = Reader.OneOrTwoDigits(); break;
    case K::dfNN: P.Minute = Reader.Number(2); break;
    case K::dfN: P.Minute = Reader.OneOrTwoDigits(); break;
    case K::dfSS: P.Second = Reader.Number(2); break;
    case K::dfS: P.Second = Reader.OneOrTwoDigits(); break;
    case K::dfAMPM: {
      std::string_view Word = Reader.Take(2);
      std::string Upper = AsciiUpperCase(Word);
      // "PM" adds 12 to the hour parsed so far, so the AMPM token must follow the hour token; a
      // later hour token would overwrite the sum.
      if (Upper == "PM") P.Hour += 12;
      else if (Upper != "AM") throw EVEVException(30129, "AM/PM word expected, but '%s' found", {Word});
      break;
    }
    default:
      // Names, day numbers and literals are not read, only stepped over.
      Reader.Take(Token.Text.size());
      break;
  }
}

}  // namespace

TDateFormater::TDateFormater(std::string_view Format)
    : TDateFormater(Format, std::shared_ptr<const TLocaleFormats>(std::shared_ptr<void>(), &UserLocaleFormats())) {}

TDateFormater::TDateFormater(std::string_view Format, std::shared_ptr<const TLocaleFormats> Names)
    : Names(std::move(Names)) {
  Tokenise(Format);
}

void TDateFormater::Tokenise(std::string_view Format) {
  std::string Pending;
  // Pending gathers consecutive unmatched characters so that a run such as " - " becomes one
  // literal token.
  auto FlushPending = [&] {
    if (!Pending.empty()) TokenList.push_back({K::dfLiteral, std::move(Pending)});
    Pending.clear();
  };
  size_t Pos = 0;
  while (Pos < Format.size()) {
    char C = Format[Pos];
    if (C == '\'' || C == '"') {
      FlushPending();
      size_t Close = Format.find(C, Pos + 1);
      // An unclosed quote takes the rest of the format as literal. Close + 1 then passes the end,
      // which ends the loop. An empty pair such as '' adds no token.
      if (Close == std::string_view::npos) Close = Format.size();
      std::string Quoted(Format.substr(Pos + 1, Close - Pos - 1));
      if (!Quoted.empty()) TokenList.push_back({K::dfLiteral, std::move(Quoted)});
      Pos = Close + 1;
      continue;
    }
    size_t Length = std::min(LongestTokenName, Format.size() - Pos);
    K Kind = K::dfLiteral;
    while (Length > 0 && !MatchTokenName(Format.substr(Pos, Length), Kind)) --Length;
    if (Length == 0) {
      Pending += C;
      ++Pos;
      continue;
    }
    FlushPending();
    TokenList.push_back({Kind, std::string(Format.substr(Pos, Length))});
    Pos += Length;
  }
  FlushPending();
}

TDateTime TDateFormater::ParseText(std::string_view Text) const {
  TTextReader Reader(Text);
  TParsedParts P;
  // Parts not named by any token stay 0, text left after the last token is ignored, and
  // milliseconds are always 0.
  for (const TDateFormatToken& Token : TokenList) ParseToken(Token, Reader, P);
  TDateTime Date = (P.Year == 0 || P.Month == 0 || P.Day == 0) ? 0 : EncodeDate(P.Year, P.Month, P.Day);
  return ComposeDateTime(Date, EncodeTime(P.Hour, P.Minute, P.Second, 0));
}

std::string TDateFormater::FormatValue(TDateTime Value) const {
  // The value is decoded once for all tokens; the week and year-day tokens use Value directly
  // instead.
  TDateParts Parts = DecodeDateTime(Value);
  std::string Result;
  for (const TDateFormatToken& Token : TokenList) Result += TokenText(Token, Parts, Value);
  return Result;
}

std::string TDateFormater::TokenText(const TDateFormatToken& Token, const TDateParts& Parts, TDateTime Value) const {
  // 15 gives 3, and both 0 and 12 give 0.
  int32_t Hour12 = Parts.Hour % 12;
  switch (Token.Kind) {
    case K::dfYYYY:
    case K::dfYEAR: return FormatText("%.4d", {Parts.Year});
    case K::dfYY: return TwoDigits(Parts.Year % 100);
    case K::dfQ: return std::to_string((Parts.Month - 1) / 3 + 1);
    case K::dfMONTH: return Names->LongMonthNames[Parts.Month - 1];
    case K::dfMON: return Names->ShortMonthNames[Parts.Month - 1];
    case K::dfMM: return TwoDigits(Parts.Month);
    case K::dfM: return std::to_string(Parts.Month);
    case K::dfRM: return std::string(RomanMonths[Parts.Month - 1]);
    // DayOfTheWeek gives 1 (Monday) to 7 (Sunday); % 7 turns Sunday into 0. The locale's day-name
    // arrays are therefore read Sunday first, Monday at 1.
    case K::dfDDD: return Names->ShortDayNames[DayOfTheWeek(Value) % 7];
    case K::dfDD: return TwoDigits(Parts.Day);
    case K::dfDAY: return Names->LongDayNames[DayOfTheWeek(Value) % 7];
    case K::dfDY: return std::to_string(DayOfTheYear(Value));
    case K::dfDW: return std::to_string(DayOfTheWeek(Value));
    case K::dfD: return std::to_string(Parts.Day);
    case K::dfHH12:
    case K::dfHH: return TwoDigits(Hour12);
    case K::dfHH24: return TwoDigits(Parts.Hour);
    case K::dfH12:
    case K::dfH: return std::to_string(Hour12);
    case K::dfH24: return std::to_string(Parts.Hour);
    case K::dfNN: return TwoDigits(Parts.Minute);
    case K::dfN: return std::to_string(Parts.Minute);
    case K::dfSS: return TwoDigits(Parts.Second);
    case K::dfS: return std::to_string(Parts.Second);
    case K::dfAMPM: return Parts.Hour >= 12 ? "PM" : "AM";
    case K::dfLiteral: return Token.Text;
  }
  // Reached only by a value outside the enum, since every kind returns above.
  throw std::logic_error("Unknown DateFormatType");
}

int32_t TDateFormater::TokenWidth(const TDateFormatToken& Token) const {
  switch (Token.Kind) {
    // Literals are handled first because TokenWidths has no entry for dfLiteral.
    case K::dfLiteral: return static_cast<int32_t>(Token.Text.size());
    case K::dfMONTH: return std::max<int32_t>(TokenWidths[Index(Token.Kind)], LongestName(Names->LongMonthNames));
    case K::dfMON: return std::max<int32_t>(TokenWidths[Index(Token.Kind)], LongestName(Names->ShortMonthNames));
    case K::dfDDD: return std::max<int32_t>(TokenWidths[Index(Token.Kind)], LongestName(Names->ShortDayNames));
    case K::dfDAY: return std::max<int32_t>(TokenWidths[Index(Token.Kind)], LongestName(Names->LongDayNames));
    default: return TokenWidths[Index(Token.Kind)];
  }
}

// "DD-MM-YYYY" gives 2 + 1 + 2 + 1 + 4 = 10.
int32_t TDateFormater::MaxLength() const {
  int32_t Total = 0;
  for (const TDateFormatToken& Token : TokenList) Total += TokenWidth(Token);
  return Total;
}

TDateFormatResultKind TDateFormater::ResultKind() const {
  bool HasDate = false;
  bool HasTime = false;
  for (const TDateFormatToken& Token : TokenList) {
    if (Token.Kind == K::dfLiteral) continue;
    // The test relies on enum order: every kind up to dfD is a date kind, and dfHH12 to dfAMPM are
    // time kinds. "HH24:NN" gives Time.
    if (Token.Kind <= K::dfD) HasDate = true;
    else HasTime = true;
  }
  if (HasDate && !HasTime) return TDateFormatResultKind::Date;
  if (HasTime && !HasDate) return TDateFormatResultKind::Time;
  return TDateFormatResultKind::DateTime;
}

}  // namespace vev
