// The native error code of the engine exception an action raises, for table-driven failure tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vev::test {

// 0 when Action raises nothing; -1 when it raises something else.
int32_t ErrorCodeOf(const std::function<void()>& Action);
// The message of the engine exception Action raises, empty when none.
std::string ErrorMessageOf(const std::function<void()>& Action);

}  // namespace vev::test
