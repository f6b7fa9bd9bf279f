// Code page conversion through ICU converters, one per code page, cached per thread.
#include "engine/base/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <span>

#include "engine/base/vev_exception.h"

namespace vev {
namespace {

// The converters are named by what they hold: the DOS pages have IBM's tables,
// the Far East pages Microsoft's ("ibm-932", "ibm-949" and "ibm-950" are IBM's
// own, different tables, and "ibm-874" is TIS-620 without Microsoft's 80-9F).
const std::vector<TCodePageInfo> CodePages = {
    {437, "ibm-437"},       {737, "ibm-737"},       {850, "ibm-850"},       {852, "ibm-852"},
    {857, "ibm-857"},       {860, "ibm-860"},       {861, "ibm-861"},       {863, "ibm-863"},
    {865, "ibm-865"},       {866, "ibm-866"},       {874, "windows-874"},   {932, "windows-932"},
    {936, "windows-936"},   {949, "windows-949"},   {950, "windows-950"},   {1250, "windows-1250"},
    {1251, "windows-1251"}, {1252, "windows-1252"}, {1253, "windows-1253"}, {1254, "windows-1254"},
    {1255, "windows-1255"}, {1256, "windows-1256"}, {1257, "windows-1257"}, {1258, "windows-1258"},
    {10000, "macintosh"},   {10006, "x-mac-greek"}, {10007, "x-mac-cyrillic"}, {10029, "x-mac-centraleurroman"},
    {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {CodePageUtf8, "UTF-8"},
};

// IBM's tables of the DOS code pages differ from Microsoft's, which Windows,
// dBase and every other reader of these tables use, in a few bytes: IBM gives
// 1A, 1C and 7F the characters the PC draws there (a rotation of the control
// codes), some pages map E6 to Greek mu rather than the micro sign, and 852
// leaves AA (the not sign) out. Decoding follows Microsoft.
struct TByteDifference {
  uint8_t Byte;
  char16_t Microsoft;
};
constexpr TByteDifference ControlCodes[] = {{0x1A, 0x001A}, {0x1C, 0x001C}, {0x7F, 0x007F}};
constexpr TByteDifference MicroSign[] = {{0x1A, 0x001A}, {0x1C, 0x001C}, {0x7F, 0x007F}, {0xE6, 0x00B5}};
constexpr TByteDifference NotSign[] = {{0x1A, 0x001A}, {0x1C, 0x001C}, {0x7F, 0x007F}, {0xAA, 0x00AC}};

std::span<const TByteDifference> DifferencesFromIbm(int32_t CodePage) {
  switch (CodePage) {
    case 437: case 860: case 861: case 863: case 865: return MicroSign;
    case 852: return NotSign;
    case 737: case 850: case 857: case 866: return ControlCodes;
    default: return {};
  }
}

struct TConverterCloser {
  void operator()(UConverter* C) const { ucnv_close(C); }
};
using TConverter = std::unique_ptr<UConverter, TConverterCloser>;

[[noreturn]] void ThrowConversionError(UErrorCode Status) {
  throw EVEVException(10437, "System error. Error code = %d", {static_cast<int32_t>(Status)});
}

const char* IcuNameOf(int32_t CodePage) {
  for (const TCodePageInfo& Info : CodePages)
    if (Info.CodePage == CodePage) return Info.IcuName;
  return nullptr;
}

// ICU converters keep state and are not thread-safe: each thread has its own.
UConverter* ConverterFor(int32_t CodePage) {
  thread_local std::map<int32_t, TConverter> Converters;
  auto Found = Converters.find(CodePage);
  if (Found != Converters.end()) return Found->second.get();
  const char* Name = IcuNameOf(CodePage);
  if (!Name) ThrowConversionError(U_UNSUPPORTED_ERROR);
  UErrorCode Status = U_ZERO_ERROR;
  TConverter C(ucnv_open(Name, &Status));
  if (U_FAILURE(Status) || !C) ThrowConversionError(Status);
  // Characters the code page lacks become '?', like the Windows conversion.
  Status = U_ZERO_ERROR;
  ucnv_setSubstChars(C.get(), "?", 1, &Status);
  return Converters.emplace(CodePage, std::move(C)).first->second.get();
}

// ICU takes int32 lengths; texts this large never occur in one field.
void CheckLength(size_t Length) {
  if (Length > INT32_MAX / 4) ThrowConversionError(U_BUFFER_OVERFLOW_ERROR);
}

std::u16string IcuDecode(int32_t CodePage, std::string_view Bytes) {
  CheckLength(Bytes.size());
  UConverter* C = ConverterFor(CodePage);
  std::u16string Out(Bytes.size() * 2 + 1, u'\0');
  UErrorCode Status = U_ZERO_ERROR;
  int32_t Length = ucnv_toUChars(C, Out.data(), static_cast<int32_t>(Out.size()), Bytes.data(),
                                 static_cast<int32_t>(Bytes.size()), &Status);
  if (U_FAILURE(Status)) ThrowConversionError(Status);
  Out.resize(Length);
  return Out;
}

std::string IcuEncode(int32_t CodePage, std::u16string_view Text) {
  CheckLength(Text.size());
  UConverter* C = ConverterFor(CodePage);
  std::string Out(Text.size() * 4 + 1, '\0');
  UErrorCode Status = U_ZERO_ERROR;
  int32_t Length = ucnv_fromUChars(C, Out.data(), static_cast<int32_t>(Out.size()), Text.data(),
                                   static_cast<int32_t>(Text.size()), &Status);
  if (U_FAILURE(Status)) ThrowConversionError(Status);
  Out.resize(Length);
  return Out;
}

const TByteDifference* FindByte(std::span<const TByteDifference> Differences, uint8_t Byte) {
  for (const TByteDifference& D : Differences)
    if (D.Byte == Byte) return &D;
  return nullptr;
}

const TByteDifference* FindCharacter(std::span<const TByteDifference> Differences, char16_t Character) {
  for (const TByteDifference& D : Differences)
    if (D.Microsoft == Character) return &D;
  return nullptr;
}

// "cp850", "IBM850", "ibm-850", "windows-1250": a prefix and a number.
std::optional<int32_t> NumberAfterPrefix(std::string_view Text) {
  std::string Lower(Text);
  std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](unsigned char C) { return std::tolower(C); });
  for (std::string_view Prefix : {"cp", "ibm-", "ibm", "windows-", ""}) {
    if (!std::string_view(Lower).starts_with(Prefix)) continue;
    std::string_view Digits = std::string_view(Lower).substr(Prefix.size());
    int32_t Number = 0;
    auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Number);
    if (!Digits.empty() && Error == std::errc() && End == Digits.data() + Digits.size()) return Number;
  }
  return std::nullopt;
}

// Any other name through ICU's aliases: "utf-8", "iso-8859-2", "latin1", "macintosh".
std::string CanonicalIcuName(const char* Name) {
  UErrorCode Status = U_ZERO_ERROR;
  TConverter C(ucnv_open(Name, &Status));
  if (U_FAILURE(Status) || !C) return {};
  const char* Canonical = ucnv_getName(C.get(), &Status);
  return U_SUCCESS(Status) && Canonical ? Canonical : "";
}

std::optional<int32_t> CodePageOfIcuAlias(const std::string& Name) {
  const std::string Wanted = CanonicalIcuName(Name.c_str());
  if (Wanted.empty()) return std::nullopt;
  for (const TCodePageInfo& Info : CodePages)
    if (CanonicalIcuName(Info.IcuName) == Wanted) return Info.CodePage;
  return std::nullopt;
}

}  // namespace

const std::vector<TCodePageInfo>& KnownCodePages() { return CodePages; }

bool IsKnownCodePage(int32_t CodePage) { return IcuNameOf(CodePage) != nullptr; }

std::optional<int32_t> CodePageFromText(std::string_view Text) {
  if (Text.empty()) return std::nullopt;
  std::optional<int32_t> Number = NumberAfterPrefix(Text);
  if (!Number) Number = CodePageOfIcuAlias(std::string(Text));
  if (Number && IsKnownCodePage(*Number)) return Number;
  return std::nullopt;
}

std::u16string DecodeCodePage(int32_t CodePage, std::string_view Bytes) {
  if (Bytes.empty()) return {};
  std::u16string Out = IcuDecode(CodePage, Bytes);
  std::span<const TByteDifference> Differences = DifferencesFromIbm(CodePage);
  // The DOS pages map every byte to one UTF-16 unit, so positions line up.
  if (!Differences.empty() && Out.size() == Bytes.size()) {
    for (size_t I = 0; I < Bytes.size(); ++I)
      if (const TByteDifference* D = FindByte(Differences, static_cast<uint8_t>(Bytes[I]))) Out[I] = D->Microsoft;
  }
  return Out;
}

std::string EncodeCodePage(int32_t CodePage, std::u16string_view Text) {
  std::span<const TByteDifference> Differences = DifferencesFromIbm(CodePage);
  if (Differences.empty()) return Text.empty() ? std::string() : IcuEncode(CodePage, Text);
  // Runs of other characters go through ICU; the differing ones are written directly.
  std::string Out;
  size_t RunStart = 0;
  for (size_t I = 0; I <= Text.size(); ++I) {
    const TByteDifference* D = I < Text.size() ? FindCharacter(Differences, Text[I]) : nullptr;
    if (I < Text.size() && !D) continue;
    if (I > RunStart) Out += IcuEncode(CodePage, Text.substr(RunStart, I - RunStart));
    if (D) Out += static_cast<char>(D->Byte);
    RunStart = I + 1;
  }
  return Out;
}

std::u16string Win1252ToUtf16(std::string_view Bytes) { return DecodeCodePage(CodePageWindows1252, Bytes); }
std::string Utf16ToWin1252(std::u16string_view Text) { return EncodeCodePage(CodePageWindows1252, Text); }
std::string Win1252ToUtf8(std::string_view Bytes) { return Utf16ToUtf8(Win1252ToUtf16(Bytes)); }
std::string Utf8ToWin1252(std::string_view Text) { return Utf16ToWin1252(Utf8ToUtf16(Text)); }

std::string Utf16ToUtf8(std::u16string_view Text) {
  std::string Out;
  icu::UnicodeString(false, Text.data(), static_cast<int32_t>(Text.size())).toUTF8String(Out);
  return Out;
}

std::u16string Utf8ToUtf16(std::string_view Text) {
  icu::UnicodeString U = icu::UnicodeString::fromUTF8(icu::StringPiece(Text.data(), static_cast<int32_t>(Text.size())));
  return std::u16string(reinterpret_cast<const char16_t*>(U.getBuffer()), U.length());
}

}  // namespace vev
