// Catching engine exceptions for tests.
#include "support/error_code.h"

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

}  // namespace vev::test
