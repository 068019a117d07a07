// Read-only access to a whole file in memory: mapped where the system allows,
// read into one buffer otherwise (pipes, special files).
#pragma once

#include <cstddef>
#include <string>

namespace mkr {

class FileMap {
  public:
    FileMap() = default;
    FileMap(const FileMap&) = delete;
    FileMap& operator=(const FileMap&) = delete;
    ~FileMap() { close(); }

    // Opens path for reading. False when it cannot be opened or read (a
    // directory, a missing file, no permission).
    bool open(const char* path);
    void close() noexcept;

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

    // Tells the system that the bytes before offset will not be read again, so
    // that their pages need not stay resident while a large file is scanned.
    void release(std::size_t offset) noexcept;

  private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::size_t released_ = 0;
    std::string buffer_;
};

} // namespace mkr
