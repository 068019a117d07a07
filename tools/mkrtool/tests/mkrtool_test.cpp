// mkrtool end to end: the built program on the fixtures in data/, its output
// compared with the documents in expected/ (JSON compared as values, CSV and
// text byte for byte), its exit statuses, and the units beneath it
// (fingerprints, text conversion).
#include "session/fingerprint.h"
#include "session/load.h"
#include "tools/mkrtool/marker_file.h"
#include "tools/mkrtool/text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The program under test; the fixtures and the expected documents are two directories under the
// one root MKRTOOL_TEST_DATA.
const std::string kTool = MKRTOOL_PATH;
const std::string kData = std::string(MKRTOOL_TEST_DATA) + "/data";
const std::string kExpected = std::string(MKRTOOL_TEST_DATA) + "/expected";

// Binary mode keeps CR LF line ends, so CSV output can be compared byte for byte; a file that
// cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so it is closed and its bytes flushed at the end of this statement,
// before any tool run reads the file.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Wraps s in single quotes for the POSIX shell, where nothing inside is special; each quote in s
// becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A fresh directory under the system temporary directory that is removed with everything in it
// when the object goes out of scope.
class TempDir {
  public:
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "mkrtool-test-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why the template is a mutable
        // string and its data() is passed.
        path_ = mkdtemp(templ.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

  private:
    fs::path path_;
};

// status is the program's exit status, or -1 when it did not exit normally; out and err are
// everything it wrote to each stream.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs mkrtool with args in dir (the fixtures by default, so that the file
// names in its output are the fixtures' plain names).
ToolRun mkrtool(const std::vector<std::string>& args, const std::string& dir = kData) {
    // One scratch directory for every run; the stdout and stderr files are overwritten by each
    // command, so each ToolRun keeps its own copies of their contents.
    static TempDir scratch;
    // The command changes into dir first, so relative file names in args are resolved there and
    // echoed back as given.
    std::string command = "cd ";
    command += quote(dir);
    command += " && ";
    command += quote(kTool);
    for (const std::string& a : args) {
        command += ' ';
        command += quote(a);
    }
    // Both streams go to files rather than a pipe, so a large output cannot block the child and
    // the two streams stay apart.
    const fs::path out = scratch / "stdout", err = scratch / "stderr";
    command += " >";
    command += quote(out.string());
    command += " 2>";
    command += quote(err.string());
    int raw = std::system(command.c_str());
    ToolRun r;
    // A run killed by a signal has no exit status and is reported as -1, which no test expects.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

// An expected document; "@VERSION@" stands for the library's version.
std::string expected(const std::string& name) {
    std::string text = readFile(fs::path(kExpected) / name);
    // Each search resumes where the last replacement was made, so every occurrence of the marker
    // is replaced, not just the first.
    for (std::size_t at = text.find("@VERSION@"); at != std::string::npos;
         at = text.find("@VERSION@", at))
        text.replace(at, 9, MKRTOOL_VERSION);
    return text;
}

// ---------------------------------------------------------------------------
// Exit statuses and messages of the command line.

TEST(MkrtoolCommandLine, HelpOfEveryCommand) {
    // Every command answers --help on standard output with its own usage line and exit status 0.
    for (std::string command : {"check", "list", "stats", "diff", "export"}) {
        ToolRun r = mkrtool({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.out.find("usage: mkrtool " + command), std::string::npos) << command;
    }
    EXPECT_EQ(mkrtool({"--help"}).status, 0);
    // No arguments at all is a usage error, which exits with 2 just like the cases below.
    EXPECT_EQ(mkrtool({}).status, 2);
}

TEST(MkrtoolCommandLine, UsageErrorsExitTwoWithTheReason) {
    // Each case pairs a bad command line with the reason that must appear on standard error.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"frobnicate", "basic.mkr"}, "unknown command \"frobnicate\""},
        {{"list", "--colour", "basic.mkr"}, "unknown option --colour"},
        {{"list"}, "list needs exactly one FILE"},
        {{"list", "basic.mkr", "new.mkr"}, "list needs exactly one FILE"},
        {{"diff", "old.mkr"}, "diff needs two files"},
        {{"check"}, "check needs at least one FILE"},
        {{"list", "--format", "xml", "basic.mkr"}, "unknown format \"xml\""},
        {{"stats", "--format", "csv", "basic.mkr"}, "unknown format \"csv\""},
        {{"list", "--severity", "fatal", "basic.mkr"}, "unknown severity \"fatal\""},
        {{"list", "--exclude", "basic.mkr"}, "--exclude needs --match"},
        {{"list", "--match", "[abc", "basic.mkr"}, "invalid pattern \"[abc\": missing ]"},
        {{"list", "--kind", "transistor", "basic.mkr"}, "no object kind \"transistor\""},
        {{"list", "--encoding", "ebcdic", "basic.mkr"}, "unknown encoding \"ebcdic\""},
        {{"check", "--format", "json", "basic.mkr"}, "option --format is not known to check"},
        {{"list", "--fail-on", "error", "basic.mkr"}, "option --fail-on is not known to list"},
        {{"export", "--format", "csv", "--baseline", "old.mkr", "new.mkr"},
         "--baseline is for --format sarif"},
        {{"list", "-o"}, "-o needs a value"},
    };
    // For a usage error the status is 2, the reason is on standard error, and nothing at all is
    // written to standard output.
    for (const Case& c : cases) {
        ToolRun r = mkrtool(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.message;
    }
}

TEST(MkrtoolCommandLine, FilesThatCannotBeReadAreNamedWithTheReason) {
    // The fixtures are created in a temporary directory: an empty file is not a fixture, and a
    // directory must have a .mkr name to be tried.
    TempDir dir;
    writeFile(dir / "empty.mkr", "");
    fs::create_directory(dir / "folder.mkr");
    struct Case {
        std::string file, reason;
    } files[] = {
        {"missing.mkr", "missing.mkr: cannot read: No such file or directory"},
        {"empty.mkr", "empty.mkr: cannot read: the file is empty"},
        {"folder.mkr", "folder.mkr: cannot read: Is a directory"},
    };
    // The inner loop variable is a copy, so each command gets only its own name and the one file.
    for (const Case& f : files) {
        for (std::vector<std::string> args :
             {std::vector<std::string>{"check"}, {"list"}, {"stats"}, {"export"}}) {
            args.push_back(f.file);
            ToolRun r = mkrtool(args, dir.path().string());
            EXPECT_EQ(r.status, 2) << args[0] << " " << f.file;
            EXPECT_NE(r.err.find(f.reason), std::string::npos) << r.err;
        }
        // diff runs in the temporary directory too, so its readable first file is given by its
        // full path into the fixtures and the unreadable one is second.
        ToolRun r =
            mkrtool({"diff", (fs::path(kData) / "old.mkr").string(), f.file}, dir.path().string());
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(f.reason), std::string::npos) << r.err;
    }
}

// A file that the reader gives up on: check reports it and goes on; the
// commands that write a document stop without writing one.
TEST(MkrtoolCommandLine, SyntaxErrorFailsTheFile) {
    // A syntax error makes check exit with 1, not 2, and it still reports basic.mkr after the
    // broken file; compare the missing file below, which gives 2.
    ToolRun check = mkrtool({"check", "truncated.mkr", "basic.mkr"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "truncated.mkr:10: syntax error\n"
                         "truncated.mkr:10: Parsing terminated at line\n"
                         "truncated.mkr: failed: no marker taken from the file\n"
                         "basic.mkr: 5 markers read, 0 dropped, 5 shown\n");
    // Commands that produce a document treat the same file as fatal: status 2, an empty standard
    // output, and the syntax error on standard error.
    for (std::string command : {"list", "stats", "export"}) {
        ToolRun r = mkrtool({command, "truncated.mkr"});
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_EQ(r.out, "") << command;
        EXPECT_NE(r.err.find("truncated.mkr:10: syntax error"), std::string::npos) << r.err;
    }
}

// -o: the file appears whole or not at all, and nothing is left beside it.
TEST(MkrtoolCommandLine, OutputFileIsReplacedOnlyBySuccess) {
    TempDir dir;
    const fs::path target = dir / "out.json";
    writeFile(target, "previous");
    // The failed run must leave the earlier contents of the target as they were.
    ToolRun failed = mkrtool({"list", "--format", "json", "-o", target.string(), "truncated.mkr"});
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(readFile(target), "previous");

    // With -o the document goes to the file and standard output stays empty.
    ToolRun ok = mkrtool({"list", "--format", "json", "-o", target.string(), "basic.mkr"});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "");
    EXPECT_EQ(json::parse(readFile(target)), json::parse(expected("list-basic.json")));
    // Only out.json is left in the directory, so no temporary file is left behind after the
    // replacement.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // A target whose directory does not exist is an error with status 2 that names the file and
    // the system's reason.
    ToolRun nowhere = mkrtool({"list", "-o", (dir / "no/such/dir/out.txt").string(), "basic.mkr"});
    EXPECT_EQ(nowhere.status, 2);
    EXPECT_NE(nowhere.err.find("out.txt: cannot write: No such file or directory"),
              std::string::npos)
        << nowhere.err;
}

// ---------------------------------------------------------------------------
// check

TEST(MkrtoolCheck, CleanFilesExitZero) {
    // A file with no markers is not an error; it is reported with zero counts.
    ToolRun r = mkrtool({"check", "basic.mkr", "no_markers.mkr"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "basic.mkr: 5 markers read, 0 dropped, 5 shown\n"
                     "no_markers.mkr: 0 markers read, 0 dropped, 0 shown\n");
}

// Each diagnostic with the line of the field, group or marker it is about;
// markers dropped without a message (a negative severity) still count.
TEST(MkrtoolCheck, DiagnosticsWithLinesAndDroppedMarkers) {
    ToolRun r = mkrtool({"check", "problems.mkr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, expected("check-problems.txt"));
}

TEST(MkrtoolCheck, MissingFileDoesNotStopTheOthers) {
    ToolRun r = mkrtool({"check", "missing.mkr", "basic.mkr"});
    // An unreadable file raises the status to 2 even though the next file is still checked and
    // reported.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "basic.mkr: 5 markers read, 0 dropped, 5 shown\n");
}

// The lines that check adds come from reading with the library's scanner and
// parser directly; what is read must be what loadMarkerFile reads.
TEST(MkrtoolCheck, ReadingWithLinesReadsWhatTheLibraryReads) {
    // truncated.mkr is included, so both reading paths must also agree on the result and the
    // messages when reading fails.
    for (std::string name : {"basic.mkr", "problems.mkr", "encoding.mkr", "truncated.mkr"}) {
        const std::string path = kData + "/" + name;
        std::vector<std::string> plain, withLines;
        mkrtool::MarkerFile a(path, [&](const mkrtool::Diagnostic& d) { plain.push_back(d.text); });
        mkrtool::MarkerFile b(path,
                              [&](const mkrtool::Diagnostic& d) { withLines.push_back(d.text); });
        // The two reads are compared on their results, the diagnostic texts in order, the marker
        // count, the view's last index and then marker by marker.
        EXPECT_EQ(a.load(), b.loadWithLines()) << name;
        EXPECT_EQ(plain, withLines) << name;
        // ASSERT here stops the test on a count mismatch, so the parallel walk below ends on both
        // lists at once.
        ASSERT_EQ(a.store().markerCount(), b.store().markerCount()) << name;
        EXPECT_EQ(a.session().view.lastViewIndex, b.session().view.lastViewIndex) << name;
        const mkr::Marker* x = a.store().firstMarker;
        const mkr::Marker* y = b.store().firstMarker;
        for (; x && y; x = x->next, y = y->next) {
            EXPECT_STREQ(x->shortMessage, y->shortMessage);
            EXPECT_EQ(x->locationCount, y->locationCount);
        }
    }
}

// ---------------------------------------------------------------------------
// list and stats

TEST(MkrtoolList, EveryFormat) {
    ToolRun text = mkrtool({"list", "basic.mkr"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, expected("list-basic.txt"));
    ToolRun j = mkrtool({"list", "--format", "json", "basic.mkr"});
    EXPECT_EQ(j.status, 0);
    EXPECT_EQ(json::parse(j.out), json::parse(expected("list-basic.json")));
    ToolRun csv = mkrtool({"list", "--format", "csv", "basic.mkr"});
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.out, expected("list-basic.csv"));
}

// The filter options select what the filter dialog would: the short
// messages of the markers listed.
TEST(MkrtoolList, FilterOptions) {
    // Each case lists the options and the short messages expected, in the order of the markers in
    // basic.mkr.
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> messages;
    } cases[] = {
        {{"--severity", "error"}, {"Net \"carry\" has no driver"}},
        {{"--severity", "warning,INFO"},
         {"Instance u3 has an unconnected input", "Line too long", "Design top checked"}},
        {{"--severity", "oversight", "--severity", "info"},
         {"Names differ only in case", "Design top checked"}},
        // Markers whose long message names no rule are never hidden by rule.
        {{"--rule", "R205"}, {"Instance u3 has an unconnected input", "Design top checked"}},
        {{"--rule", ""}, {"Names differ only in case", "Design top checked"}},
        {{"--kind", "signal"}, {"Net \"carry\" has no driver", "Names differ only in case"}},
        // "misc": unknown kinds, and markers without locations.
        {{"--kind", "misc"}, {"Line too long", "Design top checked"}},
        {{"--match", "^[A-Z][a-z]* [a-z]"},
         {"Instance u3 has an unconnected input", "Line too long", "Names differ only in case",
          "Design top checked"}},
        {{"--match", "^N", "--exclude"},
         {"Instance u3 has an unconnected input", "Line too long", "Design top checked"}},
        {{"--severity", "warning", "--match", "long"}, {"Line too long"}},
        {{"--severity", "error", "--match", "long"}, {}},
    };
    // Filtering is checked through the JSON format, an array of one row per marker shown, so only
    // the messages need to be compared.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"list", "--format", "json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("basic.mkr");
        ToolRun r = mkrtool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> messages;
        for (const json& row : json::parse(r.out))
            messages.push_back(row["message"]);
        // Every case has at least two options, so options[1] is always there for the failure
        // message.
        EXPECT_EQ(messages, c.messages) << c.options[0] << " " << c.options[1];
    }
}

// An unknown rule is not an error: status 0, a note on standard error, and only the marker with no
// rule stays listed.
TEST(MkrtoolList, UnknownRuleIsPointedOut) {
    ToolRun r = mkrtool({"list", "--rule", "R9999", "basic.mkr"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("no marker has the rule \"R9999\""), std::string::npos);
    EXPECT_EQ(r.out, "(no location): Info: Design top checked\n");
}

// Diagnostics about the file go to standard error, so the listing on standard output holds only
// the markers that were kept.
TEST(MkrtoolList, DiagnosticsGoToStandardError) {
    ToolRun r = mkrtool({"list", "problems.mkr"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "(no location): Error: Kept marker\n"
                     "(no location): Warning: Severity twice\n");
    EXPECT_NE(r.err.find("problems.mkr: Markers contain different names in \"tool\" field."),
              std::string::npos)
        << r.err;
}

TEST(MkrtoolStats, JsonAndText) {
    ToolRun j = mkrtool({"stats", "--format", "json", "basic.mkr"});
    EXPECT_EQ(j.status, 0);
    EXPECT_EQ(json::parse(j.out), json::parse(expected("stats-basic.json")));
    ToolRun text = mkrtool({"stats", "basic.mkr"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, expected("stats-basic.txt"));
}

// ---------------------------------------------------------------------------
// diff

// new.mkr reorders old.mkr, shifts a source line, drops one of two equal
// markers and one other, and adds two.
TEST(MkrtoolDiff, NewUnchangedFixed) {
    // The same pair is checked in all three formats; none of them makes the diff fail without
    // --fail-on.
    ToolRun text = mkrtool({"diff", "old.mkr", "new.mkr"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, expected("diff.txt"));
    ToolRun j = mkrtool({"diff", "--format", "json", "old.mkr", "new.mkr"});
    EXPECT_EQ(j.status, 0);
    EXPECT_EQ(json::parse(j.out), json::parse(expected("diff.json")));
    ToolRun csv = mkrtool({"diff", "--format", "csv", "old.mkr", "new.mkr"});
    EXPECT_EQ(csv.out, expected("diff.csv"));
}

// Diffing a file with itself finds nothing new, so even the lowest threshold, info, gives status
// 0.
TEST(MkrtoolDiff, SameFileHasNothingNew) {
    ToolRun r = mkrtool({"diff", "--fail-on", "info", "basic.mkr", "basic.mkr"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 new, 5 unchanged, 0 fixed\n");
}

// The new markers are a Warning and an OverSight.
TEST(MkrtoolDiff, FailOnSeverityOrHigher) {
    // Status 1 means a new marker is at or above the threshold; error is above both new markers,
    // so only that threshold passes.
    struct Case {
        const char* severity;
        int status;
    } cases[] = {{"error", 0}, {"warning", 1}, {"oversight", 1}, {"info", 1}};
    for (const Case& c : cases) {
        ToolRun r = mkrtool({"diff", "--fail-on", c.severity, "old.mkr", "new.mkr"});
        EXPECT_EQ(r.status, c.status) << c.severity;
    }
}

// ---------------------------------------------------------------------------
// --ledger: the review ledger of the marker window

TEST(MkrtoolLedger, ListAndStatsShowTheReview) {
    // The ledger is a fixture beside basic.mkr and is named relative to the fixtures directory.
    const std::string ledger = "basic.mkr.review";
    ToolRun text = mkrtool({"list", "--ledger", ledger, "basic.mkr"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("[R101] (waived: carry is driven by the \"adder\" macro)\n"),
              std::string::npos)
        << text.out;
    ToolRun rows = mkrtool({"list", "--format", "json", "--ledger", ledger, "basic.mkr"});
    std::vector<std::string> states;
    for (const json& row : json::parse(rows.out))
        states.push_back(row["review"]);
    // The review state of each marker, in file order; markers the ledger does not name are
    // unreviewed.
    EXPECT_EQ(states, (std::vector<std::string>{"waived", "visited", "waived", "unreviewed",
                                                "unreviewed"}));
    ToolRun csv = mkrtool({"list", "--format", "csv", "--ledger", ledger, "basic.mkr"});
    // CSV rows end in CR LF, so the header is everything up to the first CR; the ledger adds the
    // review and reason columns at the end.
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\r')),
              "severity,error_num,rule,short_msg,location_kind,location,line_number,"
              "location_count,review,reason");
    ToolRun stats = mkrtool({"stats", "--format", "json", "--ledger", ledger, "basic.mkr"});
    // The counts agree with the states listed above: two waived, one visited, two unreviewed.
    EXPECT_EQ(json::parse(stats.out)["review"],
              json::parse(R"({"waived":2,"visited":1,"unreviewed":2})"));
}

TEST(MkrtoolLedger, DiffFailOnIgnoresWaivedMarkersAndDamagedLedgersAreErrors) {
    TempDir dir;
    const std::string waived = (dir / "waived.review").string();
    const std::string damaged = (dir / "damaged.review").string();
    // A ledger is a header object on the first line, then one JSON object per line, keyed by the
    // fingerprint text (digest, a colon, occurrence); this one waives the warning that new.mkr
    // adds.
    writeFile(waived,
              "{\"markers_review\":1}\n{\"fingerprint\":"
              "\"01089499e2ff781f947010480ad697c0:1\",\"waived\":true,\"reason\":\"ok\"}\n");
    writeFile(damaged, "{\"markers_review\":1}\n{\"fingerprint\":\n");
    struct Case {
        std::vector<std::string> ledger;
        int status;
    } cases[] = {
        {{}, 1},                                    // the new warning fails
        {{"--ledger", waived}, 0},                  // waived, it does not
        {{"--ledger", (dir / "none").string()}, 1}, // a missing ledger holds nothing
        {{"--ledger", damaged}, 2},
    };
    // The ledger options are placed before the two files; a missing ledger counts as an empty one,
    // while a damaged ledger gives 2.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"diff", "--fail-on", "warning"};
        args.insert(args.end(), c.ledger.begin(), c.ledger.end());
        args.insert(args.end(), {"old.mkr", "new.mkr"});
        ToolRun r = mkrtool(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
        }
    }
    // Reading a damaged ledger must not rewrite it.
    EXPECT_EQ(readFile(damaged), "{\"markers_review\":1}\n{\"fingerprint\":\n");
}

// ---------------------------------------------------------------------------
// export

TEST(MkrtoolExport, JsonCsvSarif) {
    ToolRun j = mkrtool({"export", "--format", "json", "basic.mkr"});
    EXPECT_EQ(j.status, 0);
    EXPECT_EQ(json::parse(j.out), json::parse(expected("export-basic.json")));
    ToolRun csv = mkrtool({"export", "--format", "csv", "basic.mkr"});
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.out, expected("export-basic.csv"));
    // SARIF is the format export uses when none is given.
    ToolRun sarif = mkrtool({"export", "basic.mkr"});
    EXPECT_EQ(sarif.status, 0);
    EXPECT_EQ(json::parse(sarif.out), json::parse(expected("export-basic.sarif")));
}

// With a baseline, each SARIF result carries its state against old.mkr; the whole document is
// compared as a value.
TEST(MkrtoolExport, SarifBaselineStates) {
    ToolRun r = mkrtool({"export", "--baseline", "old.mkr", "new.mkr"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(json::parse(r.out), json::parse(expected("export-baseline.sarif")));
}

// Parents by index without cycles: a ring of two names and a name that is
// its own parent lose the link that closes the cycle, and keep its name.
TEST(MkrtoolExport, SarifLogicalLocationsHaveNoParentCycle) {
    ToolRun r = mkrtool({"export", "cycles.mkr"});
    ASSERT_EQ(r.status, 0);
    json logical = json::parse(r.out)["runs"][0]["logicalLocations"];
    EXPECT_EQ(logical, json::parse(expected("cycles-logical.json")));
    // From each entry the chain of parentIndex links is followed; reaching an entry a second time
    // would mean a cycle.
    for (std::size_t i = 0; i < logical.size(); ++i) {
        std::vector<bool> seen(logical.size(), false);
        // The chain ends at the first entry that has no parentIndex, so without a cycle it takes
        // at most logical.size() steps.
        for (std::size_t j = i; logical[j].contains("parentIndex");
             j = logical[j]["parentIndex"].get<std::size_t>()) {
            ASSERT_FALSE(seen[j]) << "cycle through " << j;
            seen[j] = true;
        }
    }
}

// Texts that spreadsheets would run as formulas, controls, and bytes that
// are not UTF-8.
TEST(MkrtoolExport, UnvettedTexts) {
    ToolRun csv = mkrtool({"list", "--format", "csv", "encoding.mkr"});
    EXPECT_EQ(csv.out, expected("list-encoding.csv"));
    ToolRun text = mkrtool({"list", "encoding.mkr"});
    EXPECT_EQ(text.out, expected("list-encoding.txt"));
}

// Every byte but the zero (which ends a text) in a short message, in each
// encoding: the JSON parses and holds the decoded text.
TEST(MkrtoolExport, EveryByteGivesValidJson) {
    TempDir dir;
    std::string message;
    // Quote and backslash are left out because inside the quoted short_msg they would end or
    // escape the string; every other nonzero byte appears once.
    for (int b = 1; b < 256; ++b)
        if (b != '"' && b != '\\') message += static_cast<char>(b);
    // The same bytes also go into the long message, after a parenthesis, so both message fields
    // carry every byte.
    writeFile(dir / "bytes.mkr", "(marker_file (version 1.0) (markers ( (tool \"Ombrel\") (class "
                                 "\"LOGICAL\") (severity 40) (short_msg \"" +
                                     message + "\") (long_msg \"(" + message + ") x\") ) ) )");
    // Each encoding is tried with both JSON formats, the plain JSON and SARIF.
    for (std::string encoding : {"latin1", "cp1252", "utf8"}) {
        for (std::string format : {"json", "sarif"}) {
            ToolRun r = mkrtool({"export", "--format", format, "--encoding", encoding, "bytes.mkr"},
                                dir.path().string());
            ASSERT_EQ(r.status, 0) << r.err;
            json doc;
            ASSERT_NO_THROW(doc = json::parse(r.out)) << encoding << " " << format;
            // The plain JSON keeps the text at markers[0].shortMessage, SARIF at
            // runs[0].results[0].message.text.
            std::string shortMessage = format == "json"
                                           ? doc["markers"][0]["shortMessage"]
                                           : doc["runs"][0]["results"][0]["message"]["text"];
            // The expected text comes from the library's own conversion, tested on its own in the
            // Text tests below.
            EXPECT_EQ(shortMessage, mkrtool::toUtf8(message, *mkrtool::parseEncoding(encoding)));
        }
    }
    // Latin-1 by default: each byte is the code point of its value.
    ToolRun r = mkrtool({"export", "--format", "json", "bytes.mkr"}, dir.path().string());
    // A small UTF-8 decoder: Latin-1 code points are all below 0x100, so each one takes one or two
    // bytes.
    std::u32string decoded;
    std::string utf8 = json::parse(r.out)["markers"][0]["shortMessage"];
    for (std::size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            decoded += c;
            ++i;
        } else {
            // Two-byte form: five bits from the lead byte and six from the next; C3 A9 gives (0x03
            // << 6) | 0x29 = 0xE9.
            decoded += static_cast<char32_t>((c & 0x1F) << 6 | (utf8[i + 1] & 0x3F));
            i += 2;
        }
    }
    // One code point per input byte, each equal to that byte's value, is what Latin-1 decoding
    // means.
    ASSERT_EQ(decoded.size(), message.size());
    for (std::size_t i = 0; i < message.size(); ++i)
        EXPECT_EQ(decoded[i], static_cast<unsigned char>(message[i]));
}

// ---------------------------------------------------------------------------
// Fingerprints

TEST(Fingerprint, Sha256KnownAnswers) {
    // Each digest byte becomes two lowercase hex digits; the buffer holds the two digits and the
    // terminating zero.
    auto hex = [](const mkr::Sha256Digest& d) {
        std::string s;
        char buf[3];
        for (std::uint8_t b : d) {
            std::snprintf(buf, sizeof buf, "%02x", b);
            s += buf;
        }
        return s;
    };
    EXPECT_EQ(hex(mkr::sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(mkr::sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(mkr::sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(hex(mkr::sha256(std::string(1000000, 'a'))),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// The digest with the processor's SHA instructions (where it has them) is
// the portable code's, at every length around the block boundaries.
TEST(Fingerprint, Sha256InstructionsAgreeWithPortableCode) {
    std::string bytes;
    std::uint32_t x = 12345;
    // Lengths 0 to 299 cross several 64-byte block boundaries, including lengths 55 and 56, where
    // the padding starts needing a second block.
    for (std::size_t n = 0; n < 300; ++n) {
        EXPECT_EQ(mkr::sha256(bytes), mkr::sha256Portable(bytes)) << n;
        // A linear congruential step; the cast keeps bits 16 to 23 of x, since the low bits of
        // such a generator repeat quickly.
        x = x * 1103515245 + 12345;
        bytes += static_cast<char>(x >> 16);
    }
}

// Reads marker text straight into a library session with a sink that prints nothing, then
// fingerprints what was read.
class FingerprintOf : public ::testing::Test {
  protected:
    mkr::SilentSink sink;
    // The session is built from sink, which is declared first, so sink already exists when the
    // session is constructed.
    mkr::Session session{sink};

    // Wraps the markers in a minimal marker_file and fingerprints them in store order; the tests
    // that call this twice read firstMarker as the marker just read.
    std::vector<mkr::MarkerFingerprint> of(const std::string& markers) {
        std::string text = "(marker_file (version 1.0) (markers " + markers + "))";
        EXPECT_TRUE(mkr::readMarkerText(session, text.data(), text.size()));
        std::vector<mkr::Marker*> list;
        for (mkr::Marker* m = session.store.firstMarker; m; m = m->next)
            list.push_back(m);
        return mkr::fingerprintMarkers(session.store, list);
    }
};

// A marker with fixed tool, class, severity 30 and error_num 7; fields adds the messages and
// locations.
std::string marker(const std::string& fields) {
    return "((tool \"Ombrel\") (class \"LOGICAL\") (severity 30) (error_num 7) " + fields + ")";
}
// An object location, named by its canonical name.
const std::string kLocA =
    "((object_kind \"signal\") (canonical_name \"/t/a\") (parent_canonical_name \"/t\") "
    "(drawing_name \"t.sch\"))";
const std::string kLocF = "((object_kind \"signal\") (file_name \"x.v\") (line_number 12))";

// The documented identity text, and the digest of the first marker of
// basic.mkr as computed from it with any SHA-256 tool.
TEST_F(FingerprintOf, DocumentedIdentity) {
    // The identity is a list of length-prefixed fields each ending in a comma: a version tag of 18
    // characters, tool, class, rule R1 from the long message, error_num, short message, the
    // location count 2, then the file location (x.v, without its line) and the object location
    // (/t/a), each prefixed by one letter.
    of(marker("(short_msg \"m\") (long_msg \"(R1) x\") (location " + kLocF + kLocA + ")"));
    EXPECT_EQ(mkr::fingerprintIdentity(session.store, *session.store.firstMarker),
              "18:mkr-fingerprint-v1,6:Ombrel,7:LOGICAL,2:R1,1:7,1:m,1:2,4:fx.v,5:o/t/a,");
    // With no rule the field is a bare dash with no length, and with no locations the count is 0
    // and no location fields follow.
    of(marker("(short_msg \"m\")"));
    EXPECT_EQ(mkr::fingerprintIdentity(session.store, *session.store.firstMarker),
              "18:mkr-fingerprint-v1,6:Ombrel,7:LOGICAL,-,1:7,1:m,1:0,");

    // No diagnostic callback is given for this load.
    mkrtool::MarkerFile basic(kData + "/basic.mkr", nullptr);
    ASSERT_TRUE(basic.load());
    mkr::Marker* first = basic.session().store.firstMarker;
    // The text form is 32 hex digits of the digest, a colon and the occurrence number.
    EXPECT_EQ(mkr::fingerprintMarkers(basic.store(), std::span(&first, 1))[0].text(),
              "189195009f1887ad8cb999dbdd7484c9:1");
}

// What the fingerprint ignores and what it does not.
TEST_F(FingerprintOf, SurvivesWhatDoesNotChangeTheFinding) {
    // Every case below differs from this base in one thing and says whether the digest must stay
    // the same.
    const std::string base =
        marker("(short_msg \"m\") (long_msg \"(R1) x\") (location " + kLocA + kLocF + ")");
    const auto reference = of(base)[0];
    struct Case {
        std::string variant;
        bool same;
    } cases[] = {
        {marker("(short_msg \"m\") (long_msg \"(R1) x\") (location " + kLocF + kLocA + ")"), true},
        {marker("(short_msg \"m\") (long_msg \"(R1) other words\") (location " + kLocA +
                "((object_kind \"signal\") (file_name \"x.v\") (line_number 99)))"),
         true},
        {"((tool \"Ombrel\") (class \"LOGICAL\") (severity 40) (error_num 7) (short_msg \"m\") "
         "(long_msg \"(R1) x\") (location " +
             kLocA + kLocF + "))",
         true},
        {marker("(short_msg \"m2\") (long_msg \"(R1) x\") (location " + kLocA + kLocF + ")"),
         false},
        {marker("(short_msg \"m\") (long_msg \"(R2) x\") (location " + kLocA + kLocF + ")"), false},
        {marker("(short_msg \"m\") (long_msg \"(R1) x\") (location " + kLocA + ")"), false},
        {marker("(short_msg \"m\") (long_msg \"(R1) x\") (location " + kLocA + kLocA + kLocF + ")"),
         false},
        {"((tool \"Ombrel\") (class \"LOGICAL\") (severity 30) (error_num 8) (short_msg \"m\") "
         "(long_msg \"(R1) x\") (location " +
             kLocA + kLocF + "))",
         false},
    };
    // The same: location order, words after the rule, a file line number and the severity.
    // Different: short message, rule, a missing or a repeated location (repeats are counted) and
    // error_num.
    for (const Case& c : cases)
        EXPECT_EQ(of(c.variant)[0].digest == reference.digest, c.same) << c.variant;
}

TEST_F(FingerprintOf, EqualMarkersAreNumberedInOrder) {
    const std::string a = marker("(short_msg \"a\")"), b = marker("(short_msg \"b\")");
    auto prints = of(a + b + a + a);
    // Equal identities are numbered 1, 2, 3 in store order; b gets 1 because it matches nothing
    // before it.
    EXPECT_EQ(prints[0].occurrence, 1u);
    EXPECT_EQ(prints[1].occurrence, 1u);
    EXPECT_EQ(prints[2].occurrence, 2u);
    EXPECT_EQ(prints[3].occurrence, 3u);
    EXPECT_EQ(prints[2].digest, prints[0].digest);

    // Two copies before, one after: the one left matches the first copy.
    auto before = of(a + b + a), after = of(b + a);
    std::vector<std::int64_t> match = mkr::matchFingerprints(before, after);
    // The result has one entry per marker of after, each giving an index into before: b matches
    // before[1], and the one a left matches the first copy at before[0].
    EXPECT_EQ(match, (std::vector<std::int64_t>{1, 0}));
}

// ---------------------------------------------------------------------------
// Text conversion

TEST(Text, Decoding) {
    using mkrtool::Encoding;
    // The last five cases are invalid UTF-8 (a lone byte, a cut sequence, an overlong form, a
    // surrogate and a code point above U+10FFFF); each falls back to reading every byte of it as
    // Latin-1.
    struct Case {
        std::string bytes;
        Encoding encoding;
        std::string utf8;
    } cases[] = {
        {"plain", Encoding::Latin1, "plain"},
        {"caf\xe9", Encoding::Latin1, "caf\xc3\xa9"},
        {"\x80\x9d", Encoding::Latin1, "\xc2\x80\xc2\x9d"},
        {"\x80\x9d\x9f", Encoding::Cp1252, "\xe2\x82\xac\xc2\x9d\xc5\xb8"},
        {"caf\xc3\xa9", Encoding::Utf8, "caf\xc3\xa9"},
        {"\xf0\x9f\x98\x80", Encoding::Utf8, "\xf0\x9f\x98\x80"},
        // Not UTF-8: each byte read as Latin-1.
        {"\xff", Encoding::Utf8, "\xc3\xbf"},
        {"\xc3", Encoding::Utf8, "\xc3\x83"},
        {"\xc0\xaf", Encoding::Utf8, "\xc3\x80\xc2\xaf"},                         // overlong "/"
        {"\xed\xa0\x80", Encoding::Utf8, "\xc3\xad\xc2\xa0\xc2\x80"},             // a surrogate
        {"\xf4\x90\x80\x80", Encoding::Utf8, "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"}, // > U+10FFFF
    };
    for (const Case& c : cases)
        EXPECT_EQ(mkrtool::toUtf8(c.bytes, c.encoding), c.utf8) << c.bytes;
}

// Every cell is quoted and its quotes doubled; a cell starting with =, +, -, @, a tab or a CR gets
// a leading apostrophe, but a sign anywhere else leaves the cell unchanged.
TEST(Text, CsvCellsAreQuotedAndFormulasNeutralised) {
    struct Case {
        std::string text, cell;
    } cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"say \"hi\", then\r\nleave", "\"say \"\"hi\"\", then\r\nleave\""},
        {"=1+2", "\"'=1+2\""},
        {"+1", "\"'+1\""},
        {"-1", "\"'-1\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"a=1", "\"a=1\""},
    };
    for (const Case& c : cases) {
        std::string cell;
        mkrtool::appendCsvText(cell, c.text);
        EXPECT_EQ(cell, c.cell) << c.text;
    }
}

TEST(Text, TerminalLinesCannotBeBrokenOrControlled) {
    std::string out;
    // The input holds a newline, CR, tab, an escape sequence, the C1 control U+009B, the direction
    // override U+202E and an ordinary accented letter.
    mkrtool::appendForTerminal(out, "a\nb\rc\td\x1b[31m\xc2\x9b\xe2\x80\xae\xc3\xa9");
    // Line breaks and tabs become backslash letters and the other controls hex escapes, so nothing
    // can break a line or drive the terminal, while printable non-ASCII text stays as it was.
    EXPECT_EQ(out, "a\\nb\\rc\\td\\x1B[31m\\x9B\\u202E\xc3\xa9");
}

// Backslashes become slashes; absolute POSIX, drive-letter and UNC names become file URIs; space,
// colon, hash, question mark and non-ASCII bytes are percent-encoded with uppercase hex.
TEST(Text, FileNamesAsUris) {
    struct Case {
        std::string name, uri;
    } cases[] = {
        {"rtl/alu.v", "rtl/alu.v"},
        {"rtl\\alu.v", "rtl/alu.v"},
        {"/abs/tb top.v", "file:///abs/tb%20top.v"},
        {"C:\\work\\a.v", "file:///C:/work/a.v"},
        {"\\\\server\\share\\a.v", "file://server/share/a.v"},
        {"x:y#z?.v", "x%3Ay%23z%3F.v"},
        {"caf\xc3\xa9.v", "caf%C3%A9.v"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mkrtool::fileUri(c.name), c.uri) << c.name;
}

} // namespace
