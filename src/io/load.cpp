#include "io/load.h"

#include "io/file_map.h"
#include "io/parser.h"
#include "io/scanner.h"

#include <new>
#include <string>

namespace mkr {

namespace {
// Releases the records of a read that ran out of memory part-way; the kind
// set stays selected, as after a file that yields no markers.
void forgetRecords(MarkerStore& store) noexcept {
    int kindSet = store.kindSetIndex;
    store.release();
    store.kindSetIndex = kindSet;
    store.lastIndex = -1;
}

// Reads the bytes into the store. When memory runs out it releases what it
// read and passes std::bad_alloc on.
bool parseInto(Session& session, const char* data, std::size_t size, FileMap* map) {
    MarkerStore& store = session.store;
    store.recycle();
    store.lastIndex = -1;
    try {
        Scanner scanner(data, size, store.pool(), &store.texts());
        // Records keep copies of every text, so the pages already read need
        // not stay in memory while the rest of a large file is read.
        if (map) scanner.releaseBehind(map);
        Parser parser(scanner, store, session.kindSets, *session.messages);
        bool ok = parser.parse();
        store.finishReading();
        return ok;
    } catch (const std::bad_alloc&) {
        forgetRecords(store);
        throw;
    }
}

// readMarkerFile, passing std::bad_alloc on.
bool openAndParse(Session& session, const char* path) {
    FileMap map;
    if (!map.open(path)) {
        session.messages->showMessage("Invalid marker file!!");
        session.store.firstMarker = nullptr;
        session.markerFileName.reset();
        return false;
    }
    return parseInto(session, map.data(), map.size(), &map);
}

// What is left after memory ran out part-way through a load: no file, no
// records, no rule list and an empty view.
void forgetLoad(Session& session) noexcept {
    forgetRecords(session.store);
    session.rules.clear();
    session.view.viewArray.reset();
    session.view.lastViewIndex = -1;
    session.markerFileName.reset();
}

constexpr const char* kNoMemory = "Not enough memory to read the marker file.";
} // namespace

bool readMarkerText(Session& session, const char* data, std::size_t size) {
    try {
        return parseInto(session, data, size, nullptr);
    } catch (const std::bad_alloc&) {
        session.messages->showMessage(kNoMemory);
        return false;
    }
}

bool readMarkerFile(Session& session, const char* path) {
    try {
        return openAndParse(session, path);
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
        openAndParse(session, copy.c_str());
        session.rules.collect(session.store.firstMarker);
        if (session.store.kindSetIndex != -1) ApplyFilter(session, nullptr);
    } catch (const std::bad_alloc&) {
        // A file is shown whole or not at all.
        forgetLoad(session);
        session.messages->showMessage(kNoMemory);
    }
}

} // namespace mkr
