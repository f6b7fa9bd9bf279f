// Transferring one administration without a window: overzetten --batch N.
//
// The same steps as choosing administration N in the window and clicking
// Start: the legacy alias is made when missing and pointed at the old folder,
// the destination database is connected, the old folder is checked, and when
// the check passes the tables and the side files are transferred. Status
// texts and progress go to Out, without the pauses; errors go to Err. No GUI
// toolkit is involved, so it runs without a display.
#pragma once

#include <cstddef>
#include <ostream>

#include "app/legacy/legacy_session.h"

namespace vev {

constexpr int ExitTransferred = 0;
constexpr int ExitNotTransferred = 1;

// Runs the batch transfer of administration Index (0 to 4) and answers the
// exit status: ExitTransferred when the run completed, ExitNotTransferred when
// the check failed (nothing is copied) or an error ended the run (its message
// on Err; the tables done before it stay done). Interactive redraws the
// progress bar in place.
int RunBatchTransfer(TLegacySession& Session, size_t Index, std::ostream& Out, std::ostream& Err,
                     bool Interactive);

}  // namespace vev
