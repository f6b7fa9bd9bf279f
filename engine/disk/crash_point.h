// Named points in the storage code where a test can stop or kill the process.
//
// Crash tests need the process to die at an exact step (between the two
// header writes of a commit), not after a guessed delay. The storage code
// calls CrashPoint at such steps; nothing happens unless a test armed the name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vev {

// The commit has written its pages; the header still says FileState 1.
constexpr std::string_view CrashPointCommitPagesWritten = "commit.pages-written";

void CrashPoint(std::string_view Name);
// Runs Action whenever the named point is reached; an empty Action disarms.
// Not thread-safe: arm before the code under test runs.
void ArmCrashPoint(std::string_view Name, std::function<void()> Action);

}  // namespace vev
