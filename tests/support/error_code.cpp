// Catching engine exceptions for tests.
#include "support/error_code.h"

#include <gtest/gtest.h>

#include <exception>

#include "engine/base/cipher.h"
#include "engine/base/converts.h"
#include "engine/base/vev_exception.h"

namespace vev::test {
namespace {

// What an action raised.
struct TRaised {
  // Nothing is the default, so a default TRaised stands for an action that returned normally.
  enum TKind { Nothing, Engine, Cipher, Convert, Other };
  TKind Kind = Nothing;
  int32_t Code = 0;
  std::string Message;
};

const char* KindName(TRaised::TKind Kind) {
  switch (Kind) {
    case TRaised::Nothing: return "nothing";
    case TRaised::Engine: return "engine error";
    case TRaised::Cipher: return "cipher error";
    case TRaised::Convert: return "conversion error";
    case TRaised::Other: break;
  }
  return "another exception";
}

// The handlers are tried in order and the first match wins, so the engine, cipher and conversion
// exceptions are placed before the std::exception and catch-all handlers.
TRaised Run(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EVEVException& E) {
    return {TRaised::Engine, E.NativeError(), E.GetMessage()};
  } catch (const ECipherException& E) {
    return {TRaised::Cipher, E.ErrorCode(), E.what()};
  } catch (const EConvertError& E) {
    // A conversion error has no code, so Code stays 0, the same 0 that ExpectConvertError expects.
    return {TRaised::Convert, 0, E.what()};
  } catch (const std::exception& E) {
    return {TRaised::Other, 0, E.what()};
  } catch (...) {
    return {TRaised::Other, 0, "(of an unknown type)"};
  }
  // Reached only when Action returned; this gives kind Nothing with code 0.
  return {};
}

// "engine error 30004", "conversion error" (which has no code), ...
std::string Describe(TRaised::TKind Kind, int32_t Code) {
  std::string Text = KindName(Kind);
  // Only engine and cipher errors show a code: Engine with 30004 gives "engine error 30004", and
  // Convert gives just "conversion error".
  if (Kind == TRaised::Engine || Kind == TRaised::Cipher) Text += " " + std::to_string(Code);
  return Text;
}

// The one place that compares what was raised with what was expected.
std::string Expect(TRaised::TKind Kind, int32_t Code, std::string_view Fragment, const std::function<void()>& Action,
                   const std::source_location& Where) {
  const TRaised Raised = Run(Action);
  const char* File = Where.file_name();
  const int Line = static_cast<int>(Where.line());
  // A wrong kind or code is one failure. The message is returned only if the kind matched, so an
  // engine error with another code still returns its text, while another kind returns empty.
  if (Raised.Kind != Kind || Raised.Code != Code) {
    ADD_FAILURE_AT(File, Line) << "expected " << Describe(Kind, Code) << ", got " << Describe(Raised.Kind, Raised.Code)
                               << (Raised.Kind == TRaised::Nothing ? "" : ": " + Raised.Message);
    return Raised.Kind == Kind ? Raised.Message : std::string();
  }
  // The fragment is checked only once kind and code match; an empty fragment is found at position
  // 0 and so always passes.
  if (Raised.Message.find(Fragment) == std::string::npos)
    ADD_FAILURE_AT(File, Line) << Describe(Kind, Code) << " lacks \"" << Fragment << "\": " << Raised.Message;
  return Raised.Message;
}

}  // namespace

// Only engine exceptions give their code; cipher, conversion and any other exceptions all give -1.
int32_t ErrorCodeOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EVEVException& E) {
    return E.NativeError();
  } catch (...) {
    return -1;
  }
  return 0;
}

// Only engine exceptions are caught here; any other exception goes on to the caller.
std::string ErrorMessageOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EVEVException& E) {
    return E.GetMessage();
  }
  return {};
}

// Where is filled in at the caller's call site, so a failure is reported at the test's own line.
std::string ExpectError(int32_t Code, std::string_view Fragment, const std::function<void()>& Action,
                        std::source_location Where) {
  return Expect(TRaised::Engine, Code, Fragment, Action, Where);
}

std::string ExpectCipherError(int32_t Code, std::string_view Fragment, const std::function<void()>& Action,
                              std::source_location Where) {
  return Expect(TRaised::Cipher, Code, Fragment, Action, Where);
}

std::string ExpectConvertError(std::string_view Fragment, const std::function<void()>& Action,
                               std::source_location Where) {
  return Expect(TRaised::Convert, 0, Fragment, Action, Where);
}

}  // namespace vev::test
