// How the core tells the user something. The core knows nothing of windows:
// the library interface connects these two paths to the host's message
// callback and to the window's message boxes.
#pragma once

namespace mkr {

class MessageSink {
  public:
    virtual ~MessageSink() = default;

    // A message box titled "Markers" with an OK button; returns the button
    // pressed (1 for OK).
    virtual int showMessage(const char* text) = 0;

    // A diagnostic about the contents of a marker file: goes to the host's
    // message callback when one is installed (callbackText), else to a message
    // box (boxText; the same text unless given).
    virtual void report(const char* callbackText, const char* boxText = nullptr) = 0;
};

// A sink that drops everything (batch tools that only want the records).
class SilentSink : public MessageSink {
  public:
    int showMessage(const char*) override { return 1; }
    void report(const char*, const char*) override {}
};

} // namespace mkr
