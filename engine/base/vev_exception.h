// The engine's exception: a message and a five-digit native error code.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "engine/base/format.h"

namespace vev {

// Every engine failure is raised as EVEVException. Its message is the error
// text followed by " - Native error: " and the code. Codes are grouped by the
// raising area: 10xxx streams and general checks, 20xxx table and BLOB layer,
// 30xxx engine internals.
class EVEVException : public std::exception {
 public:
  // From a plain text; the code is written with "%.5d".
  EVEVException(int32_t Code, std::string_view Text);
  // From a format and its arguments; the code is written with "%5d". When the
  // arguments do not fit the format the text is the format followed by
  // " Arguments are invalid!".
  EVEVException(int32_t Code, std::string_view Format, TFormatArgs Args);

  const char* what() const noexcept override { return Message.c_str(); }
  int32_t NativeError() const noexcept { return Code; }
  const std::string& GetMessage() const noexcept { return Message; }

 protected:
  // For subclasses that build their whole message themselves.
  struct TWholeMessage {
    std::string Text;
  };
  EVEVException(int32_t Code, TWholeMessage Whole);

 private:
  int32_t Code;
  std::string Message;
};

}  // namespace vev
