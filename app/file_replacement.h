// Replacing a file in one step: new contents go to a hidden file beside it that is renamed over it.
//
// A copy or a rewrite that fails half-way (disk full, source unreadable)
// leaves the file it was to replace as it was, never empty or cut short.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace vev {

// Copies the regular file Source to Dest, replacing Dest when it exists.
// Answers false, with Dest untouched, when Source is missing or not a regular
// file, when Dest is a folder or a file without write permission (a read-only
// file is not replaced), or when reading or writing fails. A new Dest gets
// mode 0644; a replaced one keeps its mode.
bool CopyFileReplacing(const std::filesystem::path& Source, const std::filesystem::path& Dest);

// Makes Bytes the whole contents of Dest, creating or replacing it. Throws
// EVEVException ErrorCode naming ShownName and the system's reason when that
// fails; Dest is then untouched.
void WriteFileReplacing(const std::filesystem::path& Dest, std::span<const uint8_t> Bytes, int32_t ErrorCode,
                        const std::string& ShownName);

}  // namespace vev
