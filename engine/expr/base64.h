// Decoding Base64 (MIME) text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vev {

// The bytes that Text stands for; line breaks and spaces are skipped, "="
// padding may end it. Nothing when Text holds any other character or ends
// in the middle of a byte.
std::optional<std::string> DecodeBase64(std::string_view Text);

}  // namespace vev
