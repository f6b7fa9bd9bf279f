// How `vev sql` shows one value of a result: as display text and as a JSON value.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vev {
class TVEVVariant;
}

namespace vevtool {

// A null is null; logicals are true and false; numbers are JSON numbers;
// dates "YYYY-MM-DD", times "HH:MM:SS", timestamps "YYYY-MM-DDTHH:MM:SS";
// text is UTF-8; BLOB and byte values are hexadecimal text.
nlohmann::ordered_json SQLValueJson(const vev::TVEVVariant& Value);
// The same value for an aligned table: "NULL", "TRUE"/"FALSE", text as is.
std::string SQLValueText(const vev::TVEVVariant& Value);

}  // namespace vevtool
