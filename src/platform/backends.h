// The backends' factories, for createPlatform only. The window logic never
// includes this header.
#pragma once

#include "platform.h"

#include <memory>

namespace mkr {

// The headless backend (src/platform/headless), present in every build.
std::unique_ptr<Platform> createHeadlessBackend();

// The build's native backend, or null when the build has none or it finds no
// display. Exactly one source file of a build defines it: native_none.cpp in a
// build without a native backend, and the Win32 (src/platform/win32) or Qt
// (src/platform/qt) backend in a build that has one, in its place.
std::unique_ptr<Platform> createNativePlatform();

} // namespace mkr
