// The window as the display of a transfer run: the status line Label45, the gauge Gauge1 and the window's sleep.
#pragma once

#include "app/form1.h"
#include "app/transfer_progress.h"

namespace vev {

class TForm1Progress : public TTransferProgress {
 public:
  // Form must outlive the adapter.
  explicit TForm1Progress(TForm1& Form) : Form(Form) {}

  void SetStatusText(const std::string& Text) override;
  void SetGaugeMaximum(int32_t Maximum) override;
  void SetGaugePosition(int32_t Position) override;
  void Wait(std::chrono::milliseconds Duration) override;

 private:
  TForm1& Form;
};

}  // namespace vev
