#include "session/load.h"

#include "io/reader.h"
#include "io/writer.h"

#include <new>
#include <string>

namespace mkr {

namespace {
constexpr const char* kNoMemory = "Not enough memory to read the marker file.";

// readMarkerFile, passing std::bad_alloc on.
bool readInto(Session& session, const char* path) {
    ReadStatus status = readMarkers(session.store, session.kindSets, *session.messages, path);
    if (status == ReadStatus::NotOpened) session.markerFileName.reset();
    return status == ReadStatus::Read;
}

// What is left after memory ran out part-way through a load: no file, no
// records, no rule list and an empty view.
void forgetLoad(Session& session) noexcept {
    MarkerStore& store = session.store;
    int kindSet = store.kindSetIndex;
    store.release();
    store.kindSetIndex = kindSet;
    store.lastIndex = -1;
    session.rules.clear();
    session.view.viewArray.reset();
    session.view.lastViewIndex = -1;
    session.markerFileName.reset();
}
} // namespace

bool readMarkerText(Session& session, const char* data, std::size_t size) {
    try {
        return readMarkers(session.store, session.kindSets, *session.messages, data, size) ==
               ReadStatus::Read;
    } catch (const std::bad_alloc&) {
        session.messages->showMessage(kNoMemory);
        return false;
    }
}

bool readMarkerFile(Session& session, const char* path) {
    try {
        return readInto(session, path);
    } catch (const std::bad_alloc&) {
        session.messages->showMessage(kNoMemory);
        return false;
    }
}

void loadMarkerFile(Session& session, const char* path) {
    session.view.viewArray.reset();
    session.view.lastViewIndex = -1;
    session.store.lastIndex = -1;
    session.rules.clear();
    // Every set, not only the one in use: a tool preset that names no set
    // would otherwise leave the previous file's counts to be added to.
    for (int set = 0; set < ObjectKindSets::kSetCount; ++set)
        session.kindSets.clearUseCounts(set);
    try {
        std::string copy = path ? path : "";
        session.markerFileName = copy;
        readInto(session, copy.c_str());
        session.rules.collect(session.store.firstMarker);
        if (session.store.kindSetIndex != -1) ApplyFilter(session, nullptr);
    } catch (const std::bad_alloc&) {
        // A file is shown whole or not at all.
        forgetLoad(session);
        session.messages->showMessage(kNoMemory);
    }
}

int ApplyFilter(Session& session, const FilterCriteria* criteria) {
    ObjectKindSet* kinds = session.kindSets.find(session.store.kindSetIndex);
    if (!kinds || kinds->empty()) return 0;
    ViewList& view = session.view;
    view.viewArray.reset();
    if (session.store.lastIndex < 0) {
        view.lastViewIndex = -1;
        session.messages->showMessage("No markers to view in marker file.");
        return 0;
    }
    std::vector<Marker*>& slots =
        view.viewArray.emplace(static_cast<std::size_t>(session.store.lastIndex) + 1, nullptr);
    std::size_t passed = selectMarkers(session.store.firstMarker, *kinds, criteria, session.pattern,
                                       *session.messages, slots);
    if (passed > 0) {
        view.lastViewIndex = static_cast<std::int32_t>(passed) - 1;
        return 0;
    }
    view.lastViewIndex = -1;
    return session.messages->showMessage("All markers were filtered out.");
}

bool saveMarkerFile(Session& session, const char* path) {
    return writeMarkerFile(session.store, *session.messages, path);
}

} // namespace mkr
