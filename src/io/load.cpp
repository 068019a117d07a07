#include "io/load.h"

#include "io/file_map.h"
#include "io/parser.h"
#include "io/scanner.h"

#include <new>

namespace mkr {

namespace {
bool parseInto(Session& session, const char* data, std::size_t size, FileMap* map) {
    MarkerStore& store = session.store;
    store.release();
    store.lastIndex = -1;
    try {
        Scanner scanner(data, size, store.pool());
        // Records keep copies of every text, so the pages already read need
        // not stay in memory while the rest of a large file is read.
        if (map) scanner.releaseBehind(map);
        Parser parser(scanner, store, session.kindSets, *session.messages);
        bool ok = parser.parse();
        store.finishReading();
        return ok;
    } catch (const std::bad_alloc&) {
        int kindSet = store.kindSetIndex;
        store.release();
        store.kindSetIndex = kindSet;
        store.lastIndex = -1;
        session.messages->showMessage("Not enough memory to read the marker file.");
        return false;
    }
}
} // namespace

bool readMarkerText(Session& session, const char* data, std::size_t size) {
    return parseInto(session, data, size, nullptr);
}

bool readMarkerFile(Session& session, const char* path) {
    FileMap map;
    if (!map.open(path)) {
        session.messages->showMessage("Invalid marker file!!");
        session.store.firstMarker = nullptr;
        session.markerFileName.reset();
        return false;
    }
    return parseInto(session, map.data(), map.size(), &map);
}

void loadMarkerFile(Session& session, const char* path) {
    std::string copy = path ? path : "";
    session.markerFileName = copy;
    session.view.viewArray.reset();
    session.view.lastViewIndex = -1;
    session.store.lastIndex = -1;
    session.rules.clear();
    // Every set, not only the one in use: a tool preset that names no set
    // would otherwise leave the previous file's counts to be added to.
    for (int set = 0; set < ObjectKindSets::kSetCount; ++set) session.kindSets.clearUseCounts(set);
    readMarkerFile(session, copy.c_str());
    try {
        session.rules.collect(session.store.firstMarker);
    } catch (const std::bad_alloc&) {
        session.rules.clear();
        for (Marker* m = session.store.firstMarker; m; m = m->next)
            m->ruleEntry = nullptr;
        session.messages->showMessage("Not enough memory to read the marker file.");
    }
    if (session.store.kindSetIndex != -1) ApplyFilter(session, nullptr);
}

} // namespace mkr
