// The contract between the library and its Qt backend module. The Qt backend
// is built as its own shared module (libmarkers_qt.so), which the library
// loads with dlopen the first time it needs a window (loader.cpp), so that
// libmarkers.so links no toolkit and a host that never shows a window does
// not need Qt installed. Both sides are built together from this header;
// kQtModuleVersion tells a module of another build apart.
#pragma once

#include "platform/driver.h"
#include "platform/platform.h"

#include <memory>
#include <string>

namespace mkr {

inline constexpr int kQtModuleVersion = 1;

// The file name of the module, looked up beside the library (or where
// MARKERS_QT_MODULE names it).
inline constexpr const char* kQtModuleFile = "libmarkers_qt.so";
inline constexpr const char* kQtModuleVariable = "MARKERS_QT_MODULE";

struct QtModuleEntry {
    int version = 0;
    // The Qt platform, or null with the reason in *whyNot when Qt cannot show
    // a window here (no display it can reach, a host's Qt application
    // without widgets). Creates the QApplication when the host has none.
    std::unique_ptr<Platform> (*createPlatform)(std::string* whyNot) = nullptr;
    // The same, with the test driver.
    DrivenPlatform (*createDriven)(std::string* whyNot) = nullptr;
};

} // namespace mkr

// The one symbol that the module exports.
extern "C" const mkr::QtModuleEntry* markers_qt_module();
inline constexpr const char* kQtModuleSymbol = "markers_qt_module";
