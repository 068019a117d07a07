#include "window/display_font.h"

#include <cstdlib>
#include <cstring>

namespace mkr {

std::optional<FontSpec> requestedDisplayFont(const char* value) {
    // Only the exact values count: "True" or "TRUE " do not.
    if (value && (std::strcmp(value, "true") == 0 || std::strcmp(value, "TRUE") == 0))
        return FontSpec{"MS Gothic", 100};
    return std::nullopt;
}

std::optional<FontSpec> requestedDisplayFont() {
    return requestedDisplayFont(std::getenv(kDisplayFontVariable));
}

} // namespace mkr
