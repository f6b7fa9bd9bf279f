// A transfer run's progress on a terminal: each status text on a line of its own, with a progress bar below it.
//
// On an interactive terminal the bar is redrawn in place as the gauge moves;
// otherwise (a pipe, a log file) each bar is printed once, as it stood when
// the next status text came or the run finished, so the output stays short.
// Pauses are not taken: nobody needs to read a window meanwhile.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "app/transfer_progress.h"

namespace vev {

class TTerminalProgress : public TTransferProgress {
 public:
  // Out must outlive the object; Interactive redraws the bar in place.
  TTerminalProgress(std::ostream& Out, bool Interactive) : Out(Out), Interactive(Interactive) {}

  void SetStatusText(const std::string& Text) override;
  void SetGaugeMaximum(int32_t Maximum) override;
  void SetGaugePosition(int32_t Position) override;
  void Wait(std::chrono::milliseconds) override {}

  // Ends the last bar's line.
  void Finish();

  // The bar as shown: "[#####---...] 50%", 40 cells wide. The position is
  // kept between 0 and the maximum; a maximum of 0 or less shows an empty bar.
  static std::string Bar(int32_t Position, int32_t Maximum);

 private:
  void DrawBar();
  void EndBarLine();

  std::ostream& Out;
  const bool Interactive;
  int32_t Maximum = 0;
  int32_t Position = 0;
  bool BarPending = false;  // a bar belongs to the current status text and is not finished yet
};

}  // namespace vev
