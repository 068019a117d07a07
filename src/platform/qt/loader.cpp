// The native backend of a build with the Qt backend: the module
// libmarkers_qt.so, loaded on first use. This file replaces native_none.cpp.
// Without a display, or when the module or Qt cannot be loaded, the headless
// backend is used, and the reason is written once to standard error.
#include "platform/backends.h"
#include "platform/qt/qt_module.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace mkr {
namespace {

void sayOnce(const std::string& why) {
    static bool said = false;
    if (said) return;
    said = true;
    std::fprintf(stderr, "Markers: %s; the marker window is not shown.\n", why.c_str());
    std::fflush(stderr);
}

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The folder of the object that holds this code (libmarkers.so), with its
// final slash; empty when unknown.
std::string ownFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&sayOnce), &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Loads the module once, never unloads it (Qt cannot be unloaded). Answers
// its entry, or null with the reason.
const QtModuleEntry* moduleEntry(std::string& whyNot) {
    static const QtModuleEntry* entry = nullptr;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::string candidates[3];
        if (const char* named = std::getenv(kQtModuleVariable); named && *named)
            candidates[0] = named;
        std::string folder = ownFolder();
        if (!folder.empty()) candidates[1] = folder + kQtModuleFile;
        candidates[2] = kQtModuleFile; // the loader's search path
        void* handle = nullptr;
        std::string errors;
        for (const std::string& path : candidates) {
            if (path.empty()) continue;
            handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle) break;
            if (const char* e = dlerror()) errors = e;
        }
        if (!handle) {
            failure = "the Qt backend could not be loaded (" + errors + ")";
        } else {
            auto get = reinterpret_cast<const QtModuleEntry* (*)()>(dlsym(handle, kQtModuleSymbol));
            const QtModuleEntry* found = get ? get() : nullptr;
            if (!found || found->version != kQtModuleVersion || !found->createPlatform ||
                !found->createDriven)
                failure = "the Qt backend module belongs to another build of the library";
            else
                entry = found;
        }
    }
    whyNot = failure;
    return entry;
}

} // namespace

std::unique_ptr<Platform> createNativePlatform() {
    if (!hasDisplay()) {
        sayOnce("no display (DISPLAY and WAYLAND_DISPLAY are not set)");
        return nullptr;
    }
    std::string whyNot;
    const QtModuleEntry* entry = moduleEntry(whyNot);
    std::unique_ptr<Platform> platform = entry ? entry->createPlatform(&whyNot) : nullptr;
    if (!platform) sayOnce(whyNot);
    return platform;
}

DrivenPlatform createNativeDriven(std::string_view backend) {
    if (backend != "qt") return {};
    std::string whyNot;
    const QtModuleEntry* entry = moduleEntry(whyNot);
    DrivenPlatform driven = entry ? entry->createDriven(&whyNot) : DrivenPlatform{};
    if (!driven.platform) {
        std::fprintf(stderr, "Markers: %s\n", whyNot.c_str());
        return {};
    }
    return driven;
}

} // namespace mkr
