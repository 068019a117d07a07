// Writing a file so that it is replaced whole or not at all: the new contents
// go to a temporary file beside the target, which is flushed to the disk and
// then put in the target's place in one step (rename on POSIX, ReplaceFile or
// MoveFileEx on Windows). A failure at any point, a full disk, the process
// ending, a lost network drive, leaves the target as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mkr::os {

class AtomicFile {
  public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() { abandon(); }

    // Creates the temporary file beside path. False when path is no file that
    // may be written: its folder is missing or takes no new file, it names a
    // directory or anything else that is not a regular file, or it is a file
    // that may not be written (read-only). A symbolic link is followed: the
    // file it names is replaced and the link stays.
    bool open(const char* path);

    // Appends size bytes to the temporary file; false once a write has failed
    // (later writes are skipped and commit fails).
    bool write(const char* data, std::size_t size);

    // Flushes the temporary file to the disk and puts it in the target's
    // place; a target that existed keeps its permissions. False when any step
    // failed: the target is then as it was and the temporary file is gone.
    bool commit();

    // Removes the temporary file; the target stays as it was.
    void abandon() noexcept;

  private:
    std::intptr_t handle_ = -1; // a file descriptor, or a Windows HANDLE
    std::uint64_t written_ = 0; // bytes written so far
    std::uint64_t started_ = 0; // of them, handed to the disk already
    bool failed_ = false;
    bool targetExisted_ = false;
#if defined(_WIN32)
    std::wstring target_, temporary_;
#else
    std::string target_, temporary_;
#endif
};

} // namespace mkr::os
