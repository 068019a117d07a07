// The display font that the environment asks for: 10-point "MS Gothic" when
// ZUL_JAPANESE_MARKER_DISPLAY is exactly "true" or exactly "TRUE" (the whole
// value), else none, and the windows keep their template font. The second
// form decides for a given value (null: the variable is not set).
#pragma once

#include "platform/platform.h"

#include <optional>

namespace mkr {

std::optional<FontSpec> requestedDisplayFont();
std::optional<FontSpec> requestedDisplayFont(const char* value);

inline constexpr const char* kDisplayFontVariable = "ZUL_JAPANESE_MARKER_DISPLAY";

} // namespace mkr
