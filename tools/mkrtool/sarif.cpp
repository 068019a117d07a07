// export --format sarif: one SARIF 2.1.0 run, written as it goes (one result
// per line), so that memory stays with the records already loaded.
//
//   tool.driver          the marker file's tool, with its rules (one per rule
//                        name; "(none)" for markers whose long message names no
//                        rule and "()" for an empty rule name: neither can be a
//                        rule name, which never holds ")")
//   conversion           mkrtool, and the marker file as the tool's log
//   results              one per marker: ruleId/ruleIndex, level (Info and
//                        OverSight: note, Warning: warning, Error: error),
//                        message.text (the short message), every location,
//                        partialFingerprints["markerFingerprint/v1"] (see
//                        session/fingerprint.h), baselineState with a baseline,
//                        and properties: longMessage (whole), severity (the
//                        code), errorNumber
//   locations            a source line: physicalLocation with the file name as
//                        a URI and region.startLine (a line number below 1 has
//                        no region: properties.lineNumber keeps it), character
//                        positions and the kind in properties; a design object:
//                        logicalLocations[0] with the index of its entry in
//                        run.logicalLocations, its canonical name as
//                        fullyQualifiedName and its kind as read; the drawing
//                        name in properties
//   logicalLocations     one entry per canonical name, kind and parent name;
//                        parentIndex names the entry of the parent canonical
//                        name (one with no kind of its own when no location
//                        names it). A parent link that would close a cycle is
//                        left out and kept as properties.parentCanonicalName.
#include "io/tables.h"
#include "session/fingerprint.h"
#include "tools/mkrtool/tool.h"

#include <nlohmann/json.hpp>

#include <map>
#include <unordered_map>

#ifndef MKRTOOL_VERSION
#define MKRTOOL_VERSION "0.0.0"
#endif

namespace mkrtool {

using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kNoRule = "(none)";
constexpr const char* kEmptyRule = "()";
constexpr const char* kFingerprintKey = "markerFingerprint/v1";

std::string ruleIdOf(const mkr::Marker& m, Encoding enc) {
    if (!m.ruleEntry) return kNoRule;
    if (!*m.ruleEntry->ruleName) return kEmptyRule;
    return toUtf8(m.ruleEntry->ruleName, enc);
}

const char* levelOf(int severity) {
    switch (severity) {
    case 40:
        return "error";
    case 30:
        return "warning";
    default:
        return "note";
    }
}

// run.logicalLocations, built while the results are written and written
// after them. Texts are the stores' bytes, which live until the end.
class LogicalLocations {
  public:
    // The entry of a design-object location.
    std::int32_t add(std::string_view name, std::string_view kind, std::string_view parent) {
        Key key{name, kind, parent};
        if (auto it = byKey_.find(key); it != byKey_.end()) return it->second;
        std::int32_t index;
        auto first = firstByName_.find(name);
        if (first != firstByName_.end() && entries_[first->second].bare) {
            // An entry made for a parent name takes the first location of that name.
            index = first->second;
            Entry& e = entries_[static_cast<std::size_t>(index)];
            e.kind = kind;
            e.parent = parent;
            e.bare = false;
        } else {
            index = static_cast<std::int32_t>(entries_.size());
            entries_.push_back(Entry{name, kind, parent, false});
            if (first == firstByName_.end()) firstByName_.emplace(name, index);
        }
        byKey_.emplace(key, index);
        if (!parent.empty() && !firstByName_.count(parent)) {
            firstByName_.emplace(parent, static_cast<std::int32_t>(entries_.size()));
            entries_.push_back(Entry{parent, {}, {}, true});
        }
        return index;
    }

    // Resolves every parent, breaks cycles, and writes the array's elements.
    void write(Output& out, Encoding enc) {
        const std::size_t n = entries_.size();
        std::vector<std::int32_t> parentIndex(n, -1);
        for (std::size_t i = 0; i < n; ++i)
            if (!entries_[i].bare && !entries_[i].parent.empty())
                parentIndex[i] = firstByName_.at(entries_[i].parent);
        // Each entry has at most one parent: walk each chain once, and cut
        // the link that returns to an entry of the chain being walked.
        std::vector<std::uint8_t> state(n, 0); // 0 new, 1 on the current chain, 2 done
        std::vector<bool> cut(n, false);
        std::vector<std::size_t> chain;
        for (std::size_t i = 0; i < n; ++i) {
            chain.clear();
            std::size_t j = i;
            while (state[j] == 0) {
                state[j] = 1;
                chain.push_back(j);
                if (parentIndex[j] < 0) break;
                std::size_t next = static_cast<std::size_t>(parentIndex[j]);
                if (state[next] == 1) {
                    parentIndex[j] = -1;
                    cut[j] = true;
                    break;
                }
                j = next;
            }
            for (std::size_t c : chain)
                state[c] = 2;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const Entry& e = entries_[i];
            Json j;
            j["fullyQualifiedName"] = toUtf8(e.name, enc);
            if (!e.kind.empty()) j["kind"] = toUtf8(e.kind, enc);
            if (parentIndex[i] >= 0) j["parentIndex"] = parentIndex[i];
            if (cut[i]) j["properties"] = Json{{"parentCanonicalName", toUtf8(e.parent, enc)}};
            std::string& b = out.buffer();
            b += i ? ",\n" : "\n";
            b += j.dump();
            out.written();
        }
    }

  private:
    struct Entry {
        std::string_view name, kind, parent;
        bool bare; // made for a parent name; no location of its own yet
    };
    struct Key {
        std::string_view name, kind, parent;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            std::hash<std::string_view> h;
            return h(k.name) ^ (h(k.kind) * 31) ^ (h(k.parent) * 1000003);
        }
    };
    std::vector<Entry> entries_;
    std::unordered_map<Key, std::int32_t, KeyHash> byKey_;
    std::unordered_map<std::string_view, std::int32_t> firstByName_;
};

std::string_view view(const char* s) {
    return s ? std::string_view(s) : std::string_view();
}

Json locationOf(const mkr::MarkerLocation& loc, LogicalLocations& logical, Encoding enc) {
    Json l;
    if (loc.isDesignObject) {
        std::int32_t index =
            logical.add(view(loc.canonicalName), view(loc.kindText), view(loc.parentCanonicalName));
        Json ll;
        ll["index"] = index;
        ll["fullyQualifiedName"] = toUtf8(view(loc.canonicalName), enc);
        if (loc.kindText && *loc.kindText) ll["kind"] = toUtf8(loc.kindText, enc);
        l["logicalLocations"] = Json::array({std::move(ll)});
        l["properties"] = Json{{"drawingName", toUtf8(view(loc.drawingName), enc)}};
        return l;
    }
    const int line = loc.sourceLine ? loc.sourceLine->lineNumber : -1;
    Json physical;
    physical["artifactLocation"] =
        Json{{"uri", fileUri(toUtf8(loc.sourceFile ? view(loc.sourceFile->name) : "", enc))}};
    if (line >= 1) physical["region"] = Json{{"startLine", line}};
    l["physicalLocation"] = std::move(physical);
    Json props;
    props["objectKind"] = toUtf8(view(loc.kindText), enc);
    if (line < 1) props["lineNumber"] = line;
    if (loc.sourceLine && loc.sourceLine->startPosition != -1)
        props["startingCharacterPosition"] = loc.sourceLine->startPosition;
    if (loc.sourceLine && loc.sourceLine->endPosition != -1)
        props["endingCharacterPosition"] = loc.sourceLine->endPosition;
    l["properties"] = std::move(props);
    return l;
}

} // namespace

void writeSarif(Output& out, MarkerFile& file, MarkerFile* baseline, Encoding enc) {
    const mkr::MarkerStore& store = file.store();
    std::vector<mkr::Marker*> markers = shownMarkers(file.session());
    std::vector<mkr::MarkerFingerprint> prints = mkr::fingerprintMarkers(store, markers);

    // With a baseline: which markers are new, and which of the baseline's are gone.
    std::vector<mkr::Marker*> oldMarkers;
    std::vector<mkr::MarkerFingerprint> oldPrints;
    std::vector<std::int64_t> match;
    std::vector<bool> oldKept;
    if (baseline) {
        oldMarkers = shownMarkers(baseline->session());
        oldPrints = mkr::fingerprintMarkers(baseline->store(), oldMarkers);
        match = mkr::matchFingerprints(oldPrints, prints);
        oldKept.assign(oldMarkers.size(), false);
        for (std::int64_t m : match)
            if (m >= 0) oldKept[static_cast<std::size_t>(m)] = true;
    }

    // The rules of every result written, in byte order of their ids.
    std::map<std::string, std::int32_t> ruleIndex;
    for (const mkr::Marker* m : markers)
        ruleIndex.emplace(ruleIdOf(*m, enc), 0);
    for (std::size_t i = 0; i < oldMarkers.size(); ++i)
        if (!oldKept[i]) ruleIndex.emplace(ruleIdOf(*oldMarkers[i], enc), 0);
    Json rules = Json::array();
    for (auto& [id, index] : ruleIndex) {
        index = static_cast<std::int32_t>(rules.size());
        rules.push_back(Json{{"id", id}});
    }

    Json head;
    head["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
    head["version"] = "2.1.0";
    Json run;
    Json driver;
    const bool known = store.toolIndex >= 0 && store.toolIndex < mkr::kToolCount;
    driver["name"] = known ? mkr::kToolTable[store.toolIndex] : "unknown tool";
    driver["rules"] = std::move(rules);
    run["tool"] = Json{{"driver", std::move(driver)}};
    Json converter;
    converter["name"] = "mkrtool";
    converter["version"] = MKRTOOL_VERSION;
    run["conversion"] = Json{
        {"tool", Json{{"driver", std::move(converter)}}},
        {"analysisToolLogFiles", Json::array({Json{{"uri", fileUri(toUtf8(file.path(), enc))}}})}};
    Json props;
    if (store.classIndex >= 0 && store.classIndex < mkr::kClassCount)
        props["class"] = mkr::kClassTable[store.classIndex];
    if (!props.empty()) run["properties"] = std::move(props);
    std::string runText = run.dump();
    runText.pop_back(); // results and logical locations follow
    std::string headText = head.dump();
    headText.pop_back();

    std::string& b = out.buffer();
    b += headText + ",\"runs\":[" + runText + ",\"results\":[";

    LogicalLocations logical;
    std::size_t written = 0;
    const std::size_t total = markers.size() + oldMarkers.size();
    Progress progress("writing", file.size());
    auto result = [&](const mkr::Marker& m, const mkr::MarkerFingerprint& fp, const char* state) {
        Json r;
        std::string id = ruleIdOf(m, enc);
        r["ruleId"] = id;
        r["ruleIndex"] = ruleIndex.at(id);
        r["level"] = levelOf(m.severity);
        r["message"] = Json{{"text", toUtf8(view(m.shortMessage), enc)}};
        if (m.locationCount > 0) {
            Json locs = Json::array();
            for (std::int32_t k = 0; k < m.locationCount; ++k)
                locs.push_back(locationOf(m.locations[k], logical, enc));
            r["locations"] = std::move(locs);
        }
        r["partialFingerprints"] = Json{{kFingerprintKey, fp.text()}};
        if (state) r["baselineState"] = state;
        Json p;
        if (m.longMessage) p["longMessage"] = toUtf8(m.longMessage, enc);
        p["severity"] = m.severity;
        p["errorNumber"] = m.errorNumber;
        r["properties"] = std::move(p);
        b += written ? ",\n" : "\n";
        b += r.dump();
        ++written;
        out.written();
        progress.update(written, total);
    };
    for (std::size_t i = 0; i < markers.size(); ++i)
        result(*markers[i], prints[i], baseline ? (match[i] >= 0 ? "unchanged" : "new") : nullptr);
    for (std::size_t i = 0; i < oldMarkers.size(); ++i)
        if (!oldKept[i]) result(*oldMarkers[i], oldPrints[i], "absent");
    b += "\n],\"logicalLocations\":[";
    logical.write(out, enc);
    out.write("\n]}]}\n");
}

} // namespace mkrtool
