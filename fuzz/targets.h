// The bodies of the fuzz targets, shared by the libFuzzer programs (fuzz_*.cpp)
// and by the test that replays their seed corpora and every input that ever
// made them fail (tests/fuzz_regression_test.cpp).
//
//   runLoad       bytes loaded as a marker file through MkrSetMkrFile, then every
//                 navigation export and every MkrGetSymbolValue name;
//   runRegex      re_comp on a pattern and re_exec on texts, all match modes alike;
//   runRoundTrip  whatever loads is saved and must load back into equal records;
//   runWindow     a sequence of window commands and exports on the headless window;
//   runLedger     bytes read as a review ledger, alone and for a loaded file.
//
// Each checks the library's invariants after every step. A failed check prints
// what failed and aborts (so that libFuzzer keeps the input), unless a test has
// installed its own handler.
#pragma once

#include "api/library_state.h"
#include "filter/regex.h"
#include "io/writer.h"
#include "markers.h"
#include "platform/headless/headless.h"
#include "session/ledger.h"
#include "session/load.h"
#include "window/mkr_dialog.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace mkr::fuzz {

// --- Checks

using FailureHandler = void (*)(const char* condition, const char* file, int line);
inline FailureHandler onFailure = nullptr;

inline void fail(const char* condition, const char* file, int line) {
    if (onFailure) {
        onFailure(condition, file, line);
        return;
    }
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

#define MKR_FUZZ_CHECK(condition)                                                                  \
    ((condition) ? (void)0 : ::mkr::fuzz::fail(#condition, __FILE__, __LINE__))

// --- Scratch files

// A file of this process in the temporary directory (memory-backed where the
// system has one), removed when the program ends.
class ScratchFile {
  public:
    explicit ScratchFile(const char* name) {
        const char* dir = std::getenv("TMPDIR");
        std::string base =
            dir && *dir ? dir : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        path_ = base + "/mkr_fuzz_" + std::to_string(getpid()) + "_" + name;
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const char* write(std::string_view bytes) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path_.c_str();
    }
    const char* path() const { return path_.c_str(); }
    std::string read() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::string path_;
};

// --- The host: the library's state with a quiet headless platform and the
// four callbacks

// The headless backend without its line on standard error for each message
// box: the fuzzers show thousands of them a second.
class QuietPlatform final : public Platform {
  public:
    QuietPlatform() : headless_(createHeadlessPlatform()) {}
    HeadlessPlatform& headless() { return *headless_; }

    std::string_view name() const override { return headless_->name(); }
    std::unique_ptr<Window> createWindow(const CreateWindowArgs& args,
                                         WindowHandler& handler) override {
        return headless_->createWindow(args, handler);
    }
    int messageBox(std::string_view text) override {
        ++messageBoxes;
        MKR_FUZZ_CHECK(text.find('\0') == std::string_view::npos);
        return kIdOk;
    }
    std::optional<std::string> openFileName(const FileDialogArgs& args) override {
        return headless_->openFileName(args);
    }
    std::optional<std::string> saveFileName(const FileDialogArgs& args) override {
        return headless_->saveFileName(args);
    }
    bool showHelp(std::string_view helpFile, int contextId) override {
        return headless_->showHelp(helpFile, contextId);
    }

    long messageBoxes = 0;

  private:
    std::unique_ptr<HeadlessPlatform> headless_;
};

// What a callback does besides recording: the host calls back into the library.
enum class Reentry : std::uint8_t {
    None,
    ExitOnUpdate,      // MkrExitMarkers from the update callback
    NextOnUpdate,      // MkrNextMarker from the update callback
    LoadOnLocation,    // MkrSetMkrFile from the location callback
    DeleteOnLocation,  // the window's Delete from the location callback
    ExitOnLocation,    // MkrExitMarkers from the location callback
    NextLocOnLocation, // MkrNextLoc from the location callback
    LoadOnUpdate,      // MkrSetMkrFile from the update callback
    CloseOnLocation,   // the window's Close from the location callback
    UndoOnUpdate,      // the window's Undo from the update callback
    kCount,
};

class Host {
  public:
    static Host& get() {
        static Host host;
        return host;
    }

    LibraryState& lib = library();
    QuietPlatform* platform = nullptr;
    Reentry reentry = Reentry::None;
    int reentriesLeft = 0;
    const char* reentryFile = nullptr;
    long locations = 0, updates = 0, resets = 0, messages = 0;

    // Every run starts from the same state: no window, no file, no records,
    // the filter's kept values and the pattern as the library starts them, and
    // a new platform with nothing scripted.
    void reset() {
        reentry = Reentry::None;
        MkrSetCallBacks(onLocation, onUpdate, onReset, onMessage);
        MkrExitMarkers();
        auto quiet = std::make_unique<QuietPlatform>();
        platform = quiet.get();
        lib.setPlatform(std::move(quiet));
        Session& s = lib.session;
        s.store.release();
        s.store.lastIndex = -1;
        s.rules.clear();
        s.view = ViewList{};
        s.filterSettings = FilterSettings{};
        s.pattern = CompiledPattern{};
        s.markerFileName.reset();
        s.kindSets.build();
        lib.model.forgetPendingDeletion();
        lib.model.locationRow = -1;
        lib.hostContext = 0;
    }

    HeadlessWindow* window() {
        return lib.window ? platform->headless().window(kDlgMarkers) : nullptr;
    }

  private:
    Host() = default;

    bool takeReentry(Reentry which) {
        if (reentry != which || reentriesLeft <= 0) return false;
        --reentriesLeft;
        return true;
    }

    static void onLocation(char* text) {
        Host& h = get();
        ++h.locations;
        MKR_FUZZ_CHECK(text != nullptr);
        // The buffer is writable and holds at least 300 bytes.
        std::size_t length = std::strlen(text);
        if (length < 299) text[299] = 'x';
        if (h.takeReentry(Reentry::LoadOnLocation) && h.reentryFile)
            MkrSetMkrFile(h.reentryFile, "Ombrel", 1);
        if (h.takeReentry(Reentry::DeleteOnLocation))
            if (HeadlessWindow* w = h.window()) w->sendCommand(kCmdDelete);
        if (h.takeReentry(Reentry::ExitOnLocation)) MkrExitMarkers();
        if (h.takeReentry(Reentry::NextLocOnLocation)) MkrNextLoc();
        if (h.takeReentry(Reentry::CloseOnLocation))
            if (HeadlessWindow* w = h.window()) w->sendCommand(kCmdClose);
    }
    static void onUpdate() {
        Host& h = get();
        ++h.updates;
        if (h.takeReentry(Reentry::ExitOnUpdate)) MkrExitMarkers();
        if (h.takeReentry(Reentry::NextOnUpdate)) MkrNextMarker();
        if (h.takeReentry(Reentry::LoadOnUpdate) && h.reentryFile)
            MkrSetMkrFile(h.reentryFile, "Ombrel", 2);
        if (h.takeReentry(Reentry::UndoOnUpdate))
            if (HeadlessWindow* w = h.window()) w->sendCommand(kCmdUndo);
    }
    static void onReset() { ++get().resets; }
    static void onMessage(const char* text, int code, int) {
        ++get().messages;
        MKR_FUZZ_CHECK(text != nullptr && code == 30);
        (void)std::strlen(text);
    }
};

// --- Invariants

inline std::string counterText(int position, int count) {
    return std::to_string(position) + "/" + std::to_string(count);
}

// The library's own state: the view within the store, the rule list's counts
// and order, the kind counts, and the window showing what the view holds.
inline void checkLibrary(Host& host) {
    LibraryState& lib = host.lib;
    const Session& s = lib.session;
    const ViewList& v = s.view;

    std::unordered_set<const Marker*> inStore;
    std::int32_t storeCount = 0;
    for (const Marker* m = s.store.firstMarker; m; m = m->next) {
        inStore.insert(m);
        ++storeCount;
        MKR_FUZZ_CHECK(m->shortMessage != nullptr && m->severity >= 0);
        MKR_FUZZ_CHECK(m->locationCount >= 0);
        for (std::int32_t i = 0; i < m->locationCount; ++i) {
            const MarkerLocation& loc = m->locations[i];
            MKR_FUZZ_CHECK(loc.marker == m && loc.position == i + 1 && loc.kindText);
            if (loc.isDesignObject == 1)
                MKR_FUZZ_CHECK(loc.canonicalName && loc.parentCanonicalName && loc.drawingName);
            else
                MKR_FUZZ_CHECK(loc.sourceFile && loc.sourceLine &&
                               loc.sourceLine->location == &loc);
        }
    }
    if (s.store.firstMarker) MKR_FUZZ_CHECK(storeCount == s.store.lastIndex + 1);

    MKR_FUZZ_CHECK(v.lastViewIndex >= -1);
    MKR_FUZZ_CHECK(v.currentMarker >= -1 && v.currentMarker <= v.lastViewIndex);
    const bool pending = v.pendingDeletedSlot != -1;
    if (v.lastViewIndex >= 0 || pending) {
        MKR_FUZZ_CHECK(v.viewArray.has_value());
        const auto used = static_cast<std::size_t>(v.lastViewIndex + 1 + (pending ? 1 : 0));
        MKR_FUZZ_CHECK(v.viewArray->size() >= used);
        for (std::int32_t p = 0; p <= v.lastViewIndex; ++p) {
            const Marker* m = v.markerAt(p);
            MKR_FUZZ_CHECK(m && m->deleted == 0 && inStore.count(m) == 1);
        }
    }
    if (pending) {
        MKR_FUZZ_CHECK(v.pendingDeletedSlot >= 0 && v.pendingDeletedSlot <= v.lastViewIndex + 1);
        const Marker* m = (*v.viewArray)[static_cast<std::size_t>(v.pendingDeletedSlot)];
        MKR_FUZZ_CHECK(m && m == lib.model.pendingDeletedMarker && m->deleted == 1);
    }

    // The rule list: sorted, linked both ways, counting the markers not deleted.
    std::int32_t rules = 0;
    const RuleEntry* previous = nullptr;
    std::unordered_set<const RuleEntry*> listed;
    // Each entry counts at least one marker, so a longer list has a cycle.
    for (const RuleEntry* e = s.rules.head; e && rules <= storeCount; e = e->next) {
        ++rules;
        listed.insert(e);
        MKR_FUZZ_CHECK(e->previous == previous);
        MKR_FUZZ_CHECK(e->markerCount >= 1);
        if (previous)
            MKR_FUZZ_CHECK(std::string_view(previous->ruleName) < std::string_view(e->ruleName));
        previous = e;
    }
    // (Opening an empty window forgets the file but keeps its records and
    // rule entries, and sets ruleCount to 0.)
    if (s.markerFileName) MKR_FUZZ_CHECK(rules == s.rules.ruleCount);
    std::vector<std::pair<const RuleEntry*, std::int32_t>> counts;
    for (const Marker* m = s.store.firstMarker; m; m = m->next) {
        // The filter tests the kinds by this mask.
        std::uint32_t kinds = 0;
        for (std::int32_t i = 0; i < m->locationCount; ++i)
            if (m->locations[i].kindCode >= 0 && m->locations[i].kindCode < 16)
                kinds |= 1u << m->locations[i].kindCode;
        MKR_FUZZ_CHECK(m->kindMask == kinds);
        if (!m->ruleEntry || m->deleted) continue;
        MKR_FUZZ_CHECK(listed.count(m->ruleEntry) == 1);
        // The filter reads the entry's selection by this number.
        MKR_FUZZ_CHECK(m->ruleOrdinal == static_cast<std::uint32_t>(m->ruleEntry->ordinal));
    }
    for (const RuleEntry* e : listed) {
        std::int32_t n = 0;
        for (const Marker* m = s.store.firstMarker; m; m = m->next)
            n += m->ruleEntry == e && !m->deleted;
        MKR_FUZZ_CHECK(n == e->markerCount);
    }

    if (const ObjectKindSet* kinds =
            const_cast<ObjectKindSets&>(s.kindSets).find(s.store.kindSetIndex))
        for (const ObjectKind& kind : *kinds)
            MKR_FUZZ_CHECK(kind.useCount >= 0);

    HeadlessWindow* w = host.window();
    if (!w) return;
    ListBox* list = w->listBox(kCtlMarkerList);
    ComboBox* combo = w->comboBox(kCtlLocationCombo);
    MKR_FUZZ_CHECK(list && combo);
    MKR_FUZZ_CHECK(list->count() == v.lastViewIndex + 1);
    // The exports answer the location list's selection from the view model.
    MKR_FUZZ_CHECK(host.lib.model.locationRow == combo->currentSelection());
    // The window lists markers only of a file that the host is told it holds.
    if (v.lastViewIndex >= 0) MKR_FUZZ_CHECK(s.markerFileName.has_value());
    MKR_FUZZ_CHECK(w->control(kCtlMarkerCounter)->text() ==
                   counterText(v.currentMarker + 1, v.lastViewIndex + 1));
    if (v.currentMarker >= 0) {
        MKR_FUZZ_CHECK(list->currentSelection() == v.currentMarker);
        MKR_FUZZ_CHECK(combo->count() == v.shownLocationCount);
        if (v.shownLocationCount > 0) {
            MKR_FUZZ_CHECK(v.currentLocation >= 0 && v.currentLocation < v.shownLocationCount);
            MKR_FUZZ_CHECK(combo->currentSelection() == v.currentLocation);
        }
    }
}

// What the host reads through the exports agrees with the library's state.
inline void checkExports(Host& host) {
    const Session& s = host.lib.session;
    const ViewList& v = s.view;
    const bool held = host.lib.window && s.markerFileName;
    const int total = MkrGetTotalMarkers();
    const int current = MkrGetCurrentMarker();
    const int locations = MkrGetLocationsInMarker();
    const int location = MkrGetCurrentMarkerLocation();
    if (!held) {
        MKR_FUZZ_CHECK(total == -1 && current == -1 && locations == -1 && location == -1);
        MKR_FUZZ_CHECK(MkrGetSymbolValue("short_msg") == nullptr);
        return;
    }
    MKR_FUZZ_CHECK(MkrGetMkrFile() != nullptr);
    MKR_FUZZ_CHECK(total == v.lastViewIndex + 1);
    MKR_FUZZ_CHECK(current >= 0 && current <= total);
    MKR_FUZZ_CHECK(locations >= 0);
    if (locations == 0) MKR_FUZZ_CHECK(location == 0);
    if (current > 0 && locations > 0) MKR_FUZZ_CHECK(location >= 1 && location <= locations);

    // Every name the host may ask, and two that answer nothing.
    static const char* const kSymbols[] = {
        "short_msg",      "long_msg", "rule_name", "object_name",
        "drawing_name",   "fileName", "SHORT_MSG", "parent_canonical_name",
        "canonical_name", ""};
    for (const char* name : kSymbols) {
        const char* value = MkrGetSymbolValue(name);
        MKR_FUZZ_CHECK(current > 0 || !value);
        if (!*name || std::strcmp(name, "canonical_name") == 0) MKR_FUZZ_CHECK(!value);
        if (!value) continue;
        (void)std::strlen(value);
        if (std::strcmp(name, "rule_name") == 0) MkrFreeSymbolValue(value);
    }
    if (current > 0) {
        const Marker* m = v.markerAt(current - 1);
        MKR_FUZZ_CHECK(m && MkrGetSymbolValue("short_msg") == m->shortMessage);
        std::int32_t shown = 0;
        const ObjectKindSet* kinds =
            const_cast<ObjectKindSets&>(s.kindSets).find(s.store.kindSetIndex);
        for (std::int32_t i = 0; i < m->locationCount; ++i) {
            auto code = static_cast<std::size_t>(m->locations[i].kindCode);
            shown += kinds && code < kinds->size() && (*kinds)[code].used == 1;
        }
        MKR_FUZZ_CHECK(locations == shown);
    }
}

inline void check(Host& host) {
    checkLibrary(host);
    checkExports(host);
}

// --- Target 1: a marker file through the host's load, then every export

inline int runLoad(const std::uint8_t* data, std::size_t size) {
    static ScratchFile file("load.mkr");
    Host& host = Host::get();
    host.reset();
    static const char* const kTools[] = {"Ombrel", "RQ/Halvard", "Varnel", "RQX", "rqx", nullptr};
    const char* tool = kTools[size % std::size(kTools)];

    // Half the runs without a message callback: diagnostics go to message boxes.
    if (size % 2) MkrSetCallBacks(nullptr, nullptr, nullptr, nullptr);
    const char* path = file.write({reinterpret_cast<const char*>(data), size});
    const int shown = MkrSetMkrFile(path, tool, 42);
    check(host);
    MKR_FUZZ_CHECK(shown == (MkrGetTotalMarkers() > 0 ? 1 : 0));
    if (!shown) MKR_FUZZ_CHECK(MkrGetMkrFile() == nullptr);
    MKR_FUZZ_CHECK(MkrGetCurrentMarker() == (shown ? 0 : -1));

    // Location steps before any marker is current do nothing harmful.
    MkrNextLoc();
    MkrPrevLoc();
    check(host);
    const int total = std::min(MkrGetTotalMarkers(), 64);
    for (int i = 0; i <= total; ++i) {
        MkrNextMarker();
        check(host);
        const int locations = std::min(MkrGetLocationsInMarker(), 16);
        for (int j = 0; j <= locations; ++j) {
            MkrNextLoc();
            check(host);
        }
        MkrPrevLoc();
        check(host);
    }
    MkrLastMarker();
    check(host);
    MkrPreviousMarker();
    check(host);
    MkrPrevLoc();
    MkrFirstMarker();
    check(host);
    MkrShowWindow();
    MkrShowWindow();
    check(host);
    // Loading the same file again while a marker is current.
    MKR_FUZZ_CHECK(MkrSetMkrFile(path, tool, 43) == shown);
    check(host);
    MkrExitMarkers();
    check(host);
    return 0;
}

// --- Target 2: the pattern engine

// Input: the pattern up to the first zero byte, then the texts, each up to the
// next zero byte.
inline int runRegex(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* end = bytes + size;
    const char* zero = static_cast<const char*>(std::memchr(bytes, 0, size));
    const std::string pattern(bytes, zero ? zero : end);
    std::vector<std::string> texts;
    for (const char* p = zero ? zero + 1 : end; p < end;) {
        const char* q =
            static_cast<const char*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)));
        texts.emplace_back(p, q ? q : end);
        p = q ? q + 1 : end;
    }
    if (texts.empty()) texts.emplace_back();

    const char* error = re_comp(pattern.c_str());
    CompiledPattern bounded, memoised, plain;
    MKR_FUZZ_CHECK((bounded.compile(pattern.c_str()) == nullptr) == (error == nullptr) ||
                   pattern.empty());
    memoised.compile(pattern.c_str());
    plain.compile(pattern.c_str());

    // Plain backtracking is the reference, where its work stays small.
    const auto stars = std::count(pattern.begin(), pattern.end(), '*');
    for (const std::string& text : texts) {
        const int result = re_exec(text.c_str());
        MKR_FUZZ_CHECK(result >= -1 && result <= 1);
        if (error) MKR_FUZZ_CHECK(result == -1);
        const int b = bounded.exec(text.c_str(), MatchMode::Bounded);
        const int m = memoised.exec(text.c_str(), MatchMode::Memoised);
        if (!pattern.empty()) MKR_FUZZ_CHECK(b == result);
        MKR_FUZZ_CHECK(m == b);
        if (stars <= 3 && text.size() <= 64) {
            const int p = plain.exec(text.c_str(), MatchMode::Plain);
            MKR_FUZZ_CHECK(p == b);
        }
        if (b == 1) {
            // The groups of a match lie inside the text.
            for (int g = 0; g < CompiledPattern::kMaxGroups; ++g) {
                const char* start = bounded.groupStart(g);
                const char* stop = bounded.groupEnd(g);
                if (start)
                    MKR_FUZZ_CHECK(start >= text.c_str() && start <= text.c_str() + text.size());
                if (stop)
                    MKR_FUZZ_CHECK(stop >= text.c_str() && stop <= text.c_str() + text.size());
            }
        }
    }
    return 0;
}

// --- Target 3: save, load back, compare

inline bool sameText(const char* a, const char* b) {
    return (!a && !b) || (a && b && std::strcmp(a, b) == 0);
}

// Equal records, field by field (character positions included: the writer
// keeps them).
inline void checkSameMarker(const Marker& a, const Marker& b) {
    MKR_FUZZ_CHECK(a.severity == b.severity);
    MKR_FUZZ_CHECK(a.errorNumber == b.errorNumber);
    MKR_FUZZ_CHECK(sameText(a.shortMessage, b.shortMessage));
    MKR_FUZZ_CHECK(sameText(a.longMessage, b.longMessage));
    MKR_FUZZ_CHECK(a.locationCount == b.locationCount);
    for (std::int32_t i = 0; i < a.locationCount && i < b.locationCount; ++i) {
        const MarkerLocation& x = a.locations[i];
        const MarkerLocation& y = b.locations[i];
        MKR_FUZZ_CHECK(x.kindCode == y.kindCode);
        MKR_FUZZ_CHECK(sameText(x.kindText, y.kindText));
        MKR_FUZZ_CHECK(x.isDesignObject == y.isDesignObject);
        if (x.isDesignObject != y.isDesignObject) continue;
        if (x.isDesignObject) {
            MKR_FUZZ_CHECK(sameText(x.canonicalName, y.canonicalName));
            MKR_FUZZ_CHECK(sameText(x.parentCanonicalName, y.parentCanonicalName));
            MKR_FUZZ_CHECK(sameText(x.drawingName, y.drawingName));
        } else {
            MKR_FUZZ_CHECK(sameText(x.sourceFile->name, y.sourceFile->name));
            MKR_FUZZ_CHECK(x.sourceLine->lineNumber == y.sourceLine->lineNumber);
            MKR_FUZZ_CHECK(x.sourceLine->startPosition == y.sourceLine->startPosition);
            MKR_FUZZ_CHECK(x.sourceLine->endPosition == y.sourceLine->endPosition);
        }
    }
}

inline int runRoundTrip(const std::uint8_t* data, std::size_t size) {
    static ScratchFile first("first.mkr"), second("second.mkr");
    SilentSink sink;
    Session original(sink);
    readMarkerText(original, reinterpret_cast<const char*>(data), size);
    if (original.store.lastIndex < 0) return 0;

    // Some markers are deleted, as the user would before saving: the bits of
    // a hash of the input decide which.
    std::uint32_t bits = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        bits = (bits ^ data[i]) * 16777619u;
    std::vector<const Marker*> kept;
    int index = 0;
    for (Marker* m = original.store.firstMarker; m; m = m->next, ++index) {
        if (index < 32 && (bits >> index & 1) && (bits & 0x80000000u)) m->deleted = 1;
        if (!m->deleted) kept.push_back(m);
    }

    // A marker whose texts the format cannot carry is refused before anything
    // is written; there is nothing to compare then.
    if (!saveMarkerFile(original, first.path())) return 0;

    Session reloaded(sink);
    MKR_FUZZ_CHECK(readMarkerFile(reloaded, first.path()));
    MKR_FUZZ_CHECK(reloaded.store.lastIndex + 1 == static_cast<std::int32_t>(kept.size()));
    if (!kept.empty()) {
        MKR_FUZZ_CHECK(reloaded.store.toolIndex == original.store.toolIndex);
        MKR_FUZZ_CHECK(reloaded.store.classIndex == original.store.classIndex);
        MKR_FUZZ_CHECK(reloaded.store.kindSetIndex == original.store.kindSetIndex);
    }
    std::size_t i = 0;
    for (const Marker* m = reloaded.store.firstMarker; m && i < kept.size(); m = m->next, ++i)
        checkSameMarker(*kept[i], *m);

    // Saving what was read back writes the same bytes again.
    MKR_FUZZ_CHECK(saveMarkerFile(reloaded, second.path()));
    MKR_FUZZ_CHECK(first.read() == second.read());
    return 0;
}

// --- Target 4: the window, driven as a user and a host would

// Reads the input a byte at a time; zeros once it is used up.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ >= end_; }
    std::uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    std::string_view bytes(std::size_t n) {
        n = std::min(n, static_cast<std::size_t>(end_ - p_));
        std::string_view s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return s;
    }

  private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

// The files the window target loads.
inline const char* const kWindowFiles[] = {
    // Rules, kinds, a marker without locations, an invalid severity, a source line.
    "(marker_file (version 1.0) (markers\n"
    " ((tool \"Ombrel\") (class \"LOGICAL\") (severity 40) (error_num 1) (short_msg \"one\")\n"
    "  (long_msg \"(R1) first\") (location ((object_kind \"signal\") (canonical_name \"/a\")\n"
    "  (parent_canonical_name \"/\") (drawing_name \"a.sch\")) ((object_kind \"instance\")\n"
    "  (canonical_name \"/b#3\") (parent_canonical_name \"/\") (drawing_name \"b.sch\"))))\n"
    " ((tool \"Ombrel\") (class \"LOGICAL\") (severity 30) (short_msg \"two\r\nhidden\")\n"
    "  (long_msg \"(R2) second\nline\"))\n"
    " ((tool \"Ombrel\") (class \"LOGICAL\") (severity 15) (short_msg \"bad severity\"))\n"
    " ((tool \"Ombrel\") (class \"LOGICAL\") (severity 10) (short_msg \"four\")\n"
    "  (long_msg \"(R1) again\") (location ((object_kind \"mystery\") (file_name \"f.v\")\n"
    "  (line_number 12)) ((object_kind \"instance_port\") (canonical_name \"/c\")\n"
    "  (parent_canonical_name \"/\") (drawing_name \"c.sch\"))))\n"
    " ((tool \"Ombrel\") (class \"LOGICAL\") (severity 20) (short_msg \"five\")\n"
    "  (long_msg \"() empty rule\") (location ((object_kind \"signal\") (canonical_name \"/d\")\n"
    "  (parent_canonical_name \"/\") (drawing_name \"d.sch\"))))\n"
    "))\n",
    // Another tool, with local_symbol and source lines.
    "(marker_file (version 1.0) (markers\n"
    " ((tool \"RQX\") (class \"TAMBRIN\") (severity 40) (short_msg \"x\") (long_msg \"(Q) q\")\n"
    "  (location ((local_symbol \"net\") (file_name \"top.v\") (line_number 3))\n"
    "  ((local_symbol \"pin\") (file_name \"top.v\") (line_number 9)\n"
    "  (starting_character_position 2) (ending_character_position 5))))\n"
    " ((tool \"RQX\") (class \"TAMBRIN\") (severity 10) (short_msg \"y\"))\n"
    "))\n",
    // No markers.
    "(marker_file (version 1.0) (markers))\n",
    // A syntax error.
    "(marker_file (version 1) (markers))\n",
};

enum class Op : std::uint8_t {
    SetFile,
    ShowWindow,
    FirstMarker,
    LastMarker,
    PreviousMarker,
    NextMarker,
    PrevLoc,
    NextLoc,
    Delete,
    Undo,
    Filter,
    LoadCommand,
    DropFile,
    Close,
    Exit,
    ClickMarkerRow,
    SelectLocationRow,
    ContextMenu,
    Key,
    SaveAs,
    Layout,
    SetReentry,
    Save,
    kCount,
};

inline int runWindow(const std::uint8_t* data, std::size_t size) {
    static ScratchFile files[] = {ScratchFile("w0.mkr"), ScratchFile("w1.mkr"),
                                  ScratchFile("w2.mkr"), ScratchFile("w3.mkr")};
    static ScratchFile fromInput("winput.mkr"), saved("wsaved.mkr");
    // Written anew each run: Save may have replaced them.
    for (std::size_t i = 0; i < std::size(files); ++i)
        files[i].write(kWindowFiles[i]);
    saved.write("");
    Host& host = Host::get();
    host.reset();
    host.reentryFile = files[0].path();
    check(host);

    static const bool trace = std::getenv("MKR_FUZZ_TRACE") != nullptr;
    Reader in(data, size);
    // Which file a load takes: the fixed ones, one that does not exist, the
    // last one saved, or bytes from the input.
    auto pickFile = [&](std::uint8_t b) -> std::string {
        switch (b % 7) {
        case 4:
            return "/nonexistent/marker.mkr";
        case 5:
            return saved.path();
        case 6:
            return fromInput.write(in.bytes(in.byte()));
        default:
            return files[b % 4].path();
        }
    };
    static const char* const kTools[] = {"Ombrel", "RQX", "Varnel", "RQ/Halvard", "x"};

    for (int steps = 0; !in.empty() && steps < 256; ++steps) {
        const auto op = static_cast<Op>(in.byte() % static_cast<std::uint8_t>(Op::kCount));
        HeadlessWindow* w = host.window();
        if (trace) std::fprintf(stderr, "op %d%s\n", static_cast<int>(op), w ? "" : " (no window)");
        switch (op) {
        case Op::SetFile: {
            std::string path = pickFile(in.byte());
            MkrSetMkrFile(path.c_str(), kTools[in.byte() % std::size(kTools)], in.byte());
            break;
        }
        case Op::ShowWindow:
            MkrShowWindow();
            break;
        case Op::FirstMarker:
            MkrFirstMarker();
            break;
        case Op::LastMarker:
            MkrLastMarker();
            break;
        case Op::PreviousMarker:
            MkrPreviousMarker();
            break;
        case Op::NextMarker:
            MkrNextMarker();
            break;
        case Op::PrevLoc:
            MkrPrevLoc();
            break;
        case Op::NextLoc:
            MkrNextLoc();
            break;
        case Op::Delete:
            if (w) w->sendCommand(kCmdDelete);
            break;
        case Op::Undo:
            // As the user can: only while Edit's Undo Delete is enabled.
            if (w) w->chooseMenuItem(kCmdUndo);
            break;
        case Op::Filter: {
            if (!w) break;
            // What the user does in the dialog, decoded before it opens.
            std::vector<std::pair<std::uint8_t, std::string>> actions;
            for (std::uint8_t n = in.byte() % 8; n > 0; --n) {
                std::uint8_t a = in.byte();
                std::string arg = a % 9 == 8 ? std::string(in.bytes(in.byte() % 128))
                                             : std::string(1, static_cast<char>(in.byte()));
                actions.emplace_back(a, std::move(arg));
            }
            const std::uint8_t end = in.byte();
            host.platform->headless().scriptModal([actions, end](WindowDriver& dialog) {
                static const int kChecks[] = {kCtlInfoCheck, kCtlOverSightCheck, kCtlErrorCheck,
                                              kCtlWarningCheck, kCtlExcludeCheck};
                for (const auto& [a, arg] : actions) {
                    const auto row = static_cast<std::uint8_t>(arg.empty() ? 0 : arg[0]) % 8;
                    switch (a % 9) {
                    case 0:
                    case 1:
                    case 2:
                        dialog.clickButton(kChecks[static_cast<std::uint8_t>(arg[0]) % 5]);
                        break;
                    case 3:
                    case 4:
                        dialog.clickRow(kCtlRuleList, row);
                        break;
                    case 5:
                        dialog.clickRow(kCtlKindList, row);
                        break;
                    case 6:
                        dialog.clickButton(kCtlSelectAll);
                        break;
                    case 7:
                        dialog.clickButton(kCtlDeselectAll);
                        break;
                    default:
                        dialog.typeText(kCtlMessageEdit, arg);
                        break;
                    }
                }
                if (end % 3 == 0)
                    dialog.clickButton(kIdOk);
                else if (end % 3 == 1)
                    dialog.clickButton(kIdCancel);
                // else: the user closes the dialog.
            });
            w->sendCommand(kCmdFilter);
            break;
        }
        case Op::LoadCommand: {
            std::string path = pickFile(in.byte());
            if (!w) break;
            host.platform->headless().scriptOpenFile(path);
            w->sendCommand(kCmdLoad);
            break;
        }
        case Op::DropFile: {
            std::string path = pickFile(in.byte());
            if (w) w->dropFiles({path});
            break;
        }
        case Op::Close:
            if (w) w->chooseMenuItem(kCmdClose);
            break;
        case Op::Exit:
            MkrExitMarkers();
            break;
        case Op::ClickMarkerRow:
            if (w) w->clickRow(kCtlMarkerList, in.byte() % 8);
            break;
        case Op::SelectLocationRow:
            if (w) w->selectComboRow(kCtlLocationCombo, in.byte() % 4);
            break;
        case Op::ContextMenu: {
            static const int kChoices[] = {0, kCmdDelete, kCmdUndo};
            host.platform->headless().scriptPopupMenu(kChoices[in.byte() % 3]);
            if (w) w->requestContextMenu(in.byte() % 2 ? kCtlMarkerList : 0);
            break;
        }
        case Op::Key: {
            static const struct {
                mkr::Key key;
                std::uint32_t modifiers;
            } kKeys[] = {{Key::F9, kModNone},     {Key::F10, kModNone},
                         {Key::F11, kModNone},    {Key::F12, kModNone},
                         {Key::Delete, kModNone}, {keyForLetter('Z'), kModCtrl},
                         {Key::Escape, kModNone}, {Key::Enter, kModNone}};
            const auto& k = kKeys[in.byte() % std::size(kKeys)];
            if (w) w->pressKey(k.key, k.modifiers);
            break;
        }
        case Op::SaveAs:
            if (!w) break;
            host.platform->headless().scriptSaveFile(std::string(saved.path()));
            w->sendCommand(kCmdSaveAs);
            break;
        case Op::Save:
            if (w) w->sendCommand(kCmdSave);
            break;
        case Op::Layout: {
            const std::uint8_t b = in.byte();
            if (!w) break;
            if (b % 4 == 0) w->sendCommand(kCmdDetails);
            if (b % 4 == 1) w->sendCommand(kCmdToolBar);
            if (b % 4 == 2) w->resizeByUser(200 + in.byte() * 2, 100 + in.byte() * 2);
            if (b % 4 == 3) w->pressClose();
            break;
        }
        case Op::SetReentry:
            host.reentry =
                static_cast<Reentry>(in.byte() % static_cast<std::uint8_t>(Reentry::kCount));
            host.reentriesLeft = 1 + in.byte() % 4;
            break;
        case Op::kCount:
            break;
        }
        check(host);
    }
    host.reentry = Reentry::None;
    MkrExitMarkers();
    check(host);
    return 0;
}

// --- Target 5: the review ledger

// Input: the ledger's bytes. Parsed alone: a ledger that is taken writes text
// that reads back to the same entries and the same text. Then as the ledger of
// a small marker file: a refused ledger leaves every marker unmarked, cannot
// be written to, and its file stays as it was; a taken one marks exactly the
// markers its entries name.
inline int runLedger(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Ledger ledger;
    LedgerError error;
    const bool taken = ledger.parse(bytes, error);
    if (taken) {
        MKR_FUZZ_CHECK(error.line == 0);
        const std::string text = ledger.serialize();
        Ledger again;
        MKR_FUZZ_CHECK(again.parse(text, error));
        MKR_FUZZ_CHECK(again.serialize() == text);
    } else {
        MKR_FUZZ_CHECK(error.line > 0 && !error.what.empty());
        MKR_FUZZ_CHECK(ledger.entries().empty());
    }

    static const char kMarkers[] =
        "(marker_file (version 1.0) (markers\n"
        " ((tool \"Ombrel\") (class \"LOGICAL\") (severity 40) (short_msg \"a\"))\n"
        " ((tool \"Ombrel\") (class \"LOGICAL\") (severity 40) (short_msg \"a\"))\n"
        " ((tool \"Ombrel\") (class \"LOGICAL\") (severity 30) (short_msg \"b\"))))\n";
    static ScratchFile markerFile("ledger.mkr");
    static ScratchFile ledgerFile("ledger.mkr.review");
    static bool written = false;
    if (!written) {
        markerFile.write(kMarkers);
        written = true;
    }
    ledgerFile.write(bytes);
    SilentSink sink;
    Session session(sink);
    session.review.setting = std::string(ledgerFile.path());
    loadMarkerFile(session, markerFile.path());
    Review& review = session.review;
    MKR_FUZZ_CHECK(review.active() && review.total() == 3);
    MKR_FUZZ_CHECK(review.readOnly() == !taken);
    int waived = 0, visited = 0;
    for (Marker* m = session.store.firstMarker; m; m = m->next) {
        const LedgerEntry* e = review.entry(m);
        if (!taken) MKR_FUZZ_CHECK(!e && review.mark(m) == ReviewMark::None);
        waived += e && e->waived;
        visited += e && e->visited;
    }
    MKR_FUZZ_CHECK(review.waivedCount() == waived && review.visitedCount() == visited);
    if (!taken) {
        MKR_FUZZ_CHECK(!review.waive(session.store.firstMarker, "why", "", sink));
        review.flush(sink);
        MKR_FUZZ_CHECK(ledgerFile.read() == bytes);
    }
    review.detach();
    return 0;
}

} // namespace mkr::fuzz
