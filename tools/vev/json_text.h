// JSON text of the vev subcommands, written through nlohmann-json.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vevtool {

// Text (UTF-8) as a quoted JSON string; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& Text);

// A JSON value on one line, with a blank after every comma and colon:
// {"Name": "leden", "Pages": [1, 2]}.
std::string JsonLine(const nlohmann::ordered_json& Value);

}  // namespace vevtool
