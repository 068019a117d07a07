// One marker file read the way the library reads it (its reader and checks,
// its rule list and its default filter), with every diagnostic handed on as
// it comes.
#pragma once

#include "session/session.h"
#include "store/messages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mkr {
class Scanner;
} // namespace mkr

namespace mkrtool {

// A message about a file's contents. line is 0 where no line is known (the
// filter's messages, which come after reading).
struct Diagnostic {
    int line = 0;
    std::string text;
};

using DiagnosticHandler = std::function<void(const Diagnostic&)>;

class MarkerFile {
  public:
    // Nothing is read until load().
    MarkerFile(std::string path, DiagnosticHandler onDiagnostic);
    ~MarkerFile();
    MarkerFile(const MarkerFile&) = delete;
    MarkerFile& operator=(const MarkerFile&) = delete;

    // Reads the file with loadMarkerFile: the store, the rule list, and the
    // view list of the default filter. Throws ToolError (exit code 2) when the
    // file is missing, unreadable or empty. Returns false when the reader
    // failed (a syntax error, input it cannot read, not enough memory): the
    // store is then empty. Diagnostics go to the handler as they arise; only
    // the reader's syntax errors carry a line.
    bool load();

    // The same result, read from the whole file in memory with the library's
    // scanner and parser directly, so that every diagnostic of the parser
    // gets the line that the scanner is on (the line of the field, group or
    // marker it is about). Keeps the file's bytes for countMarkers().
    bool loadWithLines();

    // Counts the markers written in the file, accepted or not, with the
    // library's scanner (after loadWithLines()).
    std::int64_t countMarkers();

    const std::string& path() const { return path_; }
    std::uint64_t size() const { return size_; }
    mkr::Session& session() { return session_; }
    const mkr::MarkerStore& store() const { return session_.store; }
    // Number of diagnostics so far.
    std::uint64_t diagnosticCount() const { return sink_.count; }
    // Diagnostics are dropped (not counted either) while muted.
    void mute(bool on) { sink_.muted = on; }

  private:
    struct Sink : mkr::MessageSink {
        DiagnosticHandler handler;
        const mkr::Scanner* scanner = nullptr;
        std::uint64_t count = 0;
        bool muted = false;
        bool failed = false; // the reader gave up
        int showMessage(const char* text) override;
        void report(const char* callbackText, const char* boxText) override;
        void emit(int line, std::string text);
    };

    std::string path_;
    std::uint64_t size_ = 0;
    Sink sink_;
    mkr::Session session_;
    std::string bytes_; // the file, for loadWithLines and countMarkers

    void checkReadable();
    void readWhole();
};

} // namespace mkrtool
