// A progress report that writes down every report of a run, in order, for the transfer tests.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/transfer_progress.h"

namespace vev::test {

class TRecordingProgress : public TTransferProgress {
 public:
  void SetStatusText(const std::string& Text) override { Events.push_back("status " + Text); }
  void SetGaugeMaximum(int32_t Maximum) override { Events.push_back("maximum " + std::to_string(Maximum)); }
  void SetGaugePosition(int32_t Position) override { Events.push_back("position " + std::to_string(Position)); }
  void Wait(std::chrono::milliseconds Duration) override {
    Events.push_back("wait " + std::to_string(Duration.count()));
  }
  std::vector<std::string> Events;
};

}  // namespace vev::test
