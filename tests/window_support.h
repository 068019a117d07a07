// Shared by the marker window and filter dialog tests: a fixture that gives
// the library a fresh platform (the backend MARKERS_UI names, headless when
// unset) driven through the backend-neutral test driver, and records the
// host's callbacks; builders for small marker files written to the test's
// temporary directory.
#pragma once

#include "api/library_state.h"
#include "markers.h"
#include "platform/driver.h"
#include "test_support.h"
#include "window/display_font.h"
#include "window/mkr_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

// LeakSanitizer: fontconfig keeps its caches (filled by Qt's font database)
// for the life of the process; they are not the library's.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace mkr::test {

using V = std::vector<std::string>;

// MARKERS_UI=qt: the Qt backend of this build, drawn offscreen unless the
// environment names a display platform.
inline void useTheBuildsQtModule() {
#ifdef MARKERS_TEST_QT_MODULE
    const char* ui = std::getenv("MARKERS_UI");
    if (ui && std::strcmp(ui, "qt") == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("MARKERS_QT_MODULE", MARKERS_TEST_QT_MODULE, 0);
    }
#endif
}

inline bool fileExists(const std::string& path) {
    return std::ifstream(path).good();
}

// One Ombrel LOGICAL marker (kinds "instance", "instance_port", "signal" and
// the catch-all).
inline std::string mk(int severity, const std::string& shortMessage,
                      const char* longMessage = nullptr, const std::string& locations = "") {
    std::string f =
        "   (severity " + std::to_string(severity) + ")\n   (short_msg \"" + shortMessage + "\")\n";
    if (longMessage) f += std::string("   (long_msg \"") + longMessage + "\")\n";
    if (!locations.empty()) f += "   (location\n" + locations + "   )\n";
    return marker(f);
}

// A source-line location group.
inline std::string sourceLocation(const char* kind, const char* file, int line) {
    return std::string("    (\n     (object_kind \"") + kind + "\")\n     (file_name \"" + file +
           "\")\n     (line_number " + std::to_string(line) + ")\n    )\n";
}

// Markers "m1" .. "mN", severity 40, rule "(R<i>)", one instance location
// "/o<i>" each.
inline std::string numberedMarkers(int count) {
    std::string markers;
    for (int i = 1; i <= count; ++i) {
        std::string n = std::to_string(i);
        std::string longMessage = "(R" + n + ") message " + n;
        markers +=
            mk(40, "m" + n, longMessage.c_str(), designLocation("instance", ("/o" + n).c_str()));
    }
    return markerFile(markers);
}

// The host: every callback is recorded in `log` ("L:TEXT", "U", "R",
// "M:TEXT/CODE/CONTEXT"); a test may add what the host does on a callback.
class HostTest : public ::testing::Test {
  protected:
    static inline V log;
    static inline std::function<void(const char*)> onLocationDo;
    static inline std::function<void()> onUpdateDo;
    static inline std::function<void()> onResetDo;
    static inline std::function<void(const char*)> onMessageDo;

    static void MKR_CALL onLocation(char* text) {
        log.push_back(std::string("L:") + text);
        if (onLocationDo) onLocationDo(text);
    }
    static void MKR_CALL onUpdate() {
        log.push_back("U");
        if (onUpdateDo) onUpdateDo();
    }
    static void MKR_CALL onReset() {
        log.push_back("R");
        if (onResetDo) onResetDo();
    }
    static void MKR_CALL onMessage(const char* text, int code, int hostContext) {
        log.push_back("M:" + std::string(text) + "/" + std::to_string(code) + "/" +
                      std::to_string(hostContext));
        if (onMessageDo) onMessageDo(text);
    }

    PlatformDriver* platform = nullptr;

    void SetUp() override {
        unsetenv(kDisplayFontVariable);
        useTheBuildsQtModule();
        DrivenPlatform fresh = createDrivenPlatform();
        ASSERT_NE(fresh.driver, nullptr) << "this build has no such backend";
        platform = fresh.driver;
        library().setPlatform(std::move(fresh.platform));
        MkrSetCallBacks(onLocation, onUpdate, onReset, onMessage);
        library().session.filterSettings = {};
        std::strcpy(library().helpPath, "DEFAULT");
        library().hostContext = 0;
        log.clear();
        onLocationDo = nullptr;
        onUpdateDo = nullptr;
        onResetDo = nullptr;
        onMessageDo = nullptr;
    }

    void TearDown() override {
        onLocationDo = nullptr;
        onUpdateDo = nullptr;
        onResetDo = nullptr;
        onMessageDo = nullptr;
        MkrSetCallBacks(nullptr, nullptr, nullptr, nullptr);
        library().setPlatform(createDrivenPlatform().platform);
    }

    // Loads file for the tool and shows the window; the log and the
    // platform's records start empty afterwards.
    void open(const TempFile& file, const char* tool = "Ombrel") {
        if (MkrSetMkrFile(file.path(), tool, 0) != 1) throw std::runtime_error("load failed");
        if (!w().isVisible()) MkrShowWindow();
        if (!win() || !w().isVisible()) throw std::runtime_error("no window");
        log.clear();
        platform->clearRecords();
    }

    // The marker window, or null when there is none.
    WindowDriver* win() const { return platform->window(kDlgMarkers); }
    WindowDriver& w() const { return *win(); }

    std::string text(int controlId) const {
        std::optional<ControlState> s = w().controlState(controlId);
        return s ? s->text : std::string("<no control>");
    }
    Rect rect(int controlId) const { return w().controlState(controlId)->rect; }
    ListBox& markerList() const { return *w().listBox(kCtlMarkerList); }
    ComboBox& locationList() const { return *w().comboBox(kCtlLocationCombo); }

    template <class List> static V rows(const List& list) {
        V out;
        for (int row = 0; row < list.count(); ++row)
            out.push_back(list.rowText(row));
        return out;
    }
    // The smallest client size for a smallest window size: less the
    // reference frame the window logic assumes (4-pixel borders, a caption
    // and a menu bar of 20 pixels each).
    static constexpr Size minWindow(int width, int height) { return {width - 8, height - 48}; }
    Menu& menu(int position) const { return *w().menuBar()->popup(position); }
    bool itemEnabled(int position, int command) const {
        return menu(position).isItemEnabled(command);
    }
    // The counters: marker counter, location counter.
    std::pair<std::string, std::string> counters() const {
        return {text(kCtlMarkerCounter), text(kCtlLocationCounter)};
    }
    V takeLog() {
        V out = log;
        log.clear();
        return out;
    }
    static ViewList& view() { return library().session.view; }
    // The rule entry of a rule name of the loaded markers, also one that a
    // deletion took out of the rule list.
    static RuleEntry* rule(const char* name) {
        for (Marker* m = library().session.store.firstMarker; m; m = m->next)
            if (m->ruleEntry && std::strcmp(m->ruleEntry->ruleName, name) == 0) return m->ruleEntry;
        return nullptr;
    }
    static ObjectKindSet& kinds(int set = 2) { return library().session.kindSets[set]; }
};

} // namespace mkr::test
