// Why a load shows nothing: the outcome that MkrGetLoadOutcome and
// MkrGetLoadReason answer for each kind of bad input, while the messages the
// user sees stay the specified ones.
#include "window_support.h"

#include <sys/stat.h>
#include <unistd.h>

namespace mkr {
namespace {

using test::designLocation;
using test::marker;
using test::markerFile;
using test::mk;
using test::TempFile;
using test::V;

class LoadOutcomeTest : public test::HostTest {};

// Each case is one load, run after clearing the platform's records so that the message boxes
// compared belong to that load alone. After every load the test reads back the outcome, the three
// counts and the reason.
TEST_F(LoadOutcomeTest, EachKindOfBadInput) {
    // There are two markers, and the second names an unknown tool. One marker is read and shown
    // and one is dropped, which the reason reports as 2 in the file, 1 dropped, 1 shown.
    TempFile good(markerFile(mk(40, "one", "(R1) x", designLocation("signal", "/a")) +
                             marker("   (severity 40)\n   (short_msg \"bad\")\n", "Nope")));
    TempFile empty("");
    TempFile binary(std::string("\x7f"
                                "ELF\x02\x01\x01\0\0\0",
                                10));
    // A well-formed file whose markers list is empty: there is nothing to show and no message box.
    TempFile noMarkers(markerFile(""));
    // Both markers name an unknown tool, so both are dropped and none counts as read. The reason
    // quotes the first drop message while no box appears.
    TempFile unknownTool(markerFile(marker("   (severity 40)\n   (short_msg \"a\")\n", "Nope") +
                                    marker("   (severity 40)\n   (short_msg \"b\")\n", "Nope")));
    // This marker's severity is rejected after it is read, so read is 1 and dropped 0, and two
    // boxes tell the user.
    TempFile filteredOut(markerFile(mk(77, "odd severity")));
    const std::string directory = ::testing::TempDir();
    const std::string missing = directory + "mkr_no_such_file.mkr";
    // The process id in the name keeps tests run in separate processes from sharing one FIFO. The
    // FIFO is removed after the loop.
    const std::string fifo = directory + "mkr_outcome_fifo_" + std::to_string(getpid());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::string path;
        int status;
        // These are the expected counts of markers read, markers dropped and the line of a syntax
        // error, with 0 where none applies.
        int read, dropped, line;
        // The check is a substring test, so the rest of the reason may carry more text.
        const char* reasonHas; // a part of the reason
        V messages;            // message boxes, unchanged texts
    } cases[] = {
        {"shown, one dropped",
         good.path(),
         MKR_LOAD_SHOWN,
         1,
         1,
         0,
         "2 markers in the file, 1 dropped, 1 shown",
         {}},
        {"missing",
         missing,
         MKR_LOAD_MISSING,
         0,
         0,
         0,
         "No such file or directory",
         {"Invalid marker file!!"}},
        {"directory",
         directory,
         MKR_LOAD_DIRECTORY,
         0,
         0,
         0,
         "directory",
         {"Invalid marker file!!"}},
        {"fifo",
         fifo,
         MKR_LOAD_NOT_REGULAR,
         0,
         0,
         0,
         "not a regular file",
         {"Invalid marker file!!"}},
        {"empty",
         empty.path(),
         MKR_LOAD_EMPTY,
         0,
         0,
         1,
         "the file is empty",
         {"syntax error : Error at line 1\n", "Parsing terminated at line : Error at line 1\n"}},
        {"binary",
         binary.path(),
         MKR_LOAD_SYNTAX_ERROR,
         0,
         0,
         1,
         "not a marker file: syntax error at line 1",
         {"syntax error : Error at line 1\n", "Parsing terminated at line : Error at line 1\n"}},
        {"no markers",
         noMarkers.path(),
         MKR_LOAD_NOTHING_TO_SHOW,
         0,
         0,
         0,
         "the file holds no markers",
         {}},
        {"unknown tool",
         unknownTool.path(),
         MKR_LOAD_NOTHING_TO_SHOW,
         0,
         2,
         0,
         "every marker was dropped (2 markers in the file, 2 dropped, 0 shown); first message: "
         "Unknown name in \"tool\" field.",
         {}},
        {"filtered out",
         filteredOut.path(),
         MKR_LOAD_NOTHING_TO_SHOW,
         1,
         0,
         0,
         "every marker was filtered out",
         {"Skipping marker object. Invalid \"severity\" value.", "All markers were filtered out."}},
    };
    // Before any load in this fixture the outcome is MKR_LOAD_NONE, and null pointers for all
    // three counts are accepted.
    EXPECT_EQ(MkrGetLoadOutcome(nullptr, nullptr, nullptr), MKR_LOAD_NONE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform->clearRecords();
        // Only a load whose outcome is MKR_LOAD_SHOWN makes MkrSetMkrFile answer 1. Every failure,
        // and a file with nothing left to show, answers 0.
        int expectedShown = c.status == MKR_LOAD_SHOWN ? 1 : 0;
        EXPECT_EQ(MkrSetMkrFile(c.path.c_str(), "Ombrel", 0), expectedShown);
        // Starting each count at -1 proves that MkrGetLoadOutcome writes every count, zeros
        // included.
        int read = -1, dropped = -1, line = -1;
        EXPECT_EQ(MkrGetLoadOutcome(&read, &dropped, &line), c.status);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(line, c.line);
        std::string reason = MkrGetLoadReason();
        // rfind from position 0 is a prefix test: the reason must start with the path followed by
        // ": ".
        EXPECT_EQ(reason.rfind(c.path + ": ", 0), 0u) << reason; // names the file
        EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << reason;
        // The boxes are compared whole and in order, so a load that adds or rewords a box fails
        // even when its outcome is right.
        EXPECT_EQ(platform->messages(), c.messages);
    }
    std::remove(fifo.c_str());
}

// A file that cannot be read for want of permission (not for root, whom no
// permission stops).
TEST_F(LoadOutcomeTest, UnreadableFile) {
    // Root bypasses file permissions, so the chmod below would not stop the read.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempFile locked(markerFile(mk(40, "one")));
    // Mode 0 removes every permission. The load then answers 0 with MKR_LOAD_NOT_READABLE, and the
    // reason carries the system's error text.
    ASSERT_EQ(chmod(locked.path(), 0), 0);
    EXPECT_EQ(MkrSetMkrFile(locked.path(), "Ombrel", 0), 0);
    EXPECT_EQ(MkrGetLoadOutcome(nullptr, nullptr, nullptr), MKR_LOAD_NOT_READABLE);
    EXPECT_NE(std::string(MkrGetLoadReason()).find("Permission denied"), std::string::npos);
}

} // namespace
} // namespace mkr
