// The command line: sub-commands, options, help texts and exit statuses.
#include "tools/mkrtool/tool.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <nlohmann/json.hpp>

namespace mkrtool {

namespace {

// Printed on standard output for help, and on standard error when no command is given or the
// command is unknown.
constexpr const char* kOverview = R"help(usage: mkrtool COMMAND [OPTIONS] FILE...

Reads marker files (.mkr) with the markers library's own reader and filter,
without a window, for build pipelines.

commands:
  check FILE...        validate marker files; list every diagnostic
  list FILE            one line per marker: location, severity, message, rule
  stats FILE           counts per severity, rule and object kind
  diff OLD NEW         markers new, unchanged and fixed between two runs
  export FILE          SARIF 2.1.0, JSON or CSV of every marker

Run "mkrtool COMMAND --help" for a command's options.

exit status: 0 success; 1 check found problems, or diff --fail-on found a new
marker; 2 a usage error, a file that cannot be read or written, or (except
for check) a file that is not a readable marker file.
)help";

// Appended by helpOf to the help of every command except check, whose help text carries its own
// option list.
constexpr const char* kCommonOptions = R"help(
  -o, --output FILE    write to FILE instead of standard output; FILE appears
                       whole or not at all (written beside it, then renamed)
  --encoding NAME      code page of the marker file's texts: latin1 (default),
                       cp1252, or utf8 (bytes that are not valid UTF-8 are read
                       as Latin-1); output is always UTF-8
  -h, --help           show this help
)help";

// Added for every command but check, matching parse, which refuses --ledger for check.
constexpr const char* kLedgerOption = R"help(
  --ledger FILE        the review ledger of the marker window (FILE.mkr.review,
                       docs/review.md): each marker is shown as waived (with the
                       reason), visited or unreviewed; list and export add this
                       to every marker, stats counts it, diff --fail-on ignores
                       waived markers, and SARIF suppresses them (kind
                       "external", status "accepted", the reason as
                       justification). A missing FILE holds no decisions; a
                       damaged one is an error. FILE is never written.
)help";

// Added for every command but check; parse refuses these options for check.
constexpr const char* kFilterOptions = R"help(
filter (as the marker window's filter dialog; every option narrows the markers):
  --severity LIST      only these severities: info, oversight, warning, error
                       (comma-separated, or the option repeated)
  --rule NAME          only markers of this rule (repeatable); markers whose
                       long message names no rule are never hidden by it
  --kind NAME          only markers with a location of this object kind
                       (repeatable); "misc" is the catch-all kind, which also
                       holds the markers without locations
  --match PATTERN      only markers whose short message matches PATTERN (the
                       window's ed-style regular expressions: . [] * ^ $ \( \) \1,
                       matched against the file's bytes as they are)
  --exclude            with --match: only markers that do not match
)help";

// Returned alone by helpOf: check takes only --output and --help.
constexpr const char* kCheckHelp = R"help(usage: mkrtool check [OPTIONS] FILE...

Reads each file as the library does and prints every diagnostic of its reader
and filter as FILE:LINE: MESSAGE (FILE: MESSAGE where no line is known; the
line is the one the reader was on), then one summary line per file:
FILE: N markers read, N dropped, N shown. "read" counts the markers written
in the file; "dropped" those the reader rejected (some, such as a marker with
a negative severity, are rejected without a message); "shown" those the
window would show.

exit status: 0 when every file is clean (no diagnostic, nothing dropped; a
file without markers is clean); 1 when a marker or location was dropped or
reported, or a file could not be read to its end (a syntax error); 2 when a
file is missing, unreadable or empty, or on a usage error.

options:
  -o, --output FILE    write to FILE instead of standard output
  -h, --help           show this help
)help";

constexpr const char* kListHelp = R"help(usage: mkrtool list [OPTIONS] FILE

One line per marker that the filter passes, in file order.
  text (default)       LOCATION: SEVERITY: SHORT MESSAGE [RULE], where LOCATION
                       is the first location (canonical name, or file:line);
                       control characters are shown as \n, \r, \t, \xNN
  json                 an array, one object per line: severity, errorNumber,
                       rule, message, location (first), locations (count)
  csv                  RFC 4180 with a header row; see "CSV" below
options:
  --format text|json|csv
)help";

constexpr const char* kStatsHelp = R"help(usage: mkrtool stats [OPTIONS] FILE

Counts of the markers that the filter passes: per severity, per rule, per
object kind (locations; "misc" is the catch-all kind) and the markers without
locations.
options:
  --format text|json
)help";

constexpr const char* kDiffHelp = R"help(usage: mkrtool diff [OPTIONS] OLD NEW

Compares two runs of a rule checker. Markers are matched by fingerprint: a
digest of tool, class, rule, error number, short message and the sorted
canonical names or file names of the locations; no line numbers and no order,
so reordering and shifted source lines do not make a marker new. Markers with
equal fingerprints are matched in their order in each file. The filter options
apply to both files.
  text (default)       "+ " and a list line for each new marker, "- " for each
                       fixed one, then: N new, N unchanged, N fixed
  json                 counts, and markers (list fields, state, fingerprint):
                       new and unchanged in NEW's order, then fixed
  csv                  state, the list columns, fingerprint
options:
  --format text|json|csv
  --fail-on SEVERITY   exit 1 when a new marker has this severity or a higher
                       one (info < oversight < warning < error); with
                       --ledger, waived markers never fail (the ledger is
                       matched against NEW's markers, and OLD's for fixed ones)
)help";

constexpr const char* kExportHelp = R"help(usage: mkrtool export [OPTIONS] FILE

Every marker that the filter passes, whole.
  sarif (default)      SARIF 2.1.0: one run, the file's tool as driver with its
                       rules ("(none)" for markers whose long message names no
                       rule, "()" for the empty rule name); level note (Info,
                       OverSight), warning or error;
                       the short message as message.text, the long message as
                       properties.longMessage; source lines as physical
                       locations, design objects as logical locations (run.
                       logicalLocations, with parents); partialFingerprints
                       "markerFingerprint/v1" (as diff matches markers)
  json                 file, tool, class, markers: every field, every location
  csv                  one row per location (a row with empty location cells
                       for a marker without locations)
options:
  --format sarif|json|csv
  --baseline OLD       (sarif) give each result its baselineState against the
                       markers of OLD (new, unchanged) and add the markers of
                       OLD that are gone as results with baselineState absent
)help";

// Appended to the help of list, diff and export; stats and check get no CSV note.
constexpr const char* kCsvNote = R"help(
CSV: RFC 4180, UTF-8, CRLF line ends, every text cell quoted. A text cell that
begins with =, +, -, @, a tab or a carriage return gets a leading ' so that a
spreadsheet shows it as text and does not run it as a formula.
)help";

// Builds a command's help from the pieces above: the command's own text, then common options,
// ledger, filter and CSV note. For example, "diff" gets all five pieces, while "stats" gets
// everything except the CSV note.
std::string helpOf(const std::string& command) {
    if (command == "check") return kCheckHelp;
    std::string h;
    if (command == "list") h = kListHelp;
    if (command == "stats") h = kStatsHelp;
    if (command == "diff") h = kDiffHelp;
    if (command == "export") h = kExportHelp;
    h += kCommonOptions;
    if (command != "check") h += kLedgerOption;
    h += kFilterOptions;
    if (command != "stats") h += kCsvNote;
    return h;
}

// Thrown by parse and addSeverities, and caught in run, which prints the message with a pointer to
// the command's help and exits with status 2.
struct UsageError {
    std::string message;
};

// Appends rather than replaces, so a repeated --severity accumulates. Each comma-separated item
// must parse: "info,error" finds the comma at 4 and takes "info", restarts at 5, finds none (npos
// takes the rest) and takes "error", then stops. An empty item is parsed too, so whether it is
// accepted depends on parseSeverity.
void addSeverities(std::vector<int>& out, const std::string& list) {
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma - start);
        std::optional<int> code = parseSeverity(item);
        if (!code)
            throw UsageError{"unknown severity \"" + item +
                             "\" (use info, oversight, warning or error)"};
        out.push_back(*code);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

// argv[1] is the command (run has already checked it); options and files start at argv[2] and may
// be interleaved. The help flag returns at once, before the file-count checks, so "mkrtool list
// --help" needs no FILE. Options before it can still throw.
Options parse(int argc, char** argv, bool& help) {
    Options o;
    o.command = argv[1];
    const bool check = o.command == "check";
    const bool takesFilter = !check;
    bool options = true;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // Arguments that do not start with '-' become files, as do an empty argument, a lone "-"
        // and everything after "--".
        if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options = false;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            help = true;
            return o;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        // "--name=value" is split at the first '=', and "-oFILE" takes the rest as the value. A
        // bare "-o" has length 2 and so takes the next argument instead.
        if (std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        } else if (arg.size() > 2 && arg.rfind("-o", 0) == 0) {
            name = "-o";
            value = arg.substr(2);
            inlineValue = true;
        }
        // Uses the attached value, or consumes the next argument and advances i so that it is not
        // read again as a file. A next argument that begins with '-' is taken as the value.
        auto takeValue = [&]() {
            if (inlineValue) return value;
            if (i + 1 >= argc) throw UsageError{name + " needs a value"};
            return std::string(argv[++i]);
        };
        // Rejects an option that exists but does not belong to this command, as opposed to the
        // unknown-option error at the end of the chain.
        auto only = [&](bool allowed) {
            if (!allowed) throw UsageError{"option " + name + " is not known to " + o.command};
        };
        if (name == "-o" || name == "--output") {
            o.output = takeValue();
            if (o.output.empty()) throw UsageError{name + " needs a file name"};
        } else if (name == "--format") {
            // The format string is stored as given; it is not checked against the command's
            // formats here.
            only(!check);
            o.format = takeValue();
        } else if (name == "--encoding") {
            only(!check);
            std::string e = takeValue();
            std::optional<Encoding> enc = parseEncoding(e);
            if (!enc)
                throw UsageError{"unknown encoding \"" + e + "\" (use latin1, cp1252 or utf8)"};
            // The encoding goes both to the reader options and to the filter, so that the filter
            // reads the file's texts the same way.
            o.encoding = o.filter.encoding = *enc;
        } else if (name == "--severity") {
            only(takesFilter);
            addSeverities(o.filter.severities, takeValue());
        } else if (name == "--rule") {
            only(takesFilter);
            o.filter.rules.push_back(takeValue());
        } else if (name == "--kind") {
            only(takesFilter);
            o.filter.kinds.push_back(takeValue());
        } else if (name == "--match") {
            only(takesFilter);
            o.filter.match = takeValue();
        } else if (name == "--exclude" && !inlineValue) {
            only(takesFilter);
            o.filter.exclude = true;
        } else if (name == "--fail-on") {
            only(o.command == "diff");
            std::string s = takeValue();
            std::optional<int> code = parseSeverity(s);
            if (!code)
                throw UsageError{"unknown severity \"" + s +
                                 "\" (use info, oversight, warning or error)"};
            o.failOn = *code;
        } else if (name == "--ledger") {
            only(takesFilter);
            o.ledger = takeValue();
            if (o.ledger.empty()) throw UsageError{"--ledger needs a file name"};
        } else if (name == "--baseline") {
            only(o.command == "export");
            o.baseline = takeValue();
            if (o.baseline.empty()) throw UsageError{"--baseline needs a file name"};
        } else {
            throw UsageError{"unknown option " + name};
        }
    }
    // Checked after the loop, so --exclude and --match may come in either order.
    if (o.filter.exclude && !o.filter.match) throw UsageError{"--exclude needs --match"};
    // check needs at least one file, diff exactly two (OLD then NEW), and list, stats and export
    // exactly one.
    std::size_t want = o.command == "diff" ? 2 : 1;
    if (check) {
        if (o.files.empty()) throw UsageError{"check needs at least one FILE"};
    } else if (o.files.size() != want) {
        throw UsageError{o.command +
                         (want == 2 ? " needs two files, OLD and NEW" : " needs exactly one FILE")};
    }
    return o;
}

} // namespace

// Returns the process exit status: 0 for help or success, 2 for usage errors and failures it
// catches, and otherwise whatever the command's runner or ToolError gives.
int run(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kOverview, stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        // "help COMMAND" shows that command's help; "help" with no command or an unknown one, and
        // -h or --help in first place, show the overview with status 0.
        if (command == "help" && argc > 2) {
            std::string c = argv[2];
            if (c == "check" || c == "list" || c == "stats" || c == "diff" || c == "export") {
                std::fputs(helpOf(c).c_str(), stdout);
                return 0;
            }
        }
        std::fputs(kOverview, stdout);
        return 0;
    }
    // An unknown command is rejected before parse, which relies on argv[1] being a known command.
    if (command != "check" && command != "list" && command != "stats" && command != "diff" &&
        command != "export") {
        std::fprintf(stderr, "mkrtool: unknown command \"%s\"\n\n%s", command.c_str(), kOverview);
        return 2;
    }
    try {
        bool help = false;
        Options o = parse(argc, argv, help);
        if (help) {
            std::fputs(helpOf(command).c_str(), stdout);
            return 0;
        }
        if (command == "check") return runCheck(o);
        if (command == "list") return runList(o);
        if (command == "stats") return runStats(o);
        if (command == "diff") return runDiff(o);
        // Only export remains, because the command was validated above.
        return runExport(o);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "mkrtool %s: %s\nRun \"mkrtool %s --help\" for its options.\n",
                     command.c_str(), e.message.c_str(), command.c_str());
        return 2;
    } catch (const ToolError& e) {
        std::fprintf(stderr, "mkrtool: %s\n", e.message.c_str());
        // A ToolError carries its own exit status, for example 1 or 2 as each command's help
        // describes.
        return e.exitCode;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "mkrtool: not enough memory\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkrtool: %s\n", e.what());
        return 2;
    }
}

} // namespace mkrtool
