// Code page conversion through ICU converters, one per code page, cached per thread.
#include "engine/base/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

#include "engine/base/vev_exception.h"

namespace vev {
namespace {

struct TConverterCloser {
  void operator()(UConverter* C) const { ucnv_close(C); }
};
using TConverter = std::unique_ptr<UConverter, TConverterCloser>;

std::string IcuName(int32_t CodePage) {
  if (CodePage >= 1250 && CodePage <= 1258) return "windows-" + std::to_string(CodePage);
  return "ibm-" + std::to_string(CodePage);
}

// ICU converters keep state and are not thread-safe: each thread has its own.
UConverter* ConverterFor(int32_t CodePage) {
  thread_local std::map<int32_t, TConverter> Converters;
  auto Found = Converters.find(CodePage);
  if (Found != Converters.end()) return Found->second.get();
  UErrorCode Status = U_ZERO_ERROR;
  TConverter C(ucnv_open(IcuName(CodePage).c_str(), &Status));
  if (U_FAILURE(Status) || !C)
    throw EVEVException(10437, "System error. Error code = %d", {static_cast<int32_t>(Status)});
  // Characters the code page lacks become '?', like the Windows conversion.
  Status = U_ZERO_ERROR;
  ucnv_setSubstChars(C.get(), "?", 1, &Status);
  return Converters.emplace(CodePage, std::move(C)).first->second.get();
}

// ICU takes int32 lengths; texts this large never occur in one field.
void CheckLength(size_t Length) {
  if (Length > INT32_MAX / 4) throw EVEVException(10437, "System error. Error code = %d", {static_cast<int32_t>(U_BUFFER_OVERFLOW_ERROR)});
}

}  // namespace

std::u16string DecodeCodePage(int32_t CodePage, std::string_view Bytes) {
  if (Bytes.empty()) return {};
  CheckLength(Bytes.size());
  UConverter* C = ConverterFor(CodePage);
  std::u16string Out(Bytes.size() * 2 + 1, u'\0');
  UErrorCode Status = U_ZERO_ERROR;
  int32_t Length = ucnv_toUChars(C, Out.data(), static_cast<int32_t>(Out.size()), Bytes.data(),
                                 static_cast<int32_t>(Bytes.size()), &Status);
  if (U_FAILURE(Status)) throw EVEVException(10437, "System error. Error code = %d", {static_cast<int32_t>(Status)});
  Out.resize(Length);
  return Out;
}

std::string EncodeCodePage(int32_t CodePage, std::u16string_view Text) {
  if (Text.empty()) return {};
  CheckLength(Text.size());
  UConverter* C = ConverterFor(CodePage);
  std::string Out(Text.size() * 4 + 1, '\0');
  UErrorCode Status = U_ZERO_ERROR;
  int32_t Length = ucnv_fromUChars(C, Out.data(), static_cast<int32_t>(Out.size()), Text.data(),
                                   static_cast<int32_t>(Text.size()), &Status);
  if (U_FAILURE(Status)) throw EVEVException(10437, "System error. Error code = %d", {static_cast<int32_t>(Status)});
  Out.resize(Length);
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
