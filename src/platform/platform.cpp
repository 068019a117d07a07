// Choosing the backend.
#include "platform/platform.h"

#include "platform/backends.h"

#include <cstdlib>
#include <cstring>

namespace mkr {

std::unique_ptr<Platform> createPlatform() {
    const char* wanted = std::getenv(kBackendVariable);
    // An unset variable or any value other than "headless" tries the native backend first; when
    // that answers null, the headless backend is used below.
    if (!wanted || std::strcmp(wanted, "headless") != 0) {
        if (std::unique_ptr<Platform> native = createNativePlatform()) return native;
    }
    return createHeadlessBackend();
}

DrivenPlatform createDrivenPlatform(std::string_view backend) {
    // An empty name, as from an unset variable, picks headless here, while createPlatform tries
    // the native backend first.
    if (backend.empty() || backend == "headless") return createHeadlessDriven();
    return createNativeDriven(backend);
}

DrivenPlatform createDrivenPlatform() {
    const char* wanted = std::getenv(kBackendVariable);
    return createDrivenPlatform(wanted ? std::string_view(wanted) : std::string_view());
}

} // namespace mkr
