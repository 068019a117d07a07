// Running out of memory while a marker file is read. Whichever allocation of
// the reader or the loader fails (the store's blocks and every allocation of
// the standard containers on the way), the load ends with "Not enough memory
// to read the marker file.", no file held, no records and an empty view, and
// it gives back everything it took. The previous file's records are released
// before the new file is read, so a failed load never shows the previous
// file: the view is empty.
//
// This program replaces the global operator new: while a test arms it, each
// allocation counts against the injection of store/alloc.h, so that the Nth
// allocation of a load can be made to fail wherever it comes from.
#include "api/library_state.h"
#include "io/reader.h"
#include "markers.h"
#include "platform/headless/headless.h"
#include "session/load.h"
#include "store/alloc.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <unistd.h>

namespace {
bool g_armed = false;    // allocations count against the injection
std::int64_t g_live = 0; // blocks taken with operator new and not given back
} // namespace

void* operator new(std::size_t size) {
    if (g_armed && !mkr::allocationAllowed()) throw std::bad_alloc();
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    ++g_live;
    return p;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept {
    if (!p) return;
    --g_live;
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace mkr {
namespace {

using test::designLocation;
using test::marker;
using test::markerFile;
using test::TempFile;

constexpr const char* kNoMemory = "Not enough memory to read the marker file.";

// Arms the injection for its lifetime: the allocation after the next n fails
// (only that one when once, else every one from there on).
class Injection {
  public:
    Injection(std::int64_t n, bool once) {
        resetAllocationCount();
        if (once)
            failOneAllocationAfter(n);
        else
            failAllocationsAfter(n);
        g_armed = true;
    }
    ~Injection() { disarm(); }
    void disarm() {
        g_armed = false;
        failAllocationsAfter(-1);
    }
    bool fired() const { return injectedFailureCount() > 0; }
};

// Everything allocated, by operator new and by allocateBlock.
struct Live {
    std::int64_t blocks = liveBlockCount();
    std::int64_t objects = g_live;
    bool operator==(const Live&) const = default;
};

std::string sourceLocation(const std::string& file, int line) {
    return "    (\n     (object_kind \"signal\")\n     (file_name \"" + file +
           "\")\n     (line_number " + std::to_string(line) +
           ")\n     (starting_character_position 4)\n    )\n";
}

// A file that takes every kind of allocation of a load: more pooled names
// than the pool's first index holds, more text than the arena's first block,
// source files whose line arrays grow, rule names, long messages that are not
// pooled, canonical names with "#", and diagnostics (a duplicate field, a
// group without a drawing name) whose texts are built on the way.
std::string richFile() {
    std::string markers;
    const std::string longText(300, 'x');
    for (int i = 0; i < 700; ++i) {
        std::string n = std::to_string(i);
        std::string fields = "   (severity " + std::to_string(10 * (1 + i % 4)) +
                             ")\n   (short_msg \"marker " + n + "\")\n";
        if (i % 3 == 0)
            fields += "   (long_msg \"(R" + std::to_string(i % 17) + ") " + longText + "\")\n";
        if (i == 5) fields += "   (severity 20)\n";
        fields += "   (location\n" +
                  designLocation(i % 2 ? "instance" : "unknown", ("/top/u" + n + "#12").c_str(),
                                 "/top", ("sheet" + n + ".sch").c_str()) +
                  sourceLocation("src" + std::to_string(i % 40) + ".v", i);
        if (i == 7)
            fields += "    (\n     (object_kind \"signal\")\n     (canonical_name \"/a\")\n     "
                      "(parent_canonical_name \"/\")\n    )\n";
        fields += "   )\n";
        markers += marker(fields);
    }
    return markerFile(markers);
}

std::string smallFile() {
    return markerFile(
        marker("   (severity 40)\n   (short_msg \"previous\")\n   (long_msg \"(P1) x\")\n"));
}

// The state that a failed load must leave.
void expectNothingHeld(const Session& session) {
    EXPECT_EQ(session.store.firstMarker, nullptr);
    EXPECT_EQ(session.store.lastIndex, -1);
    EXPECT_EQ(session.store.sourceFiles, nullptr);
    EXPECT_EQ(session.view.lastViewIndex, -1);
    EXPECT_EQ(session.rules.head, nullptr);
    EXPECT_EQ(session.rules.ruleCount, 0);
    EXPECT_FALSE(session.markerFileName.has_value());
}

// Records the messages without allocating, so that it also works while every
// allocation fails.
class CountingSink : public MessageSink {
  public:
    int noMemory = 0;
    int other = 0;
    int showMessage(const char* text) override {
        (std::strcmp(text, kNoMemory) == 0 ? noMemory : other) += 1;
        return 1;
    }
    void report(const char*, const char*) override { ++other; }
};

// The read mode of the loads in a scope; the usual one afterwards.
struct ReadModeScope {
    explicit ReadModeScope(const ReadMode& mode) { setReadMode(mode); }
    ~ReadModeScope() { setReadMode(ReadMode{}); }
};

void everyAllocationOfALoadCanFailCleanly(const ReadMode& readMode) {
    const ReadModeScope mode(readMode);
    TempFile previous(smallFile());
    TempFile file(richFile());

    // The load without failures, for comparison.
    std::int32_t expectedLast;
    std::int64_t allocations;
    {
        test::RecordingSink sink;
        Session session(sink);
        loadMarkerFile(session, previous.path());
        Injection counting(-1, false);
        loadMarkerFile(session, file.path());
        allocations = allocationCount();
        counting.disarm();
        expectedLast = session.view.lastViewIndex;
    }
    ASSERT_EQ(expectedLast, 699);
    ASSERT_GT(allocations, 50);

    int failedLoads = 0;
    for (std::int64_t n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        const Live before;
        {
            test::RecordingSink sink;
            Session session(sink);
            loadMarkerFile(session, previous.path());
            ASSERT_EQ(session.view.lastViewIndex, 0);
            sink.clear();

            Injection injection(n, true);
            loadMarkerFile(session, file.path());
            injection.disarm();
            if (!injection.fired()) {
                EXPECT_EQ(session.view.lastViewIndex, expectedLast);
                break;
            }
            ++failedLoads;
            EXPECT_EQ(
                std::count(sink.lines.begin(), sink.lines.end(), std::string("box: ") + kNoMemory),
                1);
            expectNothingHeld(session);

            // The session stays usable: the next load shows the file.
            loadMarkerFile(session, file.path());
            EXPECT_EQ(session.view.lastViewIndex, expectedLast);
        }
        EXPECT_EQ(Live(), before) << "leak";
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GE(failedLoads, allocations);
}

TEST(FaultInjection, EveryAllocationOfALoadCanFailCleanly) {
    everyAllocationOfALoadCanFailCleanly({ReadMode::Threads::One, 0});
}

// The same with the reader as large files have it: a second thread reads
// ahead (here in small steps) and prepares the arenas' pages.
TEST(FaultInjection, EveryAllocationOfALoadOnTwoThreadsCanFailCleanly) {
    everyAllocationOfALoadCanFailCleanly({ReadMode::Threads::Two, 4096});
}

// The review ledger is read after the markers: an allocation that fails
// while it is read (or while the markers are fingerprinted) leaves the
// markers shown and the review read-only, with one message, and the ledger
// is never written.
TEST(FaultInjection, EveryAllocationOfReadingALedgerCanFailCleanly) {
    TempFile file(smallFile());
    const std::string ledger = std::string(file.path()) + ".review";
    {
        test::RecordingSink sink;
        Session session(sink);
        session.review.setting = std::string();
        loadMarkerFile(session, file.path());
        ASSERT_TRUE(session.review.visit(session.store.firstMarker));
        ASSERT_TRUE(session.review.waive(session.store.firstMarker, "why", "", sink));
    }
    const std::string contents = test::readFile(ledger);
    ASSERT_NE(contents.find("why"), std::string::npos);

    int readOnly = 0;
    for (std::int64_t n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        const Live before;
        bool fired;
        {
            test::RecordingSink sink;
            Session session(sink);
            session.review.setting = std::string();
            Injection injection(n, true);
            loadMarkerFile(session, file.path());
            injection.disarm();
            fired = injection.fired();
            Review& review = session.review;
            if (session.view.lastViewIndex < 0) {
                EXPECT_EQ(sink.lines, std::vector<std::string>{std::string("box: ") + kNoMemory});
                EXPECT_FALSE(review.active());
            } else if (review.readOnly()) {
                ++readOnly;
                ASSERT_EQ(sink.lines.size(), 1u);
                EXPECT_NE(sink.lines[0].find("review ledger"), std::string::npos);
                EXPECT_EQ(review.mark(session.store.firstMarker), ReviewMark::None);
                EXPECT_FALSE(review.unwaive(session.store.firstMarker, sink));
            } else {
                EXPECT_TRUE(sink.lines.empty());
                EXPECT_EQ(review.mark(session.store.firstMarker), ReviewMark::Waived);
            }
            review.flush(sink);
        }
        EXPECT_EQ(test::readFile(ledger), contents);
        EXPECT_EQ(Live(), before) << "leak";
        if (!fired || ::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(readOnly, 0);
    std::remove(ledger.c_str());
}

TEST(FaultInjection, MemoryThatStaysExhaustedEndsEveryLoadCleanly) {
    TempFile file(richFile());
    for (std::int64_t n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        const Live before;
        bool fired;
        {
            CountingSink sink;
            Session session(sink);
            Injection injection(n, false);
            loadMarkerFile(session, file.path());
            injection.disarm();
            fired = injection.fired();
            if (fired) {
                EXPECT_EQ(sink.noMemory, 1);
                expectNothingHeld(session);
            } else {
                EXPECT_EQ(session.view.lastViewIndex, 699);
            }
        }
        EXPECT_EQ(Live(), before) << "leak";
        if (!fired || ::testing::Test::HasFailure()) break;
    }
}

TEST(FaultInjection, ReadingFromMemoryFailsCleanly) {
    const std::string text = richFile();
    for (std::int64_t n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        const Live before;
        bool fired;
        {
            CountingSink sink;
            Session session(sink);
            Injection injection(n, false);
            bool ok = readMarkerText(session, text.data(), text.size());
            injection.disarm();
            fired = injection.fired();
            EXPECT_EQ(ok, !fired);
            if (fired) {
                EXPECT_EQ(sink.noMemory, 1);
                EXPECT_EQ(session.store.firstMarker, nullptr);
                EXPECT_EQ(session.store.lastIndex, -1);
                EXPECT_EQ(session.store.sourceFiles, nullptr);
            }
        }
        EXPECT_EQ(Live(), before) << "leak";
        if (!fired || ::testing::Test::HasFailure()) break;
    }
}

// Through the host's export: a load that runs out of memory answers 0, holds
// no file and leaves the window empty, with the message in a message box.
TEST(FaultInjection, HostLoadThatRunsOutOfMemory) {
    LibraryState& lib = library();
    lib.setPlatform(createHeadlessPlatform());
    HeadlessPlatform* platform = asHeadless(&lib.platform());
    ASSERT_NE(platform, nullptr);
    TempFile previous(smallFile());
    TempFile file(richFile());

    int failedLoads = 0;
    for (std::int64_t n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        ASSERT_EQ(MkrSetMkrFile(previous.path(), "Ombrel", 0), 1);
        MkrFirstMarker();
        platform->clearRecords();

        Injection injection(n, true);
        int shown = MkrSetMkrFile(file.path(), "Ombrel", 0);
        injection.disarm();
        HeadlessWindow* window = platform->window(kDlgMarkers);
        ASSERT_NE(window, nullptr);
        const int rows = window->listBox(kCtlMarkerList)->count();
        if (!injection.fired()) {
            EXPECT_EQ(shown, 1);
            EXPECT_EQ(rows, 700);
            break;
        }
        ++failedLoads;
        const auto& messages = platform->messages();
        const bool toldNoMemory =
            std::find(messages.begin(), messages.end(), kNoMemory) != messages.end();
        if (shown == 0) {
            // Whatever failed, nothing is held and nothing is listed.
            EXPECT_TRUE(toldNoMemory);
            EXPECT_EQ(MkrGetMkrFile(), nullptr);
            EXPECT_EQ(MkrGetTotalMarkers(), -1);
            EXPECT_EQ(rows, 0);
            EXPECT_EQ(lib.session.view.lastViewIndex, -1);
        } else {
            // The failure hit the window after the load: the file is shown whole.
            EXPECT_FALSE(toldNoMemory);
            EXPECT_EQ(MkrGetTotalMarkers(), 700);
            EXPECT_EQ(rows, 700);
        }
        EXPECT_EQ(MkrGetCurrentMarker(), shown ? 0 : -1);
        EXPECT_EQ(MkrGetSymbolValue("short_msg"), nullptr);
    }
    EXPECT_GT(failedLoads, 0);
    MkrExitMarkers();
}

// The window's Load command and the filter dialog's OK: whichever allocation
// fails, the marker list and the view agree (the file shown whole, or nothing
// listed and no file held), and nothing crashes.
TEST(FaultInjection, WindowLoadAndFilterThatRunOutOfMemory) {
    LibraryState& lib = library();
    lib.setPlatform(createHeadlessPlatform());
    HeadlessPlatform* platform = asHeadless(&lib.platform());
    ASSERT_NE(platform, nullptr);
    std::string markers;
    for (int i = 0; i < 40; ++i)
        markers +=
            marker("   (severity 30)\n   (short_msg \"m" + std::to_string(i) +
                   "\")\n   (long_msg \"(R" + std::to_string(i % 7) + ") x\")\n   (location\n" +
                   designLocation("instance", ("/top/u" + std::to_string(i)).c_str()) + "   )\n");
    TempFile file(markerFile(markers));
    ASSERT_EQ(MkrShowWindow(), 0);
    HeadlessWindow* window = platform->window(kDlgMarkers);
    ASSERT_NE(window, nullptr);
    ListBox* list = window->listBox(kCtlMarkerList);

    for (bool filter : {false, true}) {
        int failed = 0;
        for (std::int64_t n = 0;; ++n) {
            SCOPED_TRACE((filter ? "filter OK, allocation " : "Load, allocation ") +
                         std::to_string(n));
            if (filter) {
                platform->scriptOpenFile(std::string(file.path()));
                window->sendCommand(kCmdLoad);
                ASSERT_EQ(list->count(), 40);
                platform->scriptModal([](WindowDriver& dialog) { dialog.clickButton(kIdOk); });
            } else {
                platform->scriptOpenFile(std::string(file.path()));
            }
            platform->clearRecords();
            Injection injection(n, true);
            window->sendCommand(filter ? kCmdFilter : kCmdLoad);
            injection.disarm();
            const int rows = list->count();
            EXPECT_EQ(rows, lib.session.view.lastViewIndex + 1);
            if (!injection.fired()) {
                EXPECT_EQ(rows, 40);
                break;
            }
            ++failed;
            if (rows == 0 && !filter) {
                EXPECT_EQ(MkrGetMkrFile(), nullptr);
            }
        }
        EXPECT_GT(failed, 0);
    }
    MkrExitMarkers();
}

} // namespace
} // namespace mkr
