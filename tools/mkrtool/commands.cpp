// check, list, stats, diff and export --format json|csv.
#include "io/tables.h"
#include "session/fingerprint.h"
#include "session/load.h"
#include "session/view_list.h"
#include "tools/mkrtool/json_stream.h"
#include "tools/mkrtool/tool.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace mkrtool {

using Json = nlohmann::ordered_json;

namespace {

// Converts marker text to UTF-8 from the file's encoding, but gives JSON null for a null pointer,
// so a missing rule or message shows as null rather than as an empty string.
Json jsonText(const char* text, Encoding encoding) {
    if (!text) return nullptr;
    return toUtf8(text, encoding);
}

// Writes the value as compact single-line JSON with no separator or newline; callers add the
// commas and line breaks between rows themselves.
void appendJson(std::string& out, const Json& value) {
    out += value.dump();
}

// Gives null when the marker has no rule entry; callers use that either to skip the rule cell or
// to write JSON null.
const char* ruleOf(const mkr::Marker& m) {
    return m.ruleEntry ? m.ruleEntry->ruleName : nullptr;
}

// A location without a source file gets an empty name, so text and CSV output still have a cell
// for it.
const char* fileNameOf(const mkr::MarkerLocation& loc) {
    return loc.sourceFile ? loc.sourceFile->name : "";
}

// Gives -1 when the location has no source line, and that -1 is printed as it is in text, CSV and
// JSON.
int lineOf(const mkr::MarkerLocation& loc) {
    return loc.sourceLine ? loc.sourceLine->lineNumber : -1;
}

// An index outside the tool table gives null; the JSON writers turn that into null, and the text
// stats line then leaves out its "(tool, class)" part.
const char* toolName(const mkr::MarkerStore& store) {
    return store.toolIndex >= 0 && store.toolIndex < mkr::kToolCount
               ? mkr::kToolTable[store.toolIndex]
               : nullptr;
}

// Bounds-checked the same way as toolName, against the class table.
const char* className(const mkr::MarkerStore& store) {
    return store.classIndex >= 0 && store.classIndex < mkr::kClassCount
               ? mkr::kClassTable[store.classIndex]
               : nullptr;
}

// The line number appears only when it is positive, so "a.mkr:12: text" for a located diagnostic
// and "a.mkr: text" otherwise.
void printDiagnostic(const std::string& path, const Diagnostic& d, std::FILE* to) {
    if (d.line > 0)
        std::fprintf(to, "%s:%d: %s\n", path.c_str(), d.line, d.text.c_str());
    else
        std::fprintf(to, "%s: %s\n", path.c_str(), d.text.c_str());
}

// One line of text about a marker: its first location, severity, short
// message and rule, as compilers write their diagnostics.
void appendTextRow(std::string& out, const mkr::Marker& m, Encoding enc,
                   const mkr::Review* review = nullptr) {
    // Only the first location is shown. For example, a source location becomes "src/a.c:12:
    // Warning: msg [R1]", and a design object shows its canonical name in place of file and line.
    if (m.locationCount > 0) {
        const mkr::MarkerLocation& loc = m.locations[0];
        if (loc.isDesignObject) {
            appendForTerminal(out, toUtf8(loc.canonicalName ? loc.canonicalName : "", enc));
        } else {
            appendForTerminal(out, toUtf8(fileNameOf(loc), enc));
            out += ':';
            out += std::to_string(lineOf(loc));
        }
    } else {
        out += "(no location)";
    }
    out += ": ";
    out += severityName(m.severity);
    out += ": ";
    appendForTerminal(out, toUtf8(m.shortMessage ? m.shortMessage : "", enc));
    if (const char* rule = ruleOf(m)) {
        out += " [";
        appendForTerminal(out, toUtf8(rule, enc));
        out += ']';
    }
    // The waiver reason is added only when a review was loaded and the ledger marks this marker as
    // waived; visited markers get nothing extra.
    if (const mkr::LedgerEntry* e = waivedEntry(review, m)) {
        out += " (waived: ";
        appendForTerminal(out, e->reason);
        out += ')';
    }
    out += '\n';
}

// The review of a marker in a JSON row: "review" (waived, visited or
// unreviewed), and a waived marker's "reason", "comment" and "reviewed" time.
void addReview(Json& row, const mkr::Review* review, const mkr::Marker& m) {
    // Without a ledger, rows carry no review keys at all, so JSON output is the same as when no
    // review was asked for.
    if (!review) return;
    row["review"] = reviewState(*review, m);
    if (const mkr::LedgerEntry* e = waivedEntry(review, m)) {
        row["reason"] = e->reason;
        row["comment"] = e->comment;
        row["reviewed"] = e->when;
    }
}

// Appended to a CSV header only when a review is loaded, so that it matches the two cells that
// insertReviewCells adds to each row.
const char* const kReviewCsvHeader = ",review,reason";

// The review's two cells before the row's line end.
void insertReviewCells(std::string& out, const mkr::Review* review, const mkr::Marker& m) {
    // This relies on the row already ending in the two-byte "\r\n". For example,
    // "Error,5,R1,...,1\r\n" becomes "Error,5,R1,...,1,waived,reason\r\n", and the reason cell
    // stays empty unless the marker is waived.
    if (!review) return;
    std::string cells = ",";
    cells += reviewState(*review, m);
    cells += ',';
    if (const mkr::LedgerEntry* e = waivedEntry(review, m)) appendCsvText(cells, e->reason);
    out.insert(out.size() - 2, cells);
}

// state: diff's "new", "unchanged" or "fixed", first in the row; none for list.
Json listRow(const mkr::Session& s, const mkr::Marker& m, Encoding enc,
             const char* state = nullptr) {
    // The key order is fixed because the JSON type keeps insertion order; "state" comes first only
    // when diff passes one.
    Json row;
    if (state) row["state"] = state;
    row["severity"] = severityName(m.severity);
    row["errorNumber"] = m.errorNumber;
    row["rule"] = jsonText(ruleOf(m), enc);
    row["message"] = jsonText(m.shortMessage, enc);
    if (m.locationCount > 0) {
        const mkr::MarkerLocation& loc = m.locations[0];
        Json first;
        first["kind"] = kindNameOf(s, loc);
        if (loc.isDesignObject) {
            first["canonicalName"] = jsonText(loc.canonicalName, enc);
        } else {
            first["fileName"] = jsonText(fileNameOf(loc), enc);
            first["lineNumber"] = lineOf(loc);
        }
        row["location"] = std::move(first);
    } else {
        // A marker with no locations gets an explicit null "location", so every row has the same
        // keys.
        row["location"] = nullptr;
    }
    // A negative location count is written as 0 here, as it is in the CSV column.
    row["locations"] = std::max(m.locationCount, 0);
    return row;
}

const char* const kListCsvHeader =
    "severity,error_num,rule,short_msg,location_kind,location,line_number,location_count";

// The row has eight cells, matching kListCsvHeader, and ends in "\r\n", which insertReviewCells
// and diff's fingerprint insertion both rely on.
void appendCsvRow(std::string& out, const mkr::Session& s, const mkr::Marker& m, Encoding enc) {
    out += severityName(m.severity);
    out += ',';
    out += std::to_string(m.errorNumber);
    out += ',';
    if (const char* rule = ruleOf(m)) appendCsvText(out, toUtf8(rule, enc));
    out += ',';
    appendCsvText(out, toUtf8(m.shortMessage ? m.shortMessage : "", enc));
    out += ',';
    if (m.locationCount > 0) {
        const mkr::MarkerLocation& loc = m.locations[0];
        appendCsvText(out, toUtf8(kindNameOf(s, loc), enc));
        out += ',';
        // A design object fills the location cell with its canonical name and leaves line_number
        // empty through the trailing comma; a source location fills both cells.
        if (loc.isDesignObject) {
            appendCsvText(out, toUtf8(loc.canonicalName ? loc.canonicalName : "", enc));
            out += ',';
        } else {
            appendCsvText(out, toUtf8(fileNameOf(loc), enc));
            out += ',';
            out += std::to_string(lineOf(loc));
        }
    } else {
        // With no location, both the kind and location cells are empty; the comma after the
        // if/else then closes the empty line_number cell.
        out += ",,";
    }
    out += ',';
    out += std::to_string(std::max(m.locationCount, 0));
    out += "\r\n";
}

// The format must equal one of the allowed names exactly. For example, "xml" against
// {"text","json"} throws: unknown format "xml" (use text, json).
void requireFormat(const std::string& format, std::initializer_list<const char*> allowed) {
    for (const char* a : allowed)
        if (format == a) return;
    std::string list;
    for (const char* a : allowed)
        list += std::string(list.empty() ? "" : ", ") + a;
    throw ToolError{"unknown format \"" + format + "\" (use " + list + ")"};
}

} // namespace

// Severity codes other than the four known ones come out as their number, so a code of 25 prints
// as "25".
std::string severityName(int code) {
    switch (code) {
    case mkr::kSeverityInfo:
        return "Info";
    case mkr::kSeverityOverSight:
        return "OverSight";
    case mkr::kSeverityWarning:
        return "Warning";
    case mkr::kSeverityError:
        return "Error";
    default:
        return std::to_string(code);
    }
}

// Only ASCII letters are lowered, so "WARNING" and "Warning" both match "warning"; each severity
// can also be given as its numeric text, and anything else gives nullopt.
std::optional<int> parseSeverity(std::string_view text) {
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "info" || lower == "10") return mkr::kSeverityInfo;
    if (lower == "oversight" || lower == "20") return mkr::kSeverityOverSight;
    if (lower == "warning" || lower == "30") return mkr::kSeverityWarning;
    if (lower == "error" || lower == "40") return mkr::kSeverityError;
    return std::nullopt;
}

std::string kindNameOf(const mkr::Session& session, const mkr::MarkerLocation& location) {
    const mkr::ObjectKindSet* kinds =
        const_cast<mkr::Session&>(session).kindSets.find(session.store.kindSetIndex);
    // Falls back to "misc" when the file has no kind set, when the code is negative or past the
    // set's end, or when the kind's own name is empty.
    if (!kinds || location.kindCode < 0 ||
        static_cast<std::size_t>(location.kindCode) >= kinds->size())
        return "misc";
    const std::string& name = (*kinds)[static_cast<std::size_t>(location.kindCode)].name;
    return name.empty() ? "misc" : name;
}

std::vector<mkr::Marker*> shownMarkers(const mkr::Session& session) {
    std::vector<mkr::Marker*> out;
    // The reserve is clamped at zero, so a last view index below zero reserves nothing and the
    // loop below does not run.
    out.reserve(static_cast<std::size_t>(std::max(session.view.lastViewIndex + 1, 0)));
    for (std::int32_t p = 0; p <= session.view.lastViewIndex; ++p)
        if (mkr::Marker* m = session.view.markerAt(p)) out.push_back(m);
    return out;
}

namespace {

// The filter options as the filter dialog would set them: severity switches,
// rule selections, kind selections and the compiled message pattern.
void applyFilter(MarkerFile& file, const FilterOptions& f) {
    // With no filter options the session's current view is left exactly as loaded.
    if (!f.any()) return;
    mkr::Session& s = file.session();
    mkr::FilterCriteria criteria;
    // Each of the four severity switches is on only if its code was listed; when no severities are
    // given, the criteria keep their defaults.
    if (!f.severities.empty()) {
        auto on = [&](int code) {
            return std::find(f.severities.begin(), f.severities.end(), code) != f.severities.end();
        };
        criteria.showInfo = on(mkr::kSeverityInfo);
        criteria.showOverSight = on(mkr::kSeverityOverSight);
        criteria.showWarning = on(mkr::kSeverityWarning);
        criteria.showError = on(mkr::kSeverityError);
    }
    if (!f.rules.empty()) {
        std::unordered_set<std::string> wanted(f.rules.begin(), f.rules.end());
        std::unordered_set<std::string> found;
        // A name given on the command line is text: it names the rule whose
        // name, decoded, is that text (or whose bytes are those).
        for (mkr::RuleEntry* e = s.rules.head; e; e = e->next) {
            std::string name = toUtf8(e->ruleName, f.encoding);
            const char* given = wanted.count(name)          ? name.c_str()
                                : wanted.count(e->ruleName) ? e->ruleName
                                                            : nullptr;
            // Every rule entry is written to here, so a rule that was not named is deselected and
            // not merely left as it was.
            e->selected = given ? 1 : 0;
            if (given) found.insert(given);
        }
        // A rule name that matched nothing is reported on stderr but is not fatal; the filter
        // still runs with the rules that were found.
        for (const std::string& r : f.rules)
            if (!found.count(r))
                std::fprintf(stderr, "mkrtool: %s: no marker has the rule \"%s\"\n",
                             file.path().c_str(), r.c_str());
    }
    if (!f.kinds.empty()) {
        mkr::ObjectKindSet* kinds = s.kindSets.find(s.store.kindSetIndex);
        // When the file has no kind set the kind options are ignored; when it has one, an unknown
        // kind name stops the command.
        if (kinds) {
            std::string known;
            for (const mkr::ObjectKind& k : *kinds)
                known +=
                    std::string(known.empty() ? "" : ", ") + (k.name.empty() ? "misc" : k.name);
            // Every name is checked before any kind's used flag changes, so a bad name throws
            // before the set is modified.
            for (const std::string& name : f.kinds) {
                bool exists =
                    std::any_of(kinds->begin(), kinds->end(), [&](const mkr::ObjectKind& k) {
                        return (k.name.empty() ? "misc" : k.name) == name;
                    });
                if (!exists)
                    throw ToolError{file.path() + ": no object kind \"" + name +
                                    "\" in this file's kind set (" + known + ")"};
            }
            // Kinds with an empty name are matched as "misc", the same name that kindNameOf
            // prints.
            for (mkr::ObjectKind& k : *kinds)
                k.used = std::find(f.kinds.begin(), f.kinds.end(),
                                   k.name.empty() ? "misc" : k.name) != f.kinds.end();
        }
    }
    if (f.match) {
        // compile gives null on success and error text otherwise; that text becomes the reason for
        // the failure.
        if (const char* error = s.pattern.compile(f.match->c_str()))
            throw ToolError{"invalid pattern \"" + *f.match + "\": " + error};
        criteria.useMessage = 1;
        criteria.exclude = f.exclude;
    }
    // Default mode reported every marker of an unknown severity already.
    file.mute(true);
    // ApplyFilter runs only when kindSetIndex is not -1; the mute pair around it keeps its
    // diagnostics off stderr.
    if (s.store.kindSetIndex != -1) mkr::ApplyFilter(s, &criteria);
    file.mute(false);
}

} // namespace

namespace {
// Keeps what the review tells the user: the reason a ledger is refused.
struct ReviewMessages final : mkr::MessageSink {
    // Only the first message is kept, so the error thrown by loadReview names the first reason
    // given.
    std::string text;
    int showMessage(const char* message) override {
        if (text.empty()) text = message;
        // Returns 1 to every message shown, without asking the user anything.
        return 1;
    }
    // Reports are dropped; only showMessage text is kept.
    void report(const char*, const char*) override {}
};
} // namespace

std::unique_ptr<mkr::Review> loadReview(const std::string& path, MarkerFile& file) {
    // An empty ledger path means no review, and every caller then treats the review pointer as
    // null.
    if (path.empty()) return nullptr;
    auto review = std::make_unique<mkr::Review>();
    review->setting = path;
    ReviewMessages messages;
    review->attach(file.store(), file.path(), messages);
    // A ledger that attaches read-only is refused with the first message the review showed.
    if (review->readOnly()) throw ToolError{messages.text};
    return review;
}

const char* reviewState(const mkr::Review& review, const mkr::Marker& marker) {
    switch (review.mark(&marker)) {
    case mkr::ReviewMark::Waived:
        return "waived";
    case mkr::ReviewMark::Visited:
        return "visited";
    case mkr::ReviewMark::None:
        break;
    }
    // ReviewMark::None, and any mark the switch does not name, both come out as "unreviewed".
    return "unreviewed";
}

const mkr::LedgerEntry* waivedEntry(const mkr::Review* review, const mkr::Marker& marker) {
    if (!review) return nullptr;
    const mkr::LedgerEntry* e = review->entry(&marker);
    // Null when there is no review, no ledger entry, or an entry that is not waived, so a visited
    // entry never counts as a waiver.
    return e && e->waived ? e : nullptr;
}

std::unique_ptr<MarkerFile> loadForOutput(const std::string& path, const FilterOptions& filter) {
    auto file = std::make_unique<MarkerFile>(
        path, [path](const Diagnostic& d) { printDiagnostic(path, d, stderr); });
    // If stat fails, the progress total is 0.
    struct stat st {};
    const std::uint64_t size =
        stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    bool ok;
    {
        // The progress object is scoped to the load, so it ends before filtering starts or the
        // load error is thrown.
        Progress progress("reading " + path, size);
        ok = file->load();
    }
    if (!ok) throw ToolError{path + ": not read: the file is not a readable marker file"};
    // The filter is applied after a successful load, so shownMarkers later sees only the filtered
    // view.
    applyFilter(*file, filter);
    return file;
}

// check FILE...
int runCheck(const Options& o) {
    // Load diagnostics go into the output buffer in printDiagnostic's layout, so they appear in
    // order with each file's summary line.
    Output out(o.output);
    int status = 0;
    for (const std::string& path : o.files) {
        MarkerFile file(path, [&out, &path](const Diagnostic& d) {
            std::string& b = out.buffer();
            b += path;
            if (d.line > 0) b += ':' + std::to_string(d.line);
            b += ": ";
            b += d.text;
            b += '\n';
            out.written();
        });
        bool ok;
        try {
            struct stat st {};
            Progress progress("checking " + path, stat(path.c_str(), &st) == 0
                                                      ? static_cast<std::uint64_t>(st.st_size)
                                                      : 0);
            ok = file.loadWithLines();
        } catch (const ToolError& e) {
            // Buffered output is flushed before the error goes to stderr, and the exit status
            // becomes 2.
            out.flush();
            std::fprintf(stderr, "mkrtool: %s\n", e.message.c_str());
            status = 2;
            continue;
        }
        if (!ok) {
            out.write(path + ": failed: no marker taken from the file\n");
            // The status is raised with max, so a 2 from an earlier file is never lowered to 1.
            status = std::max(status, 1);
            continue;
        }
        const std::int64_t written = file.countMarkers();
        const std::int64_t accepted = file.store().markerCount();
        // Markers in the file that the store did not accept. For example, 120 read and 118
        // accepted gives 2 dropped and status 1; the clamp keeps the count at zero or above.
        const std::int64_t dropped = std::max<std::int64_t>(written - accepted, 0);
        const std::int64_t shown = file.session().view.lastViewIndex + 1;
        out.write(path + ": " + std::to_string(written) + " markers read, " +
                  std::to_string(dropped) + " dropped, " + std::to_string(shown) + " shown\n");
        // Any diagnostic at all, even with nothing dropped, makes the status at least 1.
        if (dropped > 0 || file.diagnosticCount() > 0) status = std::max(status, 1);
    }
    out.commit();
    return status;
}

// list FILE
int runList(const Options& o) {
    // Text is the default for list; requireFormat runs before anything is loaded.
    const std::string format = o.format.empty() ? "text" : o.format;
    requireFormat(format, {"text", "json", "csv"});
    auto file = loadForOutput(o.files[0], o.filter);
    auto review = loadReview(o.ledger, *file);
    const mkr::Session& s = file->session();
    std::vector<mkr::Marker*> markers = shownMarkers(s);
    Output out(o.output);
    Progress progress("writing", file->size());
    std::string& b = out.buffer();
    if (format == "json") b += "[";
    if (format == "csv")
        b += std::string(kListCsvHeader) + (review ? kReviewCsvHeader : "") + "\r\n";
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const mkr::Marker& m = *markers[i];
        if (format == "text") {
            appendTextRow(b, m, o.encoding, review.get());
        } else if (format == "json") {
            // The first row is preceded by a plain newline and later rows by ",\n", so the array
            // has no trailing comma; an empty list comes out as "[\n]".
            b += i ? ",\n" : "\n";
            Json row = listRow(s, m, o.encoding);
            addReview(row, review.get(), m);
            appendJson(b, row);
        } else {
            appendCsvRow(b, s, m, o.encoding);
            insertReviewCells(b, review.get(), m);
        }
        out.written();
        progress.update(i, markers.size());
    }
    if (format == "json") b += "\n]\n";
    out.commit();
    return 0;
}

// stats FILE
int runStats(const Options& o) {
    const std::string format = o.format.empty() ? "text" : o.format;
    requireFormat(format, {"text", "json"});
    auto file = loadForOutput(o.files[0], o.filter);
    auto review = loadReview(o.ledger, *file);
    const mkr::Session& s = file->session();
    std::vector<mkr::Marker*> markers = shownMarkers(s);
    std::int64_t waived = 0, visited = 0;
    // Without a review, waived and visited stay zero, so unreviewed equals the number of shown
    // markers.
    if (review)
        for (const mkr::Marker* m : markers) {
            mkr::ReviewMark mark = review->mark(m);
            waived += mark == mkr::ReviewMark::Waived;
            visited += mark == mkr::ReviewMark::Visited;
        }
    const std::int64_t unreviewed = static_cast<std::int64_t>(markers.size()) - waived - visited;

    std::unordered_map<int, std::int64_t> bySeverity;
    std::unordered_map<const mkr::RuleEntry*, std::int64_t> byRule;
    std::int64_t withoutRule = 0, withoutLocations = 0;
    // There is one bucket per kind code up to kMaxKinds, plus a final bucket.
    std::vector<std::int64_t> byKind(mkr::ObjectKindSets::kMaxKinds + 1, 0);
    for (const mkr::Marker* m : markers) {
        ++bySeverity[m->severity];
        if (m->ruleEntry)
            ++byRule[m->ruleEntry];
        else
            ++withoutRule;
        if (m->locationCount <= 0) ++withoutLocations;
        for (std::int32_t i = 0; i < m->locationCount; ++i) {
            // A code at or beyond the last bucket is counted in it; a negative code casts to a
            // huge size and lands there too.
            auto code = static_cast<std::size_t>(m->locations[i].kindCode);
            ++byKind[std::min(code, byKind.size() - 1)];
        }
    }
    struct Count {
        std::string name; // UTF-8
        std::int64_t n;
        // Set only for markers without a rule, so JSON can write null for them and "" for a rule
        // whose name is empty.
        bool none = false;
    };
    std::vector<Count> severities, rules, kinds;
    for (int code :
         {mkr::kSeverityError, mkr::kSeverityWarning, mkr::kSeverityOverSight, mkr::kSeverityInfo})
        severities.push_back({severityName(code), bySeverity[code]});
    // Rules appear in the file's rule-list order, and only those with at least one shown marker.
    for (const mkr::RuleEntry* e = s.rules.head; e; e = e->next)
        if (auto it = byRule.find(e); it != byRule.end())
            rules.push_back({toUtf8(e->ruleName, o.encoding), it->second});
    if (withoutRule) rules.push_back({"", withoutRule, true});
    // Only kind codes inside the set and with a nonzero count are listed, so the final overflow
    // bucket appears only when the set is at least that long.
    if (const mkr::ObjectKindSet* set =
            const_cast<mkr::Session&>(s).kindSets.find(s.store.kindSetIndex))
        for (std::size_t k = 0; k < set->size() && k < byKind.size(); ++k)
            if (byKind[k])
                kinds.push_back({(*set)[k].name.empty() ? "misc" : (*set)[k].name, byKind[k]});

    Output out(o.output);
    std::string& b = out.buffer();
    const char* tool = toolName(s.store);
    const char* cls = className(s.store);
    if (format == "json") {
        Json doc;
        doc["file"] = toUtf8(file->path(), o.encoding);
        doc["tool"] = tool ? Json(tool) : Json(nullptr);
        doc["class"] = cls ? Json(cls) : Json(nullptr);
        doc["markers"] = s.store.markerCount();
        doc["shown"] = markers.size();
        // Builds an array of {key: name, what: count} objects; key and what differ because kinds
        // count locations, not markers.
        auto list = [](const std::vector<Count>& counts, const char* key, const char* what) {
            Json a = Json::array();
            for (const Count& c : counts) {
                Json e;
                e[key] = c.none ? Json(nullptr) : Json(c.name);
                e[what] = c.n;
                a.push_back(std::move(e));
            }
            return a;
        };
        doc["severities"] = list(severities, "severity", "markers");
        doc["rules"] = list(rules, "rule", "markers");
        doc["kinds"] = list(kinds, "kind", "locations");
        doc["markersWithoutLocations"] = withoutLocations;
        if (review)
            doc["review"] =
                Json{{"waived", waived}, {"visited", visited}, {"unreviewed", unreviewed}};
        // Stats writes one indented JSON document, unlike the row-per-line output of list and
        // diff.
        b += doc.dump(2);
        b += '\n';
    } else {
        b += file->path() + ": " + std::to_string(markers.size()) + " markers shown of " +
             std::to_string(s.store.markerCount()) + " read";
        // The tool and class are printed only when both indexes are in range.
        if (tool && cls) b += std::string(" (") + tool + ", " + cls + ")";
        b += '\n';
        auto table = [&b](const char* title, const char* unit, const std::vector<Count>& counts) {
            // The name column is as wide as the widest of the title and the names, and two spaces
            // separate it from the count.
            std::size_t width = std::string_view(title).size();
            std::vector<std::string> names;
            for (const Count& c : counts) {
                std::string n;
                if (c.none)
                    n = "(none)"; // no rule name
                else if (c.name.empty())
                    n = "()"; // the empty rule name
                else
                    appendForTerminal(n, c.name);
                width = std::max(width, n.size());
                names.push_back(std::move(n));
            }
            b += '\n';
            b += title;
            b += std::string(width - std::string_view(title).size() + 2, ' ');
            b += unit;
            b += '\n';
            for (std::size_t i = 0; i < counts.size(); ++i) {
                std::string n = std::to_string(counts[i].n);
                b += names[i];
                b += std::string(width - names[i].size() + 2, ' ');
                // Counts are right-aligned to the width of the unit word. For example, under
                // "markers" (7 wide), "12" gets 5 spaces before it; a count longer than the unit
                // gets no padding.
                b += std::string(std::string_view(unit).size() > n.size()
                                     ? std::string_view(unit).size() - n.size()
                                     : 0,
                                 ' ');
                b += n;
                b += '\n';
            }
        };
        table("severity", "markers", severities);
        table("rule", "markers", rules);
        table("kind", "locations", kinds);
        b += "\nmarkers without locations: " + std::to_string(withoutLocations) + "\n";
        if (review)
            b += "review: " + std::to_string(waived) + " waived, " + std::to_string(visited) +
                 " visited, " + std::to_string(unreviewed) + " unreviewed\n";
    }
    out.commit();
    return 0;
}

// diff OLD NEW
int runDiff(const Options& o) {
    const std::string format = o.format.empty() ? "text" : o.format;
    requireFormat(format, {"text", "json", "csv"});
    auto before = loadForOutput(o.files[0], o.filter);
    auto after = loadForOutput(o.files[1], o.filter);
    // The same ledger path is attached to both files, so each marker's review state comes from its
    // own file's store.
    auto oldReview = loadReview(o.ledger, *before);
    auto newReview = loadReview(o.ledger, *after);
    const mkr::MarkerStore& bs = before->store();
    const mkr::MarkerStore& as = after->store();
    // The warning is given only when both files have markers; the diff still runs.
    if (bs.markerCount() > 0 && as.markerCount() > 0 &&
        (bs.toolIndex != as.toolIndex || bs.classIndex != as.classIndex))
        std::fprintf(stderr,
                     "mkrtool: %s and %s name different tools or classes: no marker can match\n",
                     o.files[0].c_str(), o.files[1].c_str());
    std::vector<mkr::Marker*> oldMarkers = shownMarkers(before->session());
    std::vector<mkr::Marker*> newMarkers = shownMarkers(after->session());
    std::vector<mkr::MarkerFingerprint> oldPrints = mkr::fingerprintMarkers(bs, oldMarkers);
    std::vector<mkr::MarkerFingerprint> newPrints = mkr::fingerprintMarkers(as, newMarkers);
    // One entry per new marker: the index of the matched old marker, or a negative value for a new
    // one.
    std::vector<std::int64_t> match = mkr::matchFingerprints(oldPrints, newPrints);
    std::vector<bool> oldKept(oldMarkers.size(), false);
    std::int64_t added = 0, unchanged = 0, fixed = 0;
    bool fail = false;
    for (std::size_t i = 0; i < match.size(); ++i) {
        if (match[i] >= 0) {
            oldKept[static_cast<std::size_t>(match[i])] = true;
            ++unchanged;
        } else {
            ++added;
            // A new marker fails the run only if --fail-on is set, its severity code is at least
            // that value, and the new file's review does not waive it.
            if (o.failOn && newMarkers[i]->severity >= o.failOn &&
                !waivedEntry(newReview.get(), *newMarkers[i]))
                fail = true;
        }
    }
    // Old markers that were never matched count as fixed. For example, 10 old markers with 7
    // matched gives 3 fixed.
    fixed = static_cast<std::int64_t>(oldMarkers.size()) - unchanged;

    Output out(o.output);
    std::string& b = out.buffer();
    std::size_t rows = 0;
    auto emit = [&](const char* state, const mkr::Session& s, const mkr::Marker& m,
                    const mkr::MarkerFingerprint& fp) {
        // Fixed markers exist only in the old file, so their review state comes from the old
        // file's ledger.
        const mkr::Review* review = state[0] == 'f' ? oldReview.get() : newReview.get();
        if (format == "text") {
            // Text output shows only changes: "+ " for new markers and "- " for fixed ones;
            // unchanged markers are left out.
            if (state[0] == 'u') return;
            b += state[0] == 'n' ? "+ " : "- ";
            appendTextRow(b, m, o.encoding, review);
        } else if (format == "json") {
            Json row = listRow(s, m, o.encoding, state);
            row["fingerprint"] = fp.text();
            addReview(row, review, m);
            b += rows++ ? ",\n" : "\n";
            appendJson(b, row);
        } else {
            b += state;
            b += ',';
            appendCsvRow(b, s, m, o.encoding);
            // The fingerprint goes just before "\r\n", and the review cells are then inserted
            // after it, so the columns follow the header built below.
            b.insert(b.size() - 2, "," + fp.text());
            insertReviewCells(b, review, m);
        }
        out.written();
    };
    if (format == "json") {
        Json head;
        head["old"] = toUtf8(o.files[0], o.encoding);
        head["new"] = toUtf8(o.files[1], o.encoding);
        head["counts"] = Json{{"new", added}, {"unchanged", unchanged}, {"fixed", fixed}};
        std::string h = head.dump();
        // For example, {"old":"a","new":"b","counts":{...}} loses its final "}" and continues as
        // ,"markers":[ ... then "\n]}\n" closes both.
        h.pop_back(); // the closing brace: the markers follow
        b += h + ",\"markers\":[";
    }
    if (format == "csv")
        b += std::string("state,") + kListCsvHeader + ",fingerprint" +
             (newReview ? kReviewCsvHeader : "") + "\r\n";
    // New and unchanged markers in the new file's order, then the fixed ones
    // in the old file's.
    for (std::size_t i = 0; i < newMarkers.size(); ++i)
        emit(match[i] >= 0 ? "unchanged" : "new", after->session(), *newMarkers[i], newPrints[i]);
    for (std::size_t i = 0; i < oldMarkers.size(); ++i)
        if (!oldKept[i]) emit("fixed", before->session(), *oldMarkers[i], oldPrints[i]);
    // Text output ends with the three counts; JSON carries them in its head, and CSV does not have
    // them.
    if (format == "json") b += "\n]}\n";
    if (format == "text")
        b += std::to_string(added) + " new, " + std::to_string(unchanged) + " unchanged, " +
             std::to_string(fixed) + " fixed\n";
    out.commit();
    // Exit status 1 means at least one unwaived new marker reached the --fail-on severity.
    return fail ? 1 : 0;
}

// export --format json|csv|sarif FILE
int runExport(const Options& o) {
    // SARIF is the default here, and --baseline is rejected for any other format before anything
    // is loaded.
    const std::string format = o.format.empty() ? "sarif" : o.format;
    requireFormat(format, {"sarif", "json", "csv"});
    if (!o.baseline.empty() && format != "sarif")
        throw ToolError{"--baseline is for --format sarif"};
    auto file = loadForOutput(o.files[0], o.filter);
    auto review = loadReview(o.ledger, *file);
    std::unique_ptr<MarkerFile> baseline;
    // The baseline goes through the same filter as the main file, so both are compared on the same
    // view.
    if (!o.baseline.empty()) baseline = loadForOutput(o.baseline, o.filter);
    Output out(o.output);
    // The SARIF path hands everything to writeSarif and returns before the fingerprinting and
    // JSON/CSV code below.
    if (format == "sarif") {
        writeSarif(out, *file, baseline.get(), o.encoding, review.get());
        out.commit();
        return 0;
    }
    const mkr::Session& s = file->session();
    const Encoding enc = o.encoding;
    std::vector<mkr::Marker*> markers = shownMarkers(s);
    std::vector<mkr::MarkerFingerprint> prints = mkr::fingerprintMarkers(s.store, markers);
    Progress progress("writing", file->size());
    std::string& b = out.buffer();
    if (format == "json") {
        Json head;
        head["file"] = toUtf8(file->path(), enc);
        const char* tool = toolName(s.store);
        const char* cls = className(s.store);
        head["tool"] = tool ? Json(tool) : Json(nullptr);
        head["class"] = cls ? Json(cls) : Json(nullptr);
        std::string h = head.dump();
        h.pop_back();
        b += h + ",\"markers\":[";
        // Written as it goes, like the SARIF: one object per marker and line.
        JsonStream json(b);
        for (std::size_t i = 0; i < markers.size(); ++i) {
            const mkr::Marker& m = *markers[i];
            // Each marker starts on its own line, and its object holds every location, unlike
            // list's first-location summary.
            json.raw(i ? ",\n{\"severity\":" : "\n{\"severity\":");
            json.utf8(severityName(m.severity));
            json.raw(",\"severityCode\":");
            json.number(m.severity);
            json.raw(",\"errorNumber\":");
            json.number(m.errorNumber);
            json.raw(",\"rule\":");
            json.text(ruleOf(m), enc);
            json.raw(",\"shortMessage\":");
            json.text(m.shortMessage, enc);
            json.raw(",\"longMessage\":");
            json.text(m.longMessage, enc);
            json.raw(",\"fingerprint\":");
            json.utf8(prints[i].text());
            if (review) {
                json.raw(",\"review\":");
                json.utf8(reviewState(*review, m));
                if (const mkr::LedgerEntry* e = waivedEntry(review.get(), m)) {
                    json.raw(",\"reason\":");
                    json.utf8(e->reason);
                    json.raw(",\"comment\":");
                    json.utf8(e->comment);
                    json.raw(",\"reviewed\":");
                    json.utf8(e->when);
                }
            }
            json.raw(",\"locations\":[");
            for (std::int32_t k = 0; k < m.locationCount; ++k) {
                const mkr::MarkerLocation& loc = m.locations[k];
                json.raw(k ? ",{\"kind\":" : "{\"kind\":");
                json.text(loc.kindText, enc);
                if (loc.isDesignObject) {
                    json.raw(",\"canonicalName\":");
                    json.text(loc.canonicalName, enc);
                    json.raw(",\"parentCanonicalName\":");
                    json.text(loc.parentCanonicalName, enc);
                    json.raw(",\"drawingName\":");
                    json.text(loc.drawingName, enc);
                } else {
                    json.raw(",\"fileName\":");
                    json.text(fileNameOf(loc), enc);
                    json.raw(",\"lineNumber\":");
                    json.number(lineOf(loc));
                    // A character position of -1 means none, so the key is left out rather than
                    // written as -1.
                    if (loc.sourceLine && loc.sourceLine->startPosition != -1) {
                        json.raw(",\"startingCharacterPosition\":");
                        json.number(loc.sourceLine->startPosition);
                    }
                    if (loc.sourceLine && loc.sourceLine->endPosition != -1) {
                        json.raw(",\"endingCharacterPosition\":");
                        json.number(loc.sourceLine->endPosition);
                    }
                }
                json.raw("}");
            }
            json.raw("]}");
            out.written();
            progress.update(i, markers.size());
        }
        b += "\n]}\n";
    } else {
        b += "marker,severity,error_num,rule,fingerprint,short_msg,long_msg,location,kind,"
             "canonical_name,parent_canonical_name,drawing_name,file_name,line_number,"
             "starting_character_position,ending_character_position";
        if (review) b += kReviewCsvHeader;
        b += "\r\n";
        for (std::size_t i = 0; i < markers.size(); ++i) {
            const mkr::Marker& m = *markers[i];
            // Marker numbers start at 1 and are repeated on every location row of the same marker.
            std::string head = std::to_string(i + 1) + ',' + severityName(m.severity) + ',' +
                               std::to_string(m.errorNumber) + ',';
            if (const char* rule = ruleOf(m)) appendCsvText(head, toUtf8(rule, enc));
            head += ',' + prints[i].text() + ',';
            appendCsvText(head, toUtf8(m.shortMessage ? m.shortMessage : "", enc));
            head += ',';
            if (m.longMessage) appendCsvText(head, toUtf8(m.longMessage, enc));
            head += ',';
            // A marker with no locations still gets one row: eight commas leave all nine location
            // cells empty.
            if (m.locationCount <= 0) {
                b += head + ",,,,,,,,\r\n";
                insertReviewCells(b, review.get(), m);
            }
            for (std::int32_t k = 0; k < m.locationCount; ++k) {
                const mkr::MarkerLocation& loc = m.locations[k];
                b += head;
                // Location numbers also start at 1; kind comes from the location's own kind text,
                // not from the kind set.
                b += std::to_string(k + 1) + ',';
                appendCsvText(b, toUtf8(loc.kindText ? loc.kindText : "", enc));
                b += ',';
                if (loc.isDesignObject) {
                    appendCsvText(b, toUtf8(loc.canonicalName ? loc.canonicalName : "", enc));
                    b += ',';
                    appendCsvText(
                        b, toUtf8(loc.parentCanonicalName ? loc.parentCanonicalName : "", enc));
                    b += ',';
                    appendCsvText(b, toUtf8(loc.drawingName ? loc.drawingName : "", enc));
                    // A design object leaves the four cells for file, line and positions empty;
                    // the source branch instead leaves canonical, parent and drawing names empty.
                    b += ",,,,\r\n";
                } else {
                    b += ",,,";
                    appendCsvText(b, toUtf8(fileNameOf(loc), enc));
                    b += ',' + std::to_string(lineOf(loc)) + ',';
                    if (loc.sourceLine && loc.sourceLine->startPosition != -1)
                        b += std::to_string(loc.sourceLine->startPosition);
                    b += ',';
                    if (loc.sourceLine && loc.sourceLine->endPosition != -1)
                        b += std::to_string(loc.sourceLine->endPosition);
                    b += "\r\n";
                }
                // Each location row gets the marker's review cells, inserted before that row's
                // "\r\n".
                insertReviewCells(b, review.get(), m);
            }
            out.written();
            progress.update(i, markers.size());
        }
    }
    out.commit();
    return 0;
}

} // namespace mkrtool
