// Catching engine exceptions for tests.
#include "support/error_code.h"

#include <gtest/gtest.h>

#include <exception>

#include "engine/base/vev_exception.h"

namespace vev::test {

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

std::string ErrorMessageOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EVEVException& E) {
    return E.GetMessage();
  }
  return {};
}

void ExpectError(int32_t Code, std::string_view Fragment, const std::function<void()>& Action,
                 std::source_location Where) {
  try {
    Action();
  } catch (const EVEVException& E) {
    if (E.NativeError() != Code)
      ADD_FAILURE_AT(Where.file_name(), static_cast<int>(Where.line()))
          << "expected error " << Code << ", got " << E.NativeError() << ": " << E.GetMessage();
    else if (E.GetMessage().find(Fragment) == std::string::npos)
      ADD_FAILURE_AT(Where.file_name(), static_cast<int>(Where.line()))
          << "error " << Code << " lacks \"" << Fragment << "\": " << E.GetMessage();
    return;
  } catch (const std::exception& E) {
    ADD_FAILURE_AT(Where.file_name(), static_cast<int>(Where.line()))
        << "expected error " << Code << ", got another exception: " << E.what();
    return;
  } catch (...) {
    ADD_FAILURE_AT(Where.file_name(), static_cast<int>(Where.line()))
        << "expected error " << Code << ", got an exception of an unknown type";
    return;
  }
  ADD_FAILURE_AT(Where.file_name(), static_cast<int>(Where.line())) << "expected error " << Code << ", nothing raised";
}

}  // namespace vev::test
