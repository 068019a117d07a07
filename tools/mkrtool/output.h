// Where mkrtool writes: standard output, or a file that appears whole or not
// at all (written to a temporary file beside it and renamed at the end); and
// the progress shown on a terminal while large files are read and written.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace mkrtool {

class Output {
  public:
    // Standard output when path is empty or "-"; otherwise a temporary file
    // beside path. Throws ToolError when it cannot be created.
    explicit Output(const std::string& path);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~Output();

    // Text to write; flushed when it grows large. Callers append to it and
    // call written() now and then.
    std::string& buffer() { return buffer_; }
    void write(std::string_view text) {
        buffer_ += text;
        written();
    }
    void written() {
        if (buffer_.size() >= kFlushSize) flush();
    }
    void flush();

    // Flushes, and for a file: syncs, closes and renames it into place.
    // Throws ToolError on a write error.
    void commit();

  private:
    static constexpr std::size_t kFlushSize = 1 << 20;
    std::string buffer_;
    std::string path_;
    std::string temporary_;
    int fd_ = 1;
    bool committed_ = false;
};

// A failure that ends the command: the message names the file and the reason.
struct ToolError {
    std::string message;
    int exitCode = 2;
};

// Progress on standard error while a large file is read or written, shown
// only when standard error is a terminal and the file holds at least
// kMinBytes; at most a few updates a second, and the line is cleared at the
// end.
class Progress {
  public:
    static constexpr std::uint64_t kMinBytes = 32u << 20;

    Progress(const std::string& what, std::uint64_t fileBytes);
    ~Progress() { done(); }
    // Reports that done of total items are through.
    void update(std::uint64_t done, std::uint64_t total) {
        if (active_ && (done & 1023) == 0) show(done, total);
    }
    void done();

  private:
    void show(std::uint64_t done, std::uint64_t total);
    bool active_ = false;
    std::string what_;
    std::chrono::steady_clock::time_point last_;
};

} // namespace mkrtool
