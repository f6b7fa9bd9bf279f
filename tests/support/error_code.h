// The failures an action raises, for table-driven failure tests.
#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace vev::test {

// 0 when Action raises nothing; -1 when it raises something else.
int32_t ErrorCodeOf(const std::function<void()>& Action);
// The message of the engine exception Action raises, empty when none.
std::string ErrorMessageOf(const std::function<void()>& Action);

// Records a test failure at the caller's line unless Action raises an engine
// exception with native error Code whose message contains Fragment (an empty
// Fragment accepts any message). Returns the message raised, so that a test
// can check more of it (empty when Action raised no engine exception).
std::string ExpectError(int32_t Code, std::string_view Fragment, const std::function<void()>& Action,
                        std::source_location Where = std::source_location::current());

// As ExpectError, for the two failures outside the engine's codes: a cipher
// used wrongly (ECipherException, with the cipher's own codes) and the
// runtime's conversion error (EConvertError, which has no code).
std::string ExpectCipherError(int32_t Code, std::string_view Fragment, const std::function<void()>& Action,
                              std::source_location Where = std::source_location::current());
std::string ExpectConvertError(std::string_view Fragment, const std::function<void()>& Action,
                               std::source_location Where = std::source_location::current());

}  // namespace vev::test
