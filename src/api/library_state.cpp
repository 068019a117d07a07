/*
 * Holds the process-wide state that the exports and window events work through: a platform made on
 * first use, the host's callbacks with a message-box fallback, file loading, tool presets and the
 * marker window's lifetime. Each export or event is bracketed by a Call, which counts the nesting
 * depth. A closed window moves to a retired list and is freed only when the outermost call leaves,
 * so code still running inside a callback keeps a live object. generation_ rises on each load and
 * each window close, so callers can tell that what they held has been replaced.
 */
#include "api/library_state.h"

#include "session/load.h"
#include "window/mkr_dialog.h"

#include <cstdlib>
#include <cstring>

namespace mkr {

LibraryState::LibraryState() = default;

LibraryState::~LibraryState() {
    // The window goes first and the retired windows next. Answers the host still holds are
    // released with std::free, so each must come from the C allocator.
    window.reset();
    retired_.clear();
    for (const char* answer : ruleNameAnswers)
        std::free(const_cast<char*>(answer));
}

LibraryState& library() {
    // Never destroyed: the host may call exports while the process exits.
    static LibraryState* state = new LibraryState();
    return *state;
}

Platform& LibraryState::platform() {
    if (!platform_) platform_ = createPlatform();
    return *platform_;
}

void LibraryState::setPlatform(std::unique_ptr<Platform> platform) {
    window.reset();
    retired_.clear();
    platform_ = std::move(platform);
}

int LibraryState::windowReady() const {
    return window ? window->WindowReady() : 0;
}

int LibraryState::showMessage(const char* text) {
    return platform().messageBox(text ? text : "");
}

void LibraryState::report(const char* callbackText, const char* boxText) {
    // With a message callback the host gets the callback text; otherwise a box shows boxText, or
    // callbackText when boxText is null.
    if (callbacks.message)
        callbacks.message(callbackText, 30, hostContext);
    else
        showMessage(boxText ? boxText : callbackText);
}

void LibraryState::notifyLocation(const std::string& text) {
    if (!callbacks.location) return;
    // A writable buffer of at least 300 bytes, large enough for the whole text.
    std::vector<char> buffer(std::max<std::size_t>(300, text.size() + 1), '\0');
    std::memcpy(buffer.data(), text.data(), text.size());
    callbacks.location(buffer.data());
}

void LibraryState::notifyUpdate() {
    if (callbacks.update) callbacks.update();
}

void LibraryState::notifyReset() {
    if (callbacks.reset) callbacks.reset();
}

void LibraryState::load(const char* path) {
    // It is bumped before reading, so holders of earlier records see them as gone.
    ++generation_;
    model.pendingDeletedMarker = nullptr;
    model.pendingRuleName = nullptr;
    // The destructor resets loading_ even if loadMarkerFile throws.
    struct Reading {
        bool& flag;
        explicit Reading(bool& f) : flag(f) { flag = true; }
        ~Reading() { flag = false; }
    } reading(loading_);
    session.review.setting = ledgerSetting();
    loadMarkerFile(session, path);
}

std::optional<std::string> LibraryState::ledgerSetting() const {
    if (hostLedger) return *hostLedger;
    const char* value = std::getenv(kReviewLedgerVariable);
    if (!value || !*value || std::strcmp(value, "off") == 0) return std::nullopt;
    if (std::strcmp(value, "on") == 0) return std::string();
    return std::string(value);
}

void LibraryState::toolPreset(const char* toolName) {
    MarkerStore& store = session.store;
    // A null or unknown name leaves tool and kind set at -1, and the class index is always -1; for
    // example, "Varnel" gives tool 5 and kind set 13.
    store.toolIndex = store.classIndex = store.kindSetIndex = -1;
    static const struct {
        const char* name;
        int tool, kindSet;
    } presets[] = {{"RQ/Halvard", 3, 11},
                   {"Trundle-QP", 4, 12},
                   {"Varnel", 5, 13},
                   {"Zentrix", 6, 14},
                   {"RQX", 7, 15}};
    for (const auto& p : presets) {
        if (toolName && std::strcmp(toolName, p.name) == 0) {
            store.toolIndex = p.tool;
            store.kindSetIndex = p.kindSet;
            break;
        }
    }
    session.markerFileName.reset();
    session.rules.ruleCount = 0;
    session.view.lastViewIndex = -1;
}

CMkrDialog& LibraryState::createWindow() {
    if (!window) {
        // A new window starts with nothing to undo and an empty location list.
        model.forgetPendingDeletion();
        model.locationRow = -1;
        auto dialog = std::make_unique<CMkrDialog>(*this);
        window = std::move(dialog);
        session.kindSets.build();
        window->Create(ledgerSetting().has_value());
    }
    return *window;
}

void LibraryState::destroyWindow() {
    if (!window) return;
    // The visits are written while the window still exists, before the generation changes.
    session.review.flush(*this);
    ++generation_;
    window->Hide();
    retired_.push_back(std::move(window));
    // When a call is in progress, the retired window is freed by the outermost leaveEvent instead.
    if (depth_ == 0) retired_.clear();
}

void LibraryState::closeWindow() {
    destroyWindow();
    model.pendingRuleName = nullptr;
}

bool LibraryState::enterEvent() {
    // The depth rises even on refusal, so Call's destructor always balances it; the 33rd nested
    // call gets false.
    return ++depth_ <= kMaxDepth;
}

void LibraryState::leaveEvent() {
    if (--depth_ == 0) {
        // As a window system does when it falls idle: the window's commands
        // follow what the export or event changed.
        try {
            if (window) window->UpdateCommandUI();
        } catch (...) {
            // Must not throw; the state follows at the next call.
        }
        retired_.clear();
    }
}

LibraryState::Call::Call(LibraryState& state) : state_(state), ok_(state.enterEvent()) {}

LibraryState::Call::~Call() {
    state_.leaveEvent();
}

} // namespace mkr
