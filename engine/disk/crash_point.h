// Named points in the storage code where a test can stop or kill the process.
//
// Crash tests need the process to die at an exact step (between the two
// header writes of a commit, between growing the file and recording it), not
// after a guessed delay. The storage code calls CrashPoint at such steps;
// nothing happens unless a test armed the name. A point reached more than once
// (one per page written) runs the action each time; the action counts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vev {

// Commit: the header says FileState 1; no page is written yet.
constexpr std::string_view CrashPointCommitStateWriting = "commit.state-writing";
// Commit: one more of the session's pages is written (reached once per page).
constexpr std::string_view CrashPointCommitPageWritten = "commit.page-written";
// Commit: every page is written; the header still says FileState 1.
constexpr std::string_view CrashPointCommitPagesWritten = "commit.pages-written";
// Commit: the final header (FileState 2) is written; the database lock is still held.
constexpr std::string_view CrashPointCommitDone = "commit.done";

// Growing: the file has its new size; the header still has the old page count.
constexpr std::string_view CrashPointGrowFileExtended = "grow.file-extended";
// Growing: the new map pages are written and marked; the header still has the old page count.
constexpr std::string_view CrashPointGrowMapsWritten = "grow.maps-written";
// Growing: the header has the new page count; the new pages are all free.
constexpr std::string_view CrashPointGrowHeaderWritten = "grow.header-written";

// Shrinking: the header has the smaller page count; the file still has its old size.
constexpr std::string_view CrashPointShrinkHeaderWritten = "shrink.header-written";

void CrashPoint(std::string_view Name);
// Runs Action whenever the named point is reached; an empty Action disarms.
// Not thread-safe: arm before the code under test runs.
void ArmCrashPoint(std::string_view Name, std::function<void()> Action);

}  // namespace vev
