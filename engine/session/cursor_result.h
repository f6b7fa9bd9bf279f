// The result codes of a cursor's record operations and their texts.
#pragma once

#include <cstdint>
#include <string>

namespace vev {

constexpr int32_t crErrorAdding = -1;
constexpr int32_t crErrorUpdating = -2;
constexpr int32_t crErrorDeleting = -3;
constexpr int32_t crUpdateModified = -4;
constexpr int32_t crDeleteModified = -5;
constexpr int32_t crUpdateDeleted = -6;
constexpr int32_t crDeleteDeleted = -7;
// The text is the message of the error that stopped the post.
constexpr int32_t crPostFailed = -8;
constexpr int32_t crTemporaryUpdate = -9;
constexpr int32_t crTemporaryDelete = -10;
constexpr int32_t crTemporaryCancel = -11;
constexpr int32_t crRecordLocked = -12;
constexpr int32_t crTableLocked = -13;

// The fixed text of a code; empty for -8 and unknown codes.
std::string CursorResultText(int32_t Code);

// "Kestrel Engine Error # <code> <text>": what the dataset raises for a code.
std::string EngineErrorMessage(int32_t Code, const std::string& Text);

}  // namespace vev
