// Choosing the backend, and the display font that the environment asks for.
#include "platform.h"

#include "backends.h"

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

std::unique_ptr<Platform> createPlatform() {
    const char* wanted = std::getenv(kBackendVariable);
    if (!wanted || std::strcmp(wanted, "headless") != 0) {
        if (std::unique_ptr<Platform> native = createNativePlatform()) return native;
    }
    return createHeadlessBackend();
}

} // namespace mkr
