// What the marker window and the filter dialog need from the library that
// holds them: the platform, the view model, the host's callbacks and the two
// message paths. The library state behind the exports implements it; the
// window logic knows nothing else of it.
#pragma once

#include "platform/platform.h"
#include "session/controller.h"

#include <cstdint>
#include <string>

namespace mkr {

class CMkrDialog;

class WindowHost {
  public:
    virtual ~WindowHost() = default;

    virtual Platform& platform() = 0;
    virtual Controller& controller() = 0;
    Session& session() { return controller().session(); }

    // A message box owned by the active window (the one way to tell the user
    // something).
    virtual int showMessage(const char* text) = 0;
    // The host's callbacks, each skipped when not installed.
    virtual void notifyLocation(const std::string& text) = 0;
    virtual void notifyUpdate() = 0;
    virtual void notifyReset() = 0;

    // Changes whenever a load replaces the records or the marker window
    // goes: code that called the host compares it to tell whether what it
    // held is gone.
    virtual std::uint64_t generation() const = 0;
    // The live marker window, or null; a window that is not the live one
    // has been closed (it stays in memory until the outermost call returns).
    virtual CMkrDialog* liveWindow() = 0;
    // Closes the live marker window.
    virtual void closeWindow() = 0;

    // Whether a file is being read: a load asked for meanwhile is refused.
    virtual bool loading() const = 0;
    // Loads path into the session (see loadMarkerFile); forgets the pending
    // deletion, whose records the load releases.
    virtual void load(const char* path) = 0;

    // The help file path the host set ("DEFAULT" until it sets one).
    virtual const char* helpFilePath() const = 0;

    // One window event in progress (events and exports nest). enterEvent
    // answers false when the call is nested too deep and must be refused;
    // leaveEvent follows every enterEvent.
    virtual bool enterEvent() = 0;
    virtual void leaveEvent() = 0;

    class EventScope {
      public:
        explicit EventScope(WindowHost& host) : host_(host), ok_(host.enterEvent()) {}
        ~EventScope() { host_.leaveEvent(); }
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;
        bool ok() const { return ok_; }

      private:
        WindowHost& host_;
        bool ok_;
    };
};

} // namespace mkr
