// Files that never hurt the host or the user's data: a marker file that
// changes while it is read, paths that name no regular file, and saves that
// fail part-way.
#include "io/reader.h"
#include "io/writer.h"
#include "os/file_write.h"
#include "store/marker_store.h"
#include "store/object_kinds.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mkr {
namespace {

namespace fs = std::filesystem;
using test::marker;
using test::markerFile;
using test::readFile;
using test::RecordingSink;
using V = std::vector<std::string>;

// A folder of its own for each test, removed at the end.
class Folder {
  public:
    Folder() {
        std::string pattern = ::testing::TempDir() + "mkr_files_XXXXXX";
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp";
        path_ = pattern;
    }
    ~Folder() { fs::remove_all(path_); }
    std::string file(const char* name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    // The names in the folder, sorted.
    V names() const {
        V out;
        for (const auto& entry : fs::directory_iterator(path_))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    std::string path_;
};

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Ends the test program when a load blocks or reads without end, instead of
// hanging the test run.
class Deadline {
  public:
    explicit Deadline(unsigned seconds) { alarm(seconds); }
    ~Deadline() { alarm(0); }
};

// n markers; the first names an unknown tool, so that the parser reports it
// through MessageSink::report while it reads the file.
std::string fileWithReportFirst(int n) {
    std::string markers = marker("   (severity 30)\n   (short_msg \"first\")\n", "NoSuchTool");
    for (int i = 1; i < n; ++i)
        markers +=
            marker("   (severity 30)\n   (short_msg \"marker " + std::to_string(i) + "\")\n");
    return markerFile(markers);
}

// A sink whose first report runs an action: the host's message callback doing
// something to the file while it is read.
class ActingSink : public RecordingSink {
  public:
    std::function<void()> onFirstReport;
    void report(const char* callbackText, const char* boxText) override {
        RecordingSink::report(callbackText, boxText);
        if (onFirstReport) std::exchange(onFirstReport, nullptr)();
    }
};

struct Load {
    MarkerStore store;
    ObjectKindSets kindSets;
    ReadStatus status = ReadStatus::Failed;
    void read(MessageSink& sink, const char* path) {
        status = readMarkers(store, kindSets, sink, path);
    }
};

// A file that shrinks or is replaced while it is read: no fault, ever. What
// was read before the change is loaded whole, or the load fails with the
// line messages and holds no marker.
TEST(ReadingFiles, AFileThatChangesWhileItIsRead) {
    const int kSmall = 20, kLarge = 40000; // about 3 KB and 5 MB
    struct Case {
        const char* name;
        std::function<void(const std::string& path, const std::string& other)> change;
        bool largeLoads; // a large file still loads whole after the change
    } cases[] = {
        {"emptied", [](const std::string& p, const std::string&) { truncate(p.c_str(), 0); },
         false},
        {"cut in half",
         [](const std::string& p, const std::string&) {
             truncate(p.c_str(), static_cast<off_t>(fs::file_size(p) / 2));
         },
         false},
        {"cut to one page",
         [](const std::string& p, const std::string&) { truncate(p.c_str(), 4096); }, false},
        // The file that was opened is read on; the new one is for the next load.
        {"replaced by another file",
         [](const std::string& p, const std::string& other) {
             ASSERT_EQ(std::rename(other.c_str(), p.c_str()), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        for (int n : {kSmall, kLarge}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(n) + " markers");
            Folder folder;
            const std::string path = folder.file("changing.mkr"), other = folder.file("new.mkr");
            writeText(path, fileWithReportFirst(n));
            writeText(other, fileWithReportFirst(2));
            ActingSink sink;
            sink.onFirstReport = [&] { c.change(path, other); };
            Load load;
            load.read(sink, path.c_str());
            ASSERT_EQ(sink.lines.at(0), "report: Unknown name in \"tool\" field.");
            // A small file was read whole before the parser began.
            if (n == kSmall || c.largeLoads) {
                EXPECT_EQ(load.status, ReadStatus::Read);
                EXPECT_EQ(load.store.markerCount(), n - 1);
                EXPECT_EQ(sink.lines.size(), 1u);
            } else {
                EXPECT_EQ(load.status, ReadStatus::Failed);
                EXPECT_EQ(load.store.firstMarker, nullptr);
                EXPECT_EQ(load.store.markerCount(), 0);
                EXPECT_EQ(sink.lines.back().rfind("box: Parsing terminated at line ", 0), 0u)
                    << sink.lines.back();
            }
        }
    }
}

// The descriptors of this process that are open on path.
int openCount(const std::string& path) {
    int n = 0;
    const fs::path target = fs::canonical(path);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == target) ++n;
    }
    return n;
}

// The file is closed as soon as it is read, so that a checker may replace it:
// a small file before the parser reports anything, any file by the end of
// the load.
TEST(ReadingFiles, TheFileIsClosedOnceRead) {
    Folder folder;
    for (int n : {20, 40000}) {
        const std::string path = folder.file("closed.mkr");
        writeText(path, fileWithReportFirst(n));
        ActingSink sink;
        int openWhileParsing = -1;
        sink.onFirstReport = [&] { openWhileParsing = openCount(path); };
        Load load;
        load.read(sink, path.c_str());
        EXPECT_EQ(load.status, ReadStatus::Read);
        if (n == 20) {
            EXPECT_EQ(openWhileParsing, 0);
        }
        EXPECT_EQ(openCount(path), 0);
    }
}

// Only regular files are read: whatever else a path names is refused at once,
// as a missing file is, before a byte is read, and without waiting for a
// writer.
TEST(ReadingFiles, PathsThatNameNoRegularFile) {
    Folder folder;
    const std::string fifo = folder.file("pipe.mkr");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"a FIFO without a writer", fifo},
        {"an endless device", "/dev/zero"},
        {"a random device", "/dev/urandom"},
        {"a directory", folder.path()},
        {"a missing file", folder.file("missing.mkr")},
        {"an empty path", ""},
    };
    Deadline deadline(30);
    for (const Case& c : cases) {
        RecordingSink sink;
        Load load;
        load.read(sink, c.path.c_str());
        EXPECT_EQ(load.status, ReadStatus::NotOpened) << c.name;
        EXPECT_EQ(sink.lines, V{"box: Invalid marker file!!"}) << c.name;
        EXPECT_EQ(load.store.firstMarker, nullptr) << c.name;
    }
}

// A file of the /proc kind has size 0 but contents: it is read to its end
// like any file (here it is no marker file, so the parser stops at its first
// number, which stands beyond the first line).
TEST(ReadingFiles, FilesWhoseSizeReadsAsZero) {
    Deadline deadline(30);
    RecordingSink sink;
    Load load;
    load.read(sink, "/proc/self/status");
    EXPECT_EQ(load.status, ReadStatus::Failed);
    ASSERT_EQ(sink.lines.size(), 2u);
    const std::string prefix = "box: syntax error : Error at line ";
    ASSERT_EQ(sink.lines[0].rfind(prefix, 0), 0u) << sink.lines[0];
    EXPECT_GE(std::atoi(sink.lines[0].c_str() + prefix.size()), 2);
}

// A store of n plain markers.
struct Loaded {
    RecordingSink sink;
    MarkerStore store;
    ObjectKindSets kindSets;
    explicit Loaded(int n) {
        std::string markers;
        for (int i = 0; i < n; ++i)
            markers +=
                marker("   (severity 30)\n   (short_msg \"saved " + std::to_string(i) + "\")\n");
        std::string text = markerFile(markers);
        EXPECT_EQ(readMarkers(store, kindSets, sink, text.data(), text.size()), ReadStatus::Read);
    }
};

// Makes writes to files beyond limit bytes fail (EFBIG) while it lives.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved_;
        lower.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

  private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// A save that cannot be written whole leaves the file as it was (or no file
// where there was none) and no temporary file behind.
TEST(SavingFiles, AFailedWriteLeavesTheFileAsItWas) {
    Loaded loaded(3000); // about 250 KB
    Folder folder;
    const std::string existing = folder.file("existing.mkr");
    const std::string old = fileWithReportFirst(3);
    writeText(existing, old);
    {
        FileSizeLimit limit(64 * 1024);
        for (const std::string& path : {existing, folder.file("new.mkr")}) {
            loaded.sink.clear();
            EXPECT_FALSE(writeMarkerFile(loaded.store, loaded.sink, path.c_str()));
            EXPECT_EQ(loaded.sink.lines, V{"box: Could not write the whole marker file"});
        }
    }
    EXPECT_TRUE(readFile(existing) == old) << "the file was changed";
    EXPECT_EQ(folder.names(), V{"existing.mkr"});
    // Without the limit the same save succeeds.
    EXPECT_TRUE(writeMarkerFile(loaded.store, loaded.sink, existing.c_str()));
    EXPECT_EQ(folder.names(), V{"existing.mkr"});
}

// A replaced file keeps its mode; a new file gets the mode of any new file
// (0666 less the umask); a symbolic link stays a link to the replaced file.
TEST(SavingFiles, PermissionsAndLinksAreKept) {
    Loaded loaded(2);
    Folder folder;
    const std::string path = folder.file("kept.mkr");
    for (mode_t mode : {0600, 0640, 0755}) {
        writeText(path, "old");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(writeMarkerFile(loaded.store, loaded.sink, path.c_str()));
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_NE(readFile(path).find("saved 1"), std::string::npos);
    }

    const mode_t savedMask = umask(027);
    const std::string fresh = folder.file("fresh.mkr");
    EXPECT_TRUE(writeMarkerFile(loaded.store, loaded.sink, fresh.c_str()));
    umask(savedMask);
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const std::string link = folder.file("link.mkr");
    ASSERT_EQ(symlink("kept.mkr", link.c_str()), 0);
    writeText(path, "old");
    ASSERT_TRUE(writeMarkerFile(loaded.store, loaded.sink, link.c_str()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(readFile(path).find("saved 1"), std::string::npos);
    EXPECT_EQ(folder.names(), (V{"fresh.mkr", "kept.mkr", "link.mkr"}));
    EXPECT_EQ(loaded.sink.lines, V{});
}

// The last step, putting the file in place, can fail too (here the target
// became a folder meanwhile): commit answers false, the target stays and
// the temporary file goes.
TEST(SavingFiles, AFailedReplacementLeavesTheTargetAndNoTemporaryFile) {
    Folder folder;
    const std::string target = folder.file("target.mkr");
    os::AtomicFile file;
    ASSERT_TRUE(file.open(target.c_str()));
    EXPECT_EQ(folder.names().size(), 1u); // the temporary file
    ASSERT_TRUE(file.write("new", 3));
    ASSERT_TRUE(fs::create_directory(target));
    writeText(target + "/inside", "x");
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(folder.names(), V{"target.mkr"});
    EXPECT_EQ(readFile(target + "/inside"), "x");

    // Abandoned, or dropped before commit: no trace.
    fs::remove_all(target);
    {
        os::AtomicFile dropped;
        ASSERT_TRUE(dropped.open(target.c_str()));
        ASSERT_TRUE(dropped.write("new", 3));
    }
    EXPECT_EQ(folder.names(), V{});
}

} // namespace
} // namespace mkr
