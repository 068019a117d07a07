// mkrtool: marker files on the command line. One program with sub-commands
// (check, list, stats, diff, export), each reading marker files through the
// library's own reader and filter.
#pragma once

#include "tools/mkrtool/marker_file.h"
#include "tools/mkrtool/output.h"
#include "tools/mkrtool/text.h"

#include "session/review.h"

#include <memory>

#include <optional>
#include <string>
#include <vector>

namespace mkr {
struct Marker;
struct MarkerLocation;
class Session;
} // namespace mkr

namespace mkrtool {

// The filter options of list, stats, diff and export. They select markers
// the way the window's filter dialog does (ApplyFilter in criteria mode).
struct FilterOptions {
    std::vector<int> severities;          // codes; empty: every severity
    std::vector<std::string> rules;       // empty: every rule
    std::vector<std::string> kinds;       // empty: every kind; "misc" is the catch-all
    std::optional<std::string> match;     // pattern on the short message
    bool exclude = false;                 // keep the markers that do not match
    Encoding encoding = Encoding::Latin1; // how rule names given are compared
    bool any() const {
        return !severities.empty() || !rules.empty() || !kinds.empty() || match.has_value();
    }
};

struct Options {
    std::string command;
    std::vector<std::string> files;
    std::string output; // -o; empty: standard output
    std::string format;
    Encoding encoding = Encoding::Latin1;
    FilterOptions filter;
    int failOn = 0;       // diff --fail-on: a severity code; 0: off
    std::string baseline; // export --baseline
    std::string ledger;   // --ledger: the review ledger (list, stats, diff, export); empty: none
};

// The whole program: parses argv, runs the sub-command, answers the exit
// status (0 success, 1 findings, 2 usage, input or output errors).
int run(int argc, char** argv);

int runCheck(const Options& options);
int runList(const Options& options);
int runStats(const Options& options);
int runDiff(const Options& options);
int runExport(const Options& options);

// Shared by the sub-commands.

// "Info", "OverSight", "Warning", "Error"; the number for any other code.
std::string severityName(int code);
// A severity by name (any case) or by code; nullopt when neither.
std::optional<int> parseSeverity(std::string_view text);
// The name of a location's kind in the file's kind set; "misc" for the
// catch-all entry.
std::string kindNameOf(const mkr::Session& session, const mkr::MarkerLocation& location);

// A file loaded for a sub-command that needs it whole: diagnostics go to
// standard error; throws ToolError when it cannot be read; applies the filter
// options (ToolError for an invalid pattern or kind).
std::unique_ptr<MarkerFile> loadForOutput(const std::string& path, const FilterOptions& filter);
// The markers that the view shows, in file order.
std::vector<mkr::Marker*> shownMarkers(const mkr::Session& session);

// The review ledger at path over the markers of file, matched as the marker
// window matches them (the fingerprints of every marker of the file, not only
// the shown ones). Null for an empty path. A missing ledger has no entries;
// one that cannot be read or is damaged throws ToolError (exit status 2).
// Nothing is ever written to it.
std::unique_ptr<mkr::Review> loadReview(const std::string& path, MarkerFile& file);
// "waived", "visited" or "unreviewed".
const char* reviewState(const mkr::Review& review, const mkr::Marker& marker);
// The entry of a waived marker; null for any other (or without a review).
const mkr::LedgerEntry* waivedEntry(const mkr::Review* review, const mkr::Marker& marker);

// SARIF 2.1.0 of the shown markers of file; with baseline, baselineState for
// each and the baseline's markers that are gone as "absent" results; with a
// review, the waived markers suppressed (kind "external", status "accepted",
// the reason as justification).
void writeSarif(Output& out, MarkerFile& file, MarkerFile* baseline, Encoding encoding,
                const mkr::Review* review = nullptr);

} // namespace mkrtool
