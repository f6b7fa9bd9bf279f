// The errors of the component layer.
//
// EDatabaseError carries a message of its own, without the engine's
// " - Native error: " suffix; messages about a named component begin with
// the component's name and ": ". EVEVEngineError is what a dataset raises
// for a refused record operation of its cursor: "Kestrel Engine Error # ",
// the cursor's code, a blank and the code's text.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/vev_exception.h"

namespace vev {

class TComponent;

class EDatabaseError : public EVEVException {
 public:
  explicit EDatabaseError(const std::string& Message, int32_t Code = 0);
};

class EVEVEngineError : public EDatabaseError {
 public:
  EVEVEngineError(int32_t Code, const std::string& Text);
};

// Raises EDatabaseError with Message, prefixed by "<name>: " when Component
// has a name.
[[noreturn]] void DatabaseError(const std::string& Message, const TComponent* Component = nullptr);
// The same with the engine's native code of the message.
[[noreturn]] void DatabaseError(const std::string& Message, const TComponent* Component, int32_t Code);

}  // namespace vev
