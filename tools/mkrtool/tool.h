// mkrtool: marker files on the command line. One program with sub-commands
// (check, list, stats, diff, export), each reading marker files through the
// library's own reader and filter.
#pragma once

#include "tools/mkrtool/marker_file.h"
#include "tools/mkrtool/output.h"
#include "tools/mkrtool/text.h"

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

// SARIF 2.1.0 of the shown markers of file; with baseline, baselineState for
// each and the baseline's markers that are gone as "absent" results.
void writeSarif(Output& out, MarkerFile& file, MarkerFile* baseline, Encoding encoding);

} // namespace mkrtool
