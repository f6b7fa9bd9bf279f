// The engine's version.
#pragma once

namespace vev {

inline const char* EngineVersion() { return VEV_VERSION_TEXT; }

}  // namespace vev
