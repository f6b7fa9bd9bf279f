// The engine exception's message format.
#include "engine/base/vev_exception.h"

namespace vev {

// "%.5d" pads with zeros to five digits: code 42 is written "00042".
EVEVException::EVEVException(int32_t Code, std::string_view Text)
    : Code(Code), Message(std::string(Text) + " - Native error: " + FormatText("%.5d", {Code})) {}

// "%5d" pads with spaces instead: code 42 is written "   42".
EVEVException::EVEVException(int32_t Code, std::string_view Format, TFormatArgs Args)
    : Code(Code), Message(FormatText(Format, Args) + " - Native error: " + FormatText("%5d", {Code})) {}

// Whole.Text is the message as it stands, with no suffix.
EVEVException::EVEVException(int32_t Code, TWholeMessage Whole) : Code(Code), Message(std::move(Whole.Text)) {}

}  // namespace vev
