// Forwarding a run's progress to the window's status line, gauge and sleep.
#include "app/form1_progress.h"

#include "app/overzetten_application.h"

namespace vev {

// The run's texts are the engine's 8-bit text, as error messages are.
void TForm1Progress::SetStatusText(const std::string& Text) { Form.SetStatusText(ErrorMessageText(Text.c_str())); }

void TForm1Progress::SetGaugeMaximum(int32_t Maximum) { Form.SetGaugeMaximum(Maximum); }

void TForm1Progress::SetGaugePosition(int32_t Position) { Form.SetGaugePosition(Position); }

void TForm1Progress::Wait(std::chrono::milliseconds Duration) { Form.Pause(Duration); }

}  // namespace vev
