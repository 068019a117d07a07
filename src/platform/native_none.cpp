// The native backend of a build that has none: createPlatform then always uses
// the headless backend. A build with the Win32 or Qt backend compiles that
// backend's definitions instead of this file.
#include "platform/backends.h"

namespace mkr {

std::unique_ptr<Platform> createNativePlatform() {
    return nullptr;
}

DrivenPlatform createNativeDriven(std::string_view) {
    return {};
}

} // namespace mkr
