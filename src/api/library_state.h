// The library-wide state behind the exports: the marker session and its view
// model, the window, the host's callbacks and values, and the two message
// paths. One instance per process (library()); tests give it a platform of
// their choice.
#pragma once

#include "markers.h"
#include "platform/platform.h"
#include "session/controller.h"
#include "session/session.h"
#include "window/window_host.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace mkr {

class CMkrDialog;

struct HostCallbacks {
    MkrLocationCallback location = nullptr;
    MkrUpdateCallback update = nullptr;
    MkrResetCallback reset = nullptr;
    MkrMessageCallback message = nullptr;
};

class LibraryState final : public MessageSink, public WindowHost {
  public:
    LibraryState();
    ~LibraryState() override;
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;

    Session session{*this};
    // The view model over the session: navigation, locations, Delete/Undo.
    Controller model{session};
    HostCallbacks callbacks;
    char helpPath[300] = "DEFAULT";
    int hostContext = 0;
    // The marker window, or null.
    std::unique_ptr<CMkrDialog> window;
    // 1 while a marker window exists whose initialisation is complete.
    int windowReady() const;

    // The platform that draws the windows, made on first use.
    Platform& platform() override;
    void setPlatform(std::unique_ptr<Platform> platform);
    bool hasPlatform() const { return platform_ != nullptr; }

    // MessageSink: message boxes through the platform; diagnostics to the
    // host's message callback when there is one.
    int showMessage(const char* text) override;
    void report(const char* callbackText, const char* boxText) override;

    // The host's callbacks, each skipped when not installed.
    void notifyLocation(const std::string& text) override;
    void notifyUpdate() override;
    void notifyReset() override;

    // Loads path into the session (markerFileName, store, rule list, view
    // list); forgets the pending deletion, whose records the load releases.
    void load(const char* path) override;
    // Whether a file is being read. The reader hands its diagnostics to the
    // host meanwhile; a load or a new window asked for from there is refused,
    // since either would replace what the reader is filling.
    bool loading() const override { return loading_; }

    // WindowHost
    Controller& controller() override { return model; }
    CMkrDialog* liveWindow() override { return window.get(); }
    void closeWindow() override;
    const char* helpFilePath() const override { return helpPath; }
    bool enterEvent() override;
    void leaveEvent() override;

    // The review ledger: what the host set with MkrSetReviewLedger (the outer
    // optional: whether it did; the inner one as Review::setting), else the
    // environment's MARKERS_REVIEW_LEDGER ("on": beside the marker file; unset,
    // "" or "off": off; else the ledger's path).
    std::optional<std::optional<std::string>> hostLedger;
    std::optional<std::string> ledgerSetting() const;

    // Sets the tool selection from the tool name the host passes.
    void toolPreset(const char* toolName);

    // Creates the marker window (hidden) when there is none, with the object
    // kind sets built anew; a review window while a ledger is set. Answers it.
    CMkrDialog& createWindow();
    // Closes the marker window, writing the review's visits. The object
    // lives on until the outermost export or window event returns, so that
    // code running inside a callback that closed it stays valid.
    void destroyWindow();

    // Changes whenever a load replaces the records or the window goes, so
    // that code which called the host can tell whether what it held is gone.
    std::uint64_t generation() const override { return generation_; }

    // Marks one export or window event in progress. Calls nested deeper
    // than kMaxDepth (a host that calls back into the library from every
    // callback, without end) are refused.
    class Call {
      public:
        explicit Call(LibraryState& state);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        bool ok() const { return ok_; }

      private:
        LibraryState& state_;
        bool ok_;
    };
    static constexpr int kMaxDepth = 32;

    // "rule_name" answers handed to the host and not yet released.
    std::unordered_set<const char*> ruleNameAnswers;

  private:
    std::unique_ptr<Platform> platform_;
    std::vector<std::unique_ptr<CMkrDialog>> retired_;
    std::uint64_t generation_ = 0;
    int depth_ = 0;
    bool loading_ = false;
};

inline constexpr const char* kReviewLedgerVariable = "MARKERS_REVIEW_LEDGER";

// The process's one instance.
LibraryState& library();

} // namespace mkr
