// The review ledger and the review of a loaded file, without a window: the
// ledger's text (parsed, refused, written back), and decisions that follow
// their markers into a later run of the checker.
#include "session/ledger.h"
#include "session/load.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <optional>

namespace mkr {
namespace {

using test::designLocation;
using test::marker;
using test::markerFile;
using test::readFile;
using test::RecordingSink;
using test::TempFile;

bool fileExists(const std::string& path) {
    return std::ifstream(path).good();
}

// Thirty-two lower-case hex digits, the only form the parser accepts. Entries append ":n", a
// 1-based occurrence number; zero and a missing number are refused below.
const std::string kPrint = "0123456789abcdef0123456789abcdef";
// Version 1 header; any other version is refused, as the cases with 2 and 7 show.
const std::string kHeader = "{\"markers_review\":1}\n";

TEST(LedgerText, ReadsEntriesAndWritesThemBackSortedWithUnknownMembersKept) {
    // The input has a blank line, a CRLF line ending and an unknown member "future", and its
    // entries are not in fingerprint order.
    std::string text = kHeader + "\n" + // blank lines are ignored
                       "{\"fingerprint\":\"" + kPrint +
                       ":2\",\"waived\":true,\"reason\":\"caf\xc3\xa9\",\"future\":[1,2]}\r\n" +
                       "{\"fingerprint\":\"" + kPrint + ":1\",\"visited\":true}\n";
    Ledger ledger;
    LedgerError error;
    ASSERT_TRUE(ledger.parse(text, error)) << error.line << ": " << error.what;
    ASSERT_EQ(ledger.entries().size(), 2u);
    MarkerFingerprint second;
    ASSERT_TRUE(parseFingerprint(kPrint + ":2", second));
    EXPECT_EQ(ledger.find(second)->reason, "caf\xc3\xa9");
    // Serialization sorts entries by fingerprint, so ":1" comes first. It writes every known
    // member in a fixed order, filling defaults for absent ones, and then the unknown members as
    // they were read.
    EXPECT_EQ(ledger.serialize(),
              kHeader + "{\"fingerprint\":\"" + kPrint +
                  ":1\",\"visited\":true,\"waived\":false,\"reason\":\"\",\"comment\":\"\","
                  "\"when\":\"\"}\n" +
                  "{\"fingerprint\":\"" + kPrint +
                  ":2\",\"visited\":false,\"waived\":true,\"reason\":\"caf\xc3\xa9\","
                  "\"comment\":\"\",\"when\":\"\",\"future\":[1,2]}\n");
    // Serialized text parses back to the same text, so a read followed by a write changes nothing
    // further.
    Ledger again;
    ASSERT_TRUE(again.parse(ledger.serialize(), error));
    EXPECT_EQ(again.serialize(), ledger.serialize());
}

TEST(LedgerText, DamagedTextIsRefusedWithItsLineAndKeepsTheEntries) {
    const std::string entry = "{\"fingerprint\":\"" + kPrint + ":1\",\"visited\":true}\n";
    struct Case {
        const char* what;
        std::string text;
        int line;
    } cases[] = {
        {"no header", entry, 1},
        {"a newer version", "{\"markers_review\":2}\n" + entry, 1},
        {"not JSON", kHeader + "{\"fingerprint\":\n", 2},
        {"an array", kHeader + "[1]\n", 2},
        {"cut short", kHeader + entry.substr(0, 30), 2},
        {"a merge conflict", kHeader + "<<<<<<< HEAD\n" + entry, 2},
        {"no fingerprint", kHeader + "{\"visited\":true}\n", 2},
        {"upper-case digits",
         kHeader + "{\"fingerprint\":\"0123456789ABCDEF0123456789abcdef:1\"}\n", 2},
        {"occurrence 0", kHeader + "{\"fingerprint\":\"" + kPrint + ":0\"}\n", 2},
        {"no occurrence", kHeader + "{\"fingerprint\":\"" + kPrint + ":\"}\n", 2},
        {"a string for a flag",
         kHeader + "{\"fingerprint\":\"" + kPrint + ":1\",\"waived\":\"y\"}\n", 2},
        {"a number for a text", kHeader + "{\"fingerprint\":\"" + kPrint + ":1\",\"reason\":4}\n",
         2},
        {"twice", kHeader + entry + entry, 3},
        {"bytes that are not UTF-8",
         kHeader + "{\"fingerprint\":\"" + kPrint + ":1\",\"reason\":\"caf\xe9\"}\n", 2},
    };
    for (const Case& c : cases) {
        Ledger ledger;
        LedgerError error;
        ASSERT_TRUE(ledger.parse(kHeader + entry, error));
        EXPECT_FALSE(ledger.parse(c.text, error)) << c.what;
        EXPECT_EQ(error.line, c.line) << c.what;
        EXPECT_FALSE(error.what.empty()) << c.what;
        EXPECT_EQ(ledger.entries().size(), 1u) << c.what;
    }
    Ledger empty;
    LedgerError error;
    // Empty text and a header with no entries are both valid.
    EXPECT_TRUE(empty.parse("", error));
    EXPECT_TRUE(empty.parse(kHeader, error));
}

TEST(LedgerText, UserTextThatIsNotUtf8IsReadAsLatin1) {
    // Valid UTF-8 passes through unchanged. Otherwise each byte is taken as a Latin-1 code point
    // and re-encoded as UTF-8, so byte e9 becomes c3 a9.
    EXPECT_EQ(ledgerText("caf\xe9"), "caf\xc3\xa9");
    EXPECT_EQ(ledgerText("caf\xc3\xa9"), "caf\xc3\xa9");
    // An encoded surrogate is not valid UTF-8, so all three bytes are converted one by one: ed
    // becomes c3 ad, a0 becomes c2 a0, and 80 becomes c2 80.
    EXPECT_EQ(ledgerText("\xed\xa0\x80"), "\xc3\xad\xc2\xa0\xc2\x80"); // a surrogate
}

// --- A review across two runs of the checker

std::string rule(int n, const char* object, int extraIndent = 0) {
    // The long message gives the marker the rule name R<n>, and the short message "m<n>" is what
    // find looks for. extraIndent prepends that many newlines, which shifts the marker's lines
    // without changing its content.
    std::string longMessage = "(R" + std::to_string(n) + ") message";
    return marker(std::string(static_cast<std::size_t>(extraIndent), '\n') +
                  "   (severity 40)\n   (short_msg \"m" + std::to_string(n) +
                  "\")\n   (long_msg \"" + longMessage + "\")\n   (location\n" +
                  designLocation("instance", object) + "   )\n");
}

class ReviewTest : public ::testing::Test {
  protected:
    RecordingSink sink;
    Session session{sink};

    void load(const TempFile& file, std::optional<std::string> ledger) {
        // The setting is stored before the load so that loadMarkerFile opens the ledger it names.
        // nullopt leaves review off, as OffReadsAndWritesNothing shows.
        session.review.setting = std::move(ledger);
        loadMarkerFile(session, file.path());
        // Each caller needs at least one marker in view.
        ASSERT_GE(session.view.lastViewIndex, 0);
    }
    // The marker of short message text.
    Marker* find(const char* text) {
        // Linear search that returns the first marker with that short message, or nullptr. With
        // equal markers it always finds the first one.
        for (Marker* m = session.store.firstMarker; m; m = m->next)
            if (std::string(m->shortMessage) == text) return m;
        return nullptr;
    }
    ReviewMark mark(const char* text) { return session.review.mark(find(text)); }
};

TEST_F(ReviewTest, DecisionsFollowTheirMarkersIntoTheNextRun) {
    TempFile first(markerFile(rule(1, "/a") + rule(2, "/b") + rule(3, "/c") + rule(4, "/d")));
    std::string ledger = std::string(first.path()) + ".review";
    load(first, std::string());
    EXPECT_TRUE(session.review.active());
    EXPECT_EQ(session.review.path(), ledger);
    // A visit reports true only the first time it is recorded.
    EXPECT_TRUE(session.review.visit(find("m1")));
    EXPECT_FALSE(session.review.visit(find("m1")));
    EXPECT_TRUE(session.review.visit(find("m3")));
    EXPECT_TRUE(session.review.waive(find("m2"), "known", "see ticket", sink));
    EXPECT_TRUE(fileExists(ledger)); // a decision is written at once
    EXPECT_TRUE(session.review.waive(find("m4"), "fixed later", "", sink));
    EXPECT_TRUE(session.review.unwaive(find("m4"), sink));
    EXPECT_EQ(session.review.waivedCount(), 1);
    // Waiving also counts as a visit: m1 and m3 were visited, and m2 and m4 were waived, which
    // gives 4. m4 stays visited after its waiver is withdrawn.
    EXPECT_EQ(session.review.visitedCount(), 4);

    // The next run: lines shifted, markers reordered, m3 fixed, m5 new. The
    // load writes the visits that were not written yet.
    {
        TempFile second(
            markerFile(rule(5, "/e") + rule(4, "/d", 3) + rule(2, "/b", 2) + rule(1, "/a", 1)));
        // Matching does not rest on line numbers or order. The shifted, reordered m1, m2 and m4
        // keep their decisions, and m5 has none.
        load(second, ledger);
        EXPECT_EQ(mark("m1"), ReviewMark::Visited);
        EXPECT_EQ(mark("m2"), ReviewMark::Waived);
        EXPECT_EQ(session.review.entry(find("m2"))->reason, "known");
        EXPECT_EQ(session.review.entry(find("m2"))->comment, "see ticket");
        EXPECT_EQ(mark("m4"), ReviewMark::Visited);
        EXPECT_EQ(mark("m5"), ReviewMark::None);
        // Totals cover only this file's four markers. m1, m2 and m4 are visited, which gives 3,
        // and the entry for the absent m3 is not counted.
        EXPECT_EQ(session.review.total(), 4);
        EXPECT_EQ(session.review.waivedCount(), 1);
        EXPECT_EQ(session.review.visitedCount(), 3);
    }
    // m3's entry stays for the run in which it comes back.
    load(first, ledger);
    EXPECT_EQ(mark("m3"), ReviewMark::Visited);
    // No message was sent through the sink during any of the three loads or the decisions.
    EXPECT_TRUE(sink.lines.empty());
    std::remove(ledger.c_str());
}

TEST_F(ReviewTest, EqualMarkersAreToldApartByTheirOrder) {
    // The three markers are identical, so they share one fingerprint and differ only in their
    // occurrence number, given by their order in the file.
    TempFile file(markerFile(rule(1, "/a") + rule(1, "/a") + rule(1, "/a")));
    std::string ledger = std::string(file.path()) + ".review";
    load(file, std::string());
    Marker* second = session.store.firstMarker->next;
    ASSERT_TRUE(session.review.waive(second, "the second", "", sink));
    load(file, ledger);
    second = session.store.firstMarker->next;
    // After the reload, only the second occurrence carries the waiver; the first and third have
    // none.
    EXPECT_EQ(session.review.mark(session.store.firstMarker), ReviewMark::None);
    EXPECT_EQ(session.review.mark(second), ReviewMark::Waived);
    EXPECT_EQ(session.review.mark(second->next), ReviewMark::None);
    std::remove(ledger.c_str());
}

TEST_F(ReviewTest, ALedgerThatCannotBeUsedIsToldOnceAndNeverWritten) {
    TempFile file(markerFile(rule(1, "/a") + rule(2, "/b")));
    struct Case {
        const char* what;
        std::string contents; // empty: a directory in the ledger's place
    } cases[] = {
        {"damaged", kHeader + "{\"fingerprint\": oops\n"},
        {"a newer version", "{\"markers_review\":7}\n"},
        {"a directory", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string ledger = std::string(file.path()) + ".review";
        // A directory at the ledger's path makes it unreadable as a file. filesystem::remove
        // deletes it afterwards only because it stays empty.
        if (c.contents.empty())
            ASSERT_TRUE(std::filesystem::create_directory(ledger));
        else
            std::ofstream(ledger, std::ios::binary) << c.contents;
        sink.clear();
        // One message names the ledger's path. Review stays active but read-only, so every
        // decision is refused and the user's file is never overwritten.
        load(file, std::string());
        ASSERT_EQ(sink.lines.size(), 1u);
        EXPECT_NE(sink.lines[0].find(ledger), std::string::npos) << sink.lines[0];
        EXPECT_TRUE(session.review.active());
        EXPECT_TRUE(session.review.readOnly());
        EXPECT_FALSE(session.review.visit(find("m1")));
        EXPECT_FALSE(session.review.waive(find("m2"), "why", "", sink));
        EXPECT_EQ(mark("m1"), ReviewMark::None);
        session.review.flush(sink);
        load(file, std::nullopt);
        // Neither the flush nor a later load with review off adds a second message.
        EXPECT_EQ(sink.lines.size(), 1u);
        if (c.contents.empty()) {
            EXPECT_TRUE(std::filesystem::remove(ledger));
        } else {
            EXPECT_EQ(readFile(ledger), c.contents);
            std::remove(ledger.c_str());
        }
    }
}

TEST_F(ReviewTest, OffReadsAndWritesNothing) {
    TempFile file(markerFile(rule(1, "/a")));
    load(file, std::nullopt);
    EXPECT_FALSE(session.review.active());
    EXPECT_FALSE(session.review.visit(find("m1")));
    EXPECT_FALSE(session.review.waive(find("m1"), "why", "", sink));
    EXPECT_EQ(mark("m1"), ReviewMark::None);
    session.review.flush(sink);
    // A second load with the same setting still creates no ledger beside the file.
    loadMarkerFile(session, file.path());
    EXPECT_FALSE(fileExists(std::string(file.path()) + ".review"));
}

TEST_F(ReviewTest, AFailedWriteIsToldOnceAndRecordsNothingMore) {
    TempFile file(markerFile(rule(1, "/a") + rule(2, "/b")));
    // The folder does not exist, so the first write fails.
    std::string ledger = ::testing::TempDir() + "no-such-folder/run.mkr.review";
    load(file, ledger);
    EXPECT_TRUE(session.review.visit(find("m1")));
    // The waiver's write fails. It is reported once, the waiver is kept in memory, and from then
    // on the review is read-only.
    EXPECT_TRUE(session.review.waive(find("m2"), "why", "", sink)); // kept in memory
    EXPECT_EQ(sink.lines.size(), 1u);
    EXPECT_TRUE(session.review.readOnly());
    EXPECT_FALSE(session.review.unwaive(find("m2"), sink));
    // A flush while read-only neither writes the file nor reports again.
    session.review.flush(sink);
    EXPECT_EQ(sink.lines.size(), 1u);
    EXPECT_FALSE(fileExists(ledger));
}

TEST_F(ReviewTest, HideWaivedKeepsTheOrderOfTheRest) {
    TempFile file(markerFile(rule(1, "/a") + rule(2, "/b") + rule(3, "/c")));
    std::string ledger = std::string(file.path()) + ".review";
    load(file, std::string());
    ASSERT_TRUE(session.review.waive(find("m2"), "why", "", sink));
    hideWaivedMarkers(session.view, session.review);
    // lastViewIndex is the last position, so 1 means two markers are shown, m1 and m3 in their
    // original order.
    ASSERT_EQ(session.view.lastViewIndex, 1);
    EXPECT_STREQ(session.view.markerAt(0)->shortMessage, "m1");
    EXPECT_STREQ(session.view.markerAt(1)->shortMessage, "m3");
    std::remove(ledger.c_str());
}

} // namespace
} // namespace mkr
