#include "io/reader.h"

#include "io/parser.h"
#include "io/scanner.h"
#include "os/file_map.h"

#include <new>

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

ReadStatus parseInto(MarkerStore& store, ObjectKindSets& kindSets, MessageSink& messages,
                     const char* data, std::size_t size, FileMap* map) {
    store.recycle();
    store.lastIndex = -1;
    try {
        Scanner scanner(data, size, store.pool(), &store.texts());
        // Records keep copies of every text, so the pages already read need
        // not stay in memory while the rest of a large file is read.
        if (map) scanner.releaseBehind(map);
        Parser parser(scanner, store, kindSets, messages);
        bool ok = parser.parse();
        store.finishReading();
        return ok ? ReadStatus::Read : ReadStatus::Failed;
    } catch (const std::bad_alloc&) {
        forgetRecords(store);
        throw;
    }
}
} // namespace

ReadStatus readMarkers(MarkerStore& store, ObjectKindSets& kindSets, MessageSink& messages,
                       const char* data, std::size_t size) {
    return parseInto(store, kindSets, messages, data, size, nullptr);
}

ReadStatus readMarkers(MarkerStore& store, ObjectKindSets& kindSets, MessageSink& messages,
                       const char* path) {
    FileMap map;
    if (!map.open(path)) {
        messages.showMessage("Invalid marker file!!");
        store.firstMarker = nullptr;
        return ReadStatus::NotOpened;
    }
    return parseInto(store, kindSets, messages, map.data(), map.size(), &map);
}

} // namespace mkr
