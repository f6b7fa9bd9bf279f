// Drawing the status texts and the progress bar of a batch run.
#include "app/terminal_progress.h"

#include <algorithm>

#include "engine/base/code_page.h"

namespace vev {

namespace {
// Width of the bar in cells, not counting the brackets and the percentage.
constexpr int32_t BarCells = 40;
}

// The position is clamped first and the percentage is worked out in 64 bits; both the percentage
// and the number of filled cells round down. For example, Position 1 with Maximum 3 gives 33
// percent and 13 filled cells (33 * 40 / 100 = 13.2).
std::string TTerminalProgress::Bar(int32_t Position, int32_t Maximum) {
  int64_t Percent = 0;
  if (Maximum > 0) Percent = int64_t{std::clamp(Position, 0, Maximum)} * 100 / Maximum;
  const int64_t Filled = Percent * BarCells / 100;
  const std::string Done(static_cast<size_t>(Filled), '#');
  const std::string ToDo(static_cast<size_t>(BarCells - Filled), '-');
  return "[" + Done + ToDo + "] " + std::to_string(Percent) + "%";
}

// The previous bar's line is finished first; the text then gets its own line, and a new bar starts
// under it.
void TTerminalProgress::SetStatusText(const std::string& Text) {
  EndBarLine();
  // The run's texts are the engine's 8-bit text; terminals read UTF-8.
  Out << Win1252ToUtf8(Text) << '\n';
  BarPending = true;
  DrawBar();
}

void TTerminalProgress::SetGaugeMaximum(int32_t Value) {
  Maximum = Value;
  DrawBar();
}

void TTerminalProgress::SetGaugePosition(int32_t Value) {
  Position = Value;
  DrawBar();
}

void TTerminalProgress::Finish() { EndBarLine(); }

void TTerminalProgress::DrawBar() {
  // Non-interactive output draws nothing here; EndBarLine prints that bar once.
  if (!Interactive || !BarPending) return;
  Out << '\r' << Bar(Position, Maximum) << std::flush;
}

void TTerminalProgress::EndBarLine() {
  if (!BarPending) return;
  if (Interactive) Out << '\r';
  Out << Bar(Position, Maximum) << '\n' << std::flush;
  BarPending = false;
}

}  // namespace vev
