/*
 * Builds the component layer's exceptions. DatabaseError always throws, prefixing the message with
 * the component's name when it has one.
 */
#include "engine/components/database_error.h"

#include "engine/components/component.h"
#include "engine/session/cursor_result.h"

namespace vev {

EDatabaseError::EDatabaseError(const std::string& Message, int32_t Code)
    : EVEVException(Code, TWholeMessage{Message}) {}

EVEVEngineError::EVEVEngineError(int32_t Code, const std::string& Text)
    : EDatabaseError(EngineErrorMessage(Code, Text), Code) {}

void DatabaseError(const std::string& Message, const TComponent* Component) { DatabaseError(Message, Component, 0); }

void DatabaseError(const std::string& Message, const TComponent* Component, int32_t Code) {
  // For a component named "Orders" and the message "Record not found", the text becomes "Orders:
  // Record not found".
  if (Component != nullptr && !Component->Name().empty())
    throw EDatabaseError(Component->Name() + ": " + Message, Code);
  throw EDatabaseError(Message, Code);
}

}  // namespace vev
