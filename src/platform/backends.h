// The backends' factories, for createPlatform and createDrivenPlatform only.
// The window logic never includes this header.
#pragma once

#include "platform/driver.h"
#include "platform/platform.h"

#include <memory>

namespace mkr {

// The headless backend (src/platform/headless), present in every build.
std::unique_ptr<Platform> createHeadlessBackend();
DrivenPlatform createHeadlessDriven();

// The build's native backend, or null when the build has none or it finds no
// display. Exactly one source file of a build defines these: native_none.cpp
// in a build without a native backend, and the Win32 (src/platform/win32) or
// Qt (src/platform/qt) backend in a build that has one, in its place.
std::unique_ptr<Platform> createNativePlatform();
// The native backend with its test driver, when the build's native backend
// is the one named ("win32", "qt"); else an empty DrivenPlatform.
DrivenPlatform createNativeDriven(std::string_view backend);

} // namespace mkr
