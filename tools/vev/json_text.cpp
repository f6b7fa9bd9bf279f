// JSON string quoting for the vev subcommands.
#include "tools/vev/json_text.h"

#include "engine/base/format.h"

namespace vevtool {

std::string JsonString(const std::string& Text) {
  std::string Out = "\"";
  for (unsigned char C : Text) {
    switch (C) {
      case '"': Out += "\\\""; break;
      case '\\': Out += "\\\\"; break;
      case '\n': Out += "\\n"; break;
      case '\r': Out += "\\r"; break;
      case '\t': Out += "\\t"; break;
      default:
        if (C < 0x20) Out += vev::FormatText("\\u%.4x", {C});
        else Out += static_cast<char>(C);
    }
  }
  return Out + "\"";
}

}  // namespace vevtool
