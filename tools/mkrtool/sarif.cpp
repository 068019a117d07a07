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
#include "tools/mkrtool/json_stream.h"
#include "tools/mkrtool/tool.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory_resource>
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

std::string ruleIdOf(const mkr::RuleEntry* rule, Encoding enc) {
    if (!rule) return kNoRule;
    if (!*rule->ruleName) return kEmptyRule;
    return toUtf8(rule->ruleName, enc);
}

std::string_view view(const char* s) {
    return s ? std::string_view(s) : std::string_view();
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
// after them. Texts are the stores' bytes, which live until the end; kind and
// parent names are the pooled texts of their file (equal texts of one file
// share one copy), so they are told apart by address.
class LogicalLocations {
  public:
    // The entry of a design-object location. Most names have one entry, found
    // by name alone; the others are found by name, kind and parent.
    std::int32_t add(std::string_view name, const char* kind, const char* parent) {
        const std::size_t hash = std::hash<std::string_view>()(name);
        std::int32_t& first = names_.find(hash, name, entries_);
        std::int32_t index = first;
        if (index < 0) {
            index = first = size();
            entries_.push_back(Entry{name, kind, parent, hash, false});
            names_.added(entries_);
        } else {
            Entry& e = entries_[static_cast<std::size_t>(index)];
            if (e.bare) {
                // An entry made for a parent name takes the first location of that name.
                e.kind = kind;
                e.parent = parent;
                e.bare = false;
            } else if (e.kind == kind && e.parent == parent) {
                return index;
            } else {
                auto [it, inserted] = byKey_.try_emplace(Key{name, kind, parent}, size());
                if (!inserted) return it->second;
                index = it->second;
                entries_.push_back(Entry{name, kind, parent, hash, false});
            }
        }
        if (parent && *parent && !parents_.count(parent)) {
            const std::string_view p(parent);
            const std::size_t h = std::hash<std::string_view>()(p);
            std::int32_t& entry = names_.find(h, p, entries_);
            if (entry < 0) {
                entry = size();
                entries_.push_back(Entry{p, nullptr, nullptr, h, true});
                names_.added(entries_);
            }
            parents_.emplace(parent, entry);
        }
        return index;
    }

    // Resolves every parent, breaks cycles, and writes the array's elements.
    void write(Output& out, JsonStream& json, Encoding enc) {
        const std::size_t n = entries_.size();
        std::vector<std::int32_t> parentIndex(n, -1);
        for (std::size_t i = 0; i < n; ++i)
            if (entries_[i].parent && *entries_[i].parent)
                parentIndex[i] = parents_.at(entries_[i].parent);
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
            json.raw(i ? ",\n{" : "\n{");
            json.key("fullyQualifiedName");
            json.text(e.name, enc);
            if (e.kind && *e.kind) {
                json.raw(",");
                json.key("kind");
                json.text(e.kind, enc);
            }
            if (parentIndex[i] >= 0) {
                json.raw(",");
                json.key("parentIndex");
                json.number(parentIndex[i]);
            }
            if (cut[i]) {
                json.raw(",");
                json.key("properties");
                json.raw("{");
                json.key("parentCanonicalName");
                json.text(e.parent, enc);
                json.raw("}");
            }
            json.raw("}");
            out.written();
        }
    }

  private:
    struct Entry {
        std::string_view name;
        const char* kind;
        const char* parent;
        std::size_t hash; // of name
        bool bare;        // made for a parent name; no location of its own yet
    };

    // The first entry of each name, in an open-addressed table of entry
    // indexes (the names' hashes are kept in the entries for growing it).
    class NameTable {
      public:
        NameTable() : slots_(1024, -1) {}
        // The slot of name: its first entry, or -1 where a new one goes.
        std::int32_t& find(std::size_t hash, std::string_view name,
                           const std::vector<Entry>& entries) {
            const std::size_t mask = slots_.size() - 1;
            std::size_t i = hash & mask;
            while (slots_[i] >= 0 && entries[static_cast<std::size_t>(slots_[i])].name != name)
                i = (i + 1) & mask;
            return slots_[i];
        }
        // After a slot found by find() was filled: grows the table when it is
        // half full.
        void added(const std::vector<Entry>& entries) {
            if (2 * ++count_ <= slots_.size()) return;
            std::vector<std::int32_t> old(slots_.size() * 2, -1);
            old.swap(slots_);
            const std::size_t mask = slots_.size() - 1;
            for (std::int32_t index : old) {
                if (index < 0) continue;
                std::size_t i = entries[static_cast<std::size_t>(index)].hash & mask;
                while (slots_[i] >= 0)
                    i = (i + 1) & mask;
                slots_[i] = index;
            }
        }

      private:
        std::vector<std::int32_t> slots_;
        std::size_t count_ = 0;
    };
    struct Key {
        std::string_view name;
        const char* kind;
        const char* parent;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            std::size_t h = std::hash<std::string_view>()(k.name);
            h ^= std::hash<const char*>()(k.kind) * 0x9e3779b97f4a7c15u;
            h ^= std::hash<const char*>()(k.parent) * 0xc2b2ae3d27d4eb4fu;
            return h;
        }
    };
    std::int32_t size() const { return static_cast<std::int32_t>(entries_.size()); }

    // The maps hold millions of nodes for a large file: they take their
    // memory from one arena, released at once.
    std::pmr::monotonic_buffer_resource arena_;
    std::vector<Entry> entries_;
    NameTable names_;
    std::pmr::unordered_map<Key, std::int32_t, KeyHash> byKey_{&arena_};  // the others
    std::pmr::unordered_map<const char*, std::int32_t> parents_{&arena_}; // parent text: entry
};

// The rule index of each marker: one rule per distinct id.
class RuleIndex {
  public:
    void add(const mkr::Marker& m, Encoding enc) {
        if (byEntry_.try_emplace(m.ruleEntry, Rule{}).second)
            ids_.emplace(ruleIdOf(m.ruleEntry, enc), 0);
    }
    // Numbers the ids in byte order; returns the rules array.
    Json finish(Encoding enc) {
        Json rules = Json::array();
        for (auto& [id, index] : ids_) {
            index = static_cast<std::int32_t>(rules.size());
            rules.push_back(Json{{"id", id}});
        }
        for (auto& [entry, rule] : byEntry_) {
            rule.id = ruleIdOf(entry, enc);
            rule.index = ids_.at(rule.id);
        }
        return rules;
    }
    struct Rule {
        std::string id;
        std::int32_t index = 0;
    };
    const Rule& operator[](const mkr::Marker& m) const { return byEntry_.at(m.ruleEntry); }

  private:
    std::unordered_map<const mkr::RuleEntry*, Rule> byEntry_;
    std::map<std::string, std::int32_t> ids_;
};

void writeLocation(JsonStream& json, const mkr::MarkerLocation& loc, LogicalLocations& logical,
                   Encoding enc) {
    if (loc.isDesignObject) {
        const std::int32_t index =
            logical.add(view(loc.canonicalName), loc.kindText, loc.parentCanonicalName);
        json.raw("{\"logicalLocations\":[{\"index\":");
        json.number(index);
        json.raw(",");
        json.key("fullyQualifiedName");
        json.text(view(loc.canonicalName), enc);
        if (loc.kindText && *loc.kindText) {
            json.raw(",");
            json.key("kind");
            json.text(loc.kindText, enc);
        }
        json.raw("}],\"properties\":{\"drawingName\":");
        json.text(view(loc.drawingName), enc);
        json.raw("}}");
        return;
    }
    const int line = loc.sourceLine ? loc.sourceLine->lineNumber : -1;
    json.raw("{\"physicalLocation\":{\"artifactLocation\":{\"uri\":");
    json.utf8(fileUri(toUtf8(loc.sourceFile ? view(loc.sourceFile->name) : "", enc)));
    json.raw("}");
    if (line >= 1) {
        json.raw(",\"region\":{\"startLine\":");
        json.number(line);
        json.raw("}");
    }
    json.raw("},\"properties\":{\"objectKind\":");
    json.text(view(loc.kindText), enc);
    if (line < 1) {
        json.raw(",\"lineNumber\":");
        json.number(line);
    }
    if (loc.sourceLine && loc.sourceLine->startPosition != -1) {
        json.raw(",\"startingCharacterPosition\":");
        json.number(loc.sourceLine->startPosition);
    }
    if (loc.sourceLine && loc.sourceLine->endPosition != -1) {
        json.raw(",\"endingCharacterPosition\":");
        json.number(loc.sourceLine->endPosition);
    }
    json.raw("}}");
}

} // namespace

void writeSarif(Output& out, MarkerFile& file, MarkerFile* baseline, Encoding enc,
                const mkr::Review* review) {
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
    RuleIndex rules;
    for (const mkr::Marker* m : markers)
        rules.add(*m, enc);
    for (std::size_t i = 0; i < oldMarkers.size(); ++i)
        if (!oldKept[i]) rules.add(*oldMarkers[i], enc);

    Json driver;
    const bool known = store.toolIndex >= 0 && store.toolIndex < mkr::kToolCount;
    driver["name"] = known ? mkr::kToolTable[store.toolIndex] : "unknown tool";
    driver["rules"] = rules.finish(enc);
    Json converter;
    converter["name"] = "mkrtool";
    converter["version"] = MKRTOOL_VERSION;
    Json conversion;
    conversion["tool"] = Json{{"driver", std::move(converter)}};
    conversion["analysisToolLogFiles"] =
        Json::array({Json{{"uri", fileUri(toUtf8(file.path(), enc))}}});

    JsonStream json(out.buffer());
    json.raw("{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",");
    json.raw("\"version\":\"2.1.0\",\"runs\":[{\"tool\":");
    json.value(Json{{"driver", std::move(driver)}});
    json.raw(",");
    json.key("conversion");
    json.value(conversion);
    if (store.classIndex >= 0 && store.classIndex < mkr::kClassCount) {
        json.raw(",");
        json.key("properties");
        json.value(Json{{"class", mkr::kClassTable[store.classIndex]}});
    }
    json.raw(",\"results\":[");

    LogicalLocations logical;
    std::size_t written = 0;
    const std::size_t total = markers.size() + oldMarkers.size();
    Progress progress("writing", file.size());
    auto result = [&](const mkr::Marker& m, const mkr::MarkerFingerprint& fp, const char* state,
                      const mkr::Review* reviewOfMarker) {
        json.raw(written ? ",\n{\"ruleId\":" : "\n{\"ruleId\":");
        const RuleIndex::Rule& rule = rules[m];
        json.utf8(rule.id);
        json.raw(",\"ruleIndex\":");
        json.number(rule.index);
        json.raw(",\"level\":\"");
        json.raw(levelOf(m.severity));
        json.raw("\",\"message\":{\"text\":");
        json.text(view(m.shortMessage), enc);
        json.raw("}");
        if (m.locationCount > 0) {
            json.raw(",\"locations\":[");
            for (std::int32_t k = 0; k < m.locationCount; ++k) {
                if (k) json.raw(",");
                writeLocation(json, m.locations[k], logical, enc);
            }
            json.raw("]");
        }
        json.raw(",\"partialFingerprints\":{\"");
        json.raw(kFingerprintKey);
        json.raw("\":\"");
        static const char kHex[] = "0123456789abcdef";
        char hex[32];
        for (std::size_t i = 0; i < fp.digest.size(); ++i) {
            hex[2 * i] = kHex[fp.digest[i] >> 4];
            hex[2 * i + 1] = kHex[fp.digest[i] & 15];
        }
        json.raw(std::string_view(hex, sizeof hex));
        json.raw(":");
        json.number(fp.occurrence);
        json.raw("\"}");
        if (state) {
            json.raw(",\"baselineState\":\"");
            json.raw(state);
            json.raw("\"");
        }
        // A waived marker: suppressed outside the log, by the user's review.
        if (const mkr::LedgerEntry* e = waivedEntry(reviewOfMarker, m)) {
            json.raw(",\"suppressions\":[{\"kind\":\"external\",\"status\":\"accepted\",");
            json.key("justification");
            json.utf8(e->reason);
            json.raw("}]");
        }
        json.raw(",\"properties\":{");
        if (m.longMessage) {
            json.key("longMessage");
            json.text(m.longMessage, enc);
            json.raw(",");
        }
        json.key("severity");
        json.number(m.severity);
        json.raw(",");
        json.key("errorNumber");
        json.number(m.errorNumber);
        json.raw("}}");
        ++written;
        out.written();
        progress.update(written, total);
    };
    for (std::size_t i = 0; i < markers.size(); ++i)
        result(*markers[i], prints[i], baseline ? (match[i] >= 0 ? "unchanged" : "new") : nullptr,
               review);
    for (std::size_t i = 0; i < oldMarkers.size(); ++i)
        if (!oldKept[i]) result(*oldMarkers[i], oldPrints[i], "absent", nullptr);
    json.raw("\n],\"logicalLocations\":[");
    logical.write(out, json, enc);
    json.raw("\n]}]}\n");
}

} // namespace mkrtool
