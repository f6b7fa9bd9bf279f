// The pauses the window takes between the steps of an administration switch.
//
// They are plain blocking sleeps of the window's thread. The function is held
// by the window so that a test can record the pauses instead of taking them.
#pragma once

#include <chrono>
#include <functional>

namespace vev {

using TSleepFunction = std::function<void(std::chrono::milliseconds)>;

// Blocks the calling thread for the given time.
void BlockingSleep(std::chrono::milliseconds Duration);

}  // namespace vev
