// JSON text helpers shared by the vev subcommands that print JSON.
#pragma once

#include <string>

namespace vevtool {

// Text (UTF-8) as a quoted JSON string, control characters escaped.
std::string JsonString(const std::string& Text);

}  // namespace vevtool
