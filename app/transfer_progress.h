// What a transfer run shows while it works: the status line, the gauge and the pauses between steps.
//
// The run reports through this interface so that the window (status label,
// progress gauge, blocking sleep) and a batch mode or a test can drive it alike.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vev {

class TTransferProgress {
 public:
  virtual ~TTransferProgress() = default;

  // The step in progress. The window repaints its status line at once: the
  // run does not go back to the event loop until it ends.
  virtual void SetStatusText(const std::string& Text) = 0;
  virtual void SetGaugeMaximum(int32_t Maximum) = 0;
  virtual void SetGaugePosition(int32_t Position) = 0;
  // A pause between two steps; the window sleeps on its own thread.
  virtual void Wait(std::chrono::milliseconds Duration) = 0;
};

}  // namespace vev
