// The exported functions: thin shims into LibraryState, its view model and
// the marker window. The queries answer from the view model, never from a
// control. Nothing thrown inside ever crosses into the host.
#include "markers.h"

#include "api/library_state.h"
#include "os/os.h"
#include "session/load.h"
#include "session/view_list.h"
#include "window/mkr_dialog.h"

#include <cstdlib>
#include <cstring>
#include <new>

using mkr::LibraryState;

namespace {

// The single LibraryState shared by every export.
LibraryState& lib() {
    return mkr::library();
}

// Runs body as one export: counted for re-entrancy, exceptions kept inside.
template <class Result, class Body> Result guarded(Result fallback, Body body) {
    try {
        LibraryState::Call call(lib());
        if (!call.ok()) return fallback;
        return body(lib());
    } catch (...) {
        return fallback;
    }
}

// Adapts a body without a result to guarded by returning a dummy 0.
template <class Body> void guardedVoid(Body body) {
    guarded(0, [&](LibraryState& l) {
        body(l);
        return 0;
    });
}

// True only when a window exists and a marker file name is set. The counting queries answer -1
// otherwise.
bool holdsFile(LibraryState& l) {
    return l.window && l.session.markerFileName;
}

// Sends the same command id that the menu, tool bar and accelerators use through the window's
// OnCommand, then tells the host through the update callback.
void runNavigation(int command) {
    guardedVoid([command](LibraryState& l) {
        if (!holdsFile(l)) return;
        l.window->OnCommand(command);
        l.notifyUpdate();
    });
}

} // namespace

extern "C" {

// Returns a static string without the guard, so it can be called at any time.
MKR_API const char* MKR_CALL MkrGetVersion(void) {
    return MARKERS_VERSION_STRING;
}

MKR_API void MKR_CALL InitMarkersDll(void) {
    // Resources are compiled into the library; nothing to register.
    guardedVoid([](LibraryState&) {});
}

// All four callbacks are replaced together; a null pointer is stored as given.
MKR_API void MKR_CALL MkrSetCallBacks(MkrLocationCallback location, MkrUpdateCallback update,
                                      MkrResetCallback reset, MkrMessageCallback message) {
    guardedVoid([=](LibraryState& l) { l.callbacks = {location, update, reset, message}; });
}

// Copies only when the text and its terminator fit in the buffer. A path that is too long leaves
// the previous path in place.
MKR_API void MKR_CALL MkrSetHelpPath(const char* helpPath) {
    guardedVoid([helpPath](LibraryState& l) {
        if (!helpPath) return;
        std::size_t n = std::strlen(helpPath);
        if (n >= sizeof l.helpPath) return; // does not fit: ignored, not cut
        std::memcpy(l.helpPath, helpPath, n + 1);
    });
}

// 0 on success; 1 when the directory change fails or the guard refuses the call.
MKR_API int MKR_CALL MkrSetMkrDir(const char* directory) {
    return guarded(
        1, [directory](LibraryState&) { return mkr::os::setCurrentDirectory(directory) ? 0 : 1; });
}

MKR_API int MKR_CALL MkrIsWindowVisible(void) {
    return guarded(
        0, [](LibraryState& l) { return l.window && l.window->window().isVisible() ? 1 : 0; });
}

MKR_API const char* MKR_CALL MkrGetMkrFile(void) {
    return guarded<const char*>(nullptr, [](LibraryState& l) -> const char* {
        return l.session.markerFileName ? l.session.markerFileName->c_str() : nullptr;
    });
}

// The host is notified while the window still exists, and only then is the window destroyed.
MKR_API void MKR_CALL MkrExitMarkers(void) {
    guardedVoid([](LibraryState& l) {
        l.notifyUpdate();
        l.destroyWindow();
    });
}

// Returns 1 only when the file's markers ended up shown. The view indices are reset to -1 before
// loading, so lastViewIndex >= 0 afterwards means the load produced markers.
MKR_API int MKR_CALL MkrSetMkrFile(const char* mkrFile, const char* toolName, int hostContext) {
    return guarded(0, [=](LibraryState& l) {
        if (l.loading()) return 0; // called from a diagnostic of the file being read
        mkr::ViewList& view = l.session.view;
        l.hostContext = hostContext;
        view.lastViewIndex = view.currentMarker = view.pendingDeletedSlot = -1;
        l.toolPreset(toolName);
        // The window built for one ledger setting must be rebuilt when the setting no longer
        // matches, because the menu and templates are chosen at creation.
        if (l.window && l.window->ReviewWindow() != l.ledgerSetting().has_value()) {
            // The review was turned on or off: the window gets or loses its
            // Review menu, and stays shown if it was.
            bool visible = l.window->window().isVisible();
            l.destroyWindow();
            l.createWindow();
            if (visible) l.window->window().show(mkr::ShowCommand::Show);
        }
        if (l.window)
            l.window->ClearDisplay();
        else
            l.createWindow();
        mkr::CMkrDialog* window = l.window.get();
        // Only the two tool names tested here, compared without regard to case, get the "Highlight
        // List" label.
        bool highlight = toolName && (mkr::os::equalsNoCase(toolName, "RQ/Halvard") ||
                                      mkr::os::equalsNoCase(toolName, "RQX"));
        window->SetLocationLabel(highlight ? "Highlight List" : "Location List");
        window->EnableUndo(false);
        // A null file name is passed on as an empty one.
        l.load(mkrFile ? mkrFile : "");
        bool shown = view.lastViewIndex >= 0;
        // Callbacks fired during the load may have replaced the window, so the list is filled only
        // when the window is still the one prepared above. If filling fails for lack of memory,
        // the outcome records that.
        if (shown && l.window.get() == window) {
            shown = window->FillOrDrop("Not enough memory to read the marker file.");
            if (!shown) mkr::noMemoryOutcome(l.session, mkrFile ? mkrFile : "");
        }
        // The generation is taken before the callbacks run, so a reload started from inside them
        // can be detected afterwards.
        std::uint64_t generation = l.generation();
        l.notifyReset();
        l.notifyUpdate();
        if (!shown) {
            // Unless the host loaded another file from its callbacks.
            if (l.generation() == generation) l.session.markerFileName.reset();
            return 0;
        }
        return 1;
    });
}

// Toggles the window. If it is visible and not minimized it is hidden; otherwise it is restored.
// The result is 1 when show succeeds.
MKR_API int MKR_CALL MkrShowWindow(void) {
    return guarded(0, [](LibraryState& l) {
        if (l.window) {
            mkr::Window& w = l.window->window();
            if (w.isVisible() && !w.isMinimized()) return w.show(mkr::ShowCommand::Hide) ? 1 : 0;
            return w.show(mkr::ShowCommand::Restore) ? 1 : 0;
        }
        if (l.loading()) return 0; // no new window while a file is being read
        l.session.view.currentMarker = -1;
        // currentMarker is reset before the window is created and lastViewIndex after it, so an
        // empty window starts with no markers and no selection.
        mkr::CMkrDialog& window = l.createWindow();
        l.session.view.lastViewIndex = -1;
        l.toolPreset("Varnel");
        return window.window().show(mkr::ShowCommand::Show) ? 1 : 0;
    });
}

// Indices are 0-based, so for example lastViewIndex 4 gives 5 markers and -1 gives 0.
MKR_API int MKR_CALL MkrGetTotalMarkers(void) {
    return guarded(
        -1, [](LibraryState& l) { return holdsFile(l) ? l.session.view.lastViewIndex + 1 : -1; });
}

// The current marker counted from 1; with no selection (-1) the answer is 0.
MKR_API int MKR_CALL MkrGetCurrentMarker(void) {
    return guarded(
        -1, [](LibraryState& l) { return holdsFile(l) ? l.session.view.currentMarker + 1 : -1; });
}

MKR_API int MKR_CALL MkrGetLocationsInMarker(void) {
    return guarded(-1, [](LibraryState& l) {
        if (!holdsFile(l)) return -1;
        return l.session.view.lastViewIndex < 0 ? 0 : l.session.view.shownLocationCount;
    });
}

// The location row counted from 1, or 0 when the current marker has no shown locations.
MKR_API int MKR_CALL MkrGetCurrentMarkerLocation(void) {
    return guarded(-1, [](LibraryState& l) {
        if (!holdsFile(l)) return -1;
        if (l.session.view.shownLocationCount == 0) return 0;
        return l.model.locationRow + 1;
    });
}

// Unlike runNavigation, this needs only a window, not a loaded file, and fires no update callback.
MKR_API void MKR_CALL MkrPrevLoc(void) {
    guardedVoid([](LibraryState& l) {
        if (l.window) l.window->StepLocation(-1);
    });
}

MKR_API void MKR_CALL MkrNextLoc(void) {
    guardedVoid([](LibraryState& l) {
        if (l.window) l.window->StepLocation(+1);
    });
}

MKR_API void MKR_CALL MkrFirstMarker(void) {
    runNavigation(mkr::kCmdFirstMarker);
}
MKR_API void MKR_CALL MkrLastMarker(void) {
    runNavigation(mkr::kCmdLastMarker);
}
MKR_API void MKR_CALL MkrPreviousMarker(void) {
    runNavigation(mkr::kCmdPreviousMarker);
}
MKR_API void MKR_CALL MkrNextMarker(void) {
    runNavigation(mkr::kCmdNextMarker);
}

// Texts of the current marker. Short and long messages point into the marker itself. The rule name
// is a malloc'd copy recorded in ruleNameAnswers, to be handed back through MkrFreeSymbolValue.
// The other names select fields of the current location.
MKR_API const char* MKR_CALL MkrGetSymbolValue(const char* symbolName) {
    return guarded<const char*>(nullptr, [symbolName](LibraryState& l) -> const char* {
        const mkr::ViewList& view = l.session.view;
        if (!symbolName || !holdsFile(l) || view.lastViewIndex < 0 || view.currentMarker < 0)
            return nullptr;
        const mkr::Marker* m = view.markerAt(view.currentMarker);
        if (!m) return nullptr;
        if (mkr::os::equalsNoCase(symbolName, "short_msg")) return m->shortMessage;
        if (mkr::os::equalsNoCase(symbolName, "long_msg")) return m->longMessage;
        if (mkr::os::equalsNoCase(symbolName, "rule_name")) {
            auto name = mkr::ruleNameOf(m->longMessage);
            if (!name) return nullptr;
            char* copy = static_cast<char*>(std::malloc(name->size() + 1));
            if (!copy) return nullptr;
            std::memcpy(copy, name->data(), name->size());
            copy[name->size()] = '\0';
            l.ruleNameAnswers.insert(copy);
            return copy;
        }
        // The position in this table is the case number of the switch below, so the two must keep
        // the same order.
        static const char* const kLocationSymbols[] = {"object_name", "drawing_name", "fileName",
                                                       "parent_canonical_name"};
        int symbol = -1;
        for (int i = 0; i < 4 && symbol < 0; ++i)
            if (mkr::os::equalsNoCase(symbolName, kLocationSymbols[i])) symbol = i;
        if (symbol < 0 || view.shownLocationCount == 0) return nullptr;
        // Maps the shown location row to an index into the marker's locations; a negative result
        // means there is none.
        int index = l.model.locationToEntry(view.currentLocation);
        if (index < 0) return nullptr;
        const mkr::MarkerLocation& loc = m->locations[index];
        switch (symbol) {
        case 0:
            return loc.kindText;
        case 1:
            // The drawing and parent names apply only to design objects (isDesignObject 1), and
            // the source file only to the others (0).
            return loc.isDesignObject == 1 ? loc.drawingName : nullptr;
        case 2:
            return loc.isDesignObject == 0 && loc.sourceFile ? loc.sourceFile->name : nullptr;
        default:
            return loc.isDesignObject == 1 ? loc.parentCanonicalName : nullptr;
        }
    });
}

// Each out pointer may be null and is then skipped. The result is the load status as an int, or
// MKR_LOAD_NONE when the guard refuses.
MKR_API int MKR_CALL MkrGetLoadOutcome(int* markersRead, int* markersDropped, int* line) {
    return guarded(MKR_LOAD_NONE, [=](LibraryState& l) {
        const mkr::LoadOutcome& o = l.session.outcome;
        if (markersRead) *markersRead = o.markersRead;
        if (markersDropped) *markersDropped = o.markersDropped;
        if (line) *line = o.line;
        return static_cast<int>(o.status);
    });
}

// The pointer stays valid only until the outcome's reason text changes. An empty string is
// returned on failure, never null.
MKR_API const char* MKR_CALL MkrGetLoadReason(void) {
    return guarded<const char*>(
        "", [](LibraryState& l) -> const char* { return l.session.outcome.reason.c_str(); });
}

// hostLedger holds an optional inside an optional. A null path is stored as an engaged outer value
// with an empty inner one, which differs from a host that never called this function.
MKR_API void MKR_CALL MkrSetReviewLedger(const char* ledgerPath) {
    guardedVoid([ledgerPath](LibraryState& l) {
        l.hostLedger.emplace(ledgerPath ? std::optional<std::string>(ledgerPath) : std::nullopt);
    });
}

// The memory is freed only when erase removes the pointer from ruleNameAnswers. A foreign pointer,
// or a second free of the same answer, is ignored.
MKR_API void MKR_CALL MkrFreeSymbolValue(const char* value) {
    guardedVoid([value](LibraryState& l) {
        // Only answers the library handed out, each once.
        if (value && l.ruleNameAnswers.erase(value)) std::free(const_cast<char*>(value));
    });
}

} // extern "C"
