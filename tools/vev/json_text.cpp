// JSON text of the vev subcommands.
#include "tools/vev/json_text.h"

namespace vevtool {

std::string JsonString(const std::string& Text) {
  return nlohmann::json(Text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Objects and arrays are walked by hand to get ", " and ": "; scalars use the compact dump, and
// ordered_json keeps insertion order.
std::string JsonLine(const nlohmann::ordered_json& Value) {
  std::string Out;
  if (Value.is_object()) {
    for (const auto& [Key, Item] : Value.items()) Out += (Out.empty() ? "" : ", ") + JsonString(Key) + ": " + JsonLine(Item);
    return "{" + Out + "}";
  }
  if (Value.is_array()) {
    for (const auto& Item : Value) Out += (Out.empty() ? "" : ", ") + JsonLine(Item);
    return "[" + Out + "]";
  }
  return Value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vevtool
