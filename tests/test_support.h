// Shared helpers for the tests: a message sink that records what the user
// would see, and builders for small marker files.
#pragma once

#include "posix_env.h"
#include "store/messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace mkr::test {

class RecordingSink : public MessageSink {
  public:
    // "box: TEXT" for message boxes, "report: TEXT" for diagnostics.
    std::vector<std::string> lines;

    int showMessage(const char* text) override {
        lines.push_back(std::string("box: ") + text);
        return 1;
    }
    void report(const char* callbackText, const char*) override {
        lines.push_back(std::string("report: ") + callbackText);
    }
    void clear() { lines.clear(); }
};

// A file in the test's temporary directory, removed again at the end.
class TempFile {
  public:
    explicit TempFile(const std::string& text)
        : path_(::testing::TempDir() + "mkr_test_" + std::to_string(getpid()) + "_" +
                std::to_string(counter_++) + ".mkr") {
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const char* path() const { return path_.c_str(); }

  private:
    static inline int counter_ = 0;
    std::string path_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A whole marker file around the given marker groups.
inline std::string markerFile(const std::string& markers) {
    return "(marker_file\n (version 1.0)\n (markers\n" + markers + " )\n)\n";
}

// One marker group: tool and class first, then the given fields.
inline std::string marker(const std::string& fields, const char* tool = "Ombrel",
                          const char* cls = "LOGICAL") {
    return std::string("  (\n   (tool \"") + tool + "\")\n   (class \"" + cls + "\")\n" + fields +
           "  )\n";
}

// A design-object location group.
inline std::string designLocation(const char* kind, const char* name, const char* parent = "/top",
                                  const char* drawing = "top.sch") {
    return std::string("    (\n     (object_kind \"") + kind + "\")\n     (canonical_name \"" +
           name + "\")\n     (parent_canonical_name \"" + parent + "\")\n     (drawing_name \"" +
           drawing + "\")\n    )\n";
}

} // namespace mkr::test
