// Blocking sleep of the calling thread.
#include "app/waits.h"

#include <thread>

namespace vev {

void BlockingSleep(std::chrono::milliseconds Duration) { std::this_thread::sleep_for(Duration); }

}  // namespace vev
