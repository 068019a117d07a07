// Reading a marker file: opened only when it is a regular file, read in
// steps into the caller's buffer, closed as soon as its end has been read.
//
// The file is read, never mapped: a mapped file that another process shrinks
// while it is being read ends the reading process with a bus error, and a
// mapping keeps the file open (on Windows, locked against replacement) for as
// long as it exists. A read of a file that changes meanwhile just ends
// earlier or later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mkr::os {

// Why a file could not be opened for reading.
enum class OpenFailure {
    None,
    Missing,    // no such file (or no path)
    Denied,     // no permission to read it
    Directory,  // a directory
    NotRegular, // a device, a FIFO, a socket: not a file to read
    Other,      // anything else the system reports
};

class InputFile {
  public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() { close(); }

    // Opens path for reading. False, before a byte is read, when it cannot be
    // opened or is not a regular file: a missing file, a directory, a FIFO, a
    // device (/dev/zero), a socket. Opening never waits for another process
    // (a FIFO without a writer). Files whose size reads as 0 but which have
    // contents (/proc) are regular files and are read to their end.
    bool open(const char* path);

    // Reads up to size bytes into buffer, fewer only at the end of the file:
    // the number of bytes read, 0 at the end of the file, -1 when reading
    // failed (an I/O error).
    std::ptrdiff_t read(char* buffer, std::size_t size);

    void close() noexcept;
    bool isOpen() const { return handle_ != -1; }

    // The file's size when it was opened: where to expect its end (the file
    // may change while it is read; 0 for the files of /proc).
    std::uint64_t sizeHint() const { return sizeHint_; }

    // Why the last open failed, and the system's own words for it (empty when
    // the system gave none).
    OpenFailure failure() const { return failure_; }
    const std::string& failureText() const { return failureText_; }

  private:
    void fail(OpenFailure failure, std::string text);

    std::intptr_t handle_ = -1; // a file descriptor, or a Windows HANDLE
    std::uint64_t sizeHint_ = 0;
    OpenFailure failure_ = OpenFailure::None;
    std::string failureText_;
};

} // namespace mkr::os
