// The event types that components share.
#pragma once

#include <cstdint>
#include <functional>

namespace vev {

class TComponent;

// Something happened to Sender.
using TNotifyEvent = std::function<void(TComponent* Sender)>;
// A long operation of Sender has done PercentDone (0 to 100); setting
// Continue to false stops it.
using TVEVProgressEvent = std::function<void(TComponent* Sender, int32_t PercentDone, bool& Continue)>;

}  // namespace vev
