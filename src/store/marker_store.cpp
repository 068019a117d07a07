#include "store/marker_store.h"

#include "store/alloc.h"
#include "store/bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mkr {

Marker* MarkerStore::takeMarker() {
    Marker* m = freeMarkers_;
    if (m) {
        freeMarkers_ = m->next;
        *m = Marker{};
        return m;
    }
    return arena_.make<Marker>();
}

void MarkerStore::giveBackMarker(Marker* marker) {
    marker->next = freeMarkers_;
    freeMarkers_ = marker;
}

SourceFile* MarkerStore::sourceFileNamed(const char* name) {
    // A pooled name is shared by every location that names the same file
    // (names of up to StringPool::kInternLimit bytes), so its user slot finds
    // the file at once; the index by text joins the copies of longer names.
    void*& slot = StringPool::userSlot(name);
    if (!slot) slot = sourceFileByText(name);
    return static_cast<SourceFile*>(slot);
}

SourceFile* MarkerStore::sourceFileByText(const char* name) {
    auto [it, fresh] = filesByName_.try_emplace(std::string_view(name), nullptr);
    if (!fresh) return it->second;
    try {
        // Beside the pooled names rather than among the records: a file's
        // record is looked up for every one of its lines, from all over the
        // file, and a few thousand of them stay in the cache there.
        SourceFile* file = pooled_.make<SourceFile>();
        file->name = name;
        file->next = sourceFiles;
        sourceFiles = file;
        it->second = file;
        return file;
    } catch (...) {
        filesByName_.erase(it);
        throw;
    }
}

void MarkerStore::addSourceLine(const char* name, std::size_t nameSize, MarkerLocation* location,
                                std::int32_t lineNumber, std::int32_t startPosition,
                                std::int32_t endPosition) {
    if (!pendingLast_ || pendingLast_->count == PendingChunk::kSize) {
        auto* chunk = new (pendingArena_.allocateRaw(sizeof(PendingChunk), alignof(PendingChunk)))
            PendingChunk;
        if (pendingLast_)
            pendingLast_->next = chunk;
        else
            pendingFirst_ = chunk;
        pendingLast_ = chunk;
    }
    PendingLine& entry = pendingLast_->lines[pendingLast_->count++];
    entry.lineNumber = lineNumber;
    entry.startPosition = startPosition;
    entry.endPosition = endPosition;
    entry.nameSize = static_cast<std::uint32_t>(std::min<std::size_t>(nameSize, UINT32_MAX));
    entry.location = location;
    entry.name = name;
    location->sourceFile = nullptr;
    location->sourceLine = nullptr;
}

void MarkerStore::findPendingFiles() {
    // Each entry's lookup goes through four steps, kStep entries apart: the
    // index slot is asked for, then the pooled text it points to, then the
    // file record kept beside that text, and then the lookup is made, with
    // all of these in the cache. In the order of the entries, so the files
    // are made in the order in which their names first came.
    constexpr std::size_t kStep = 4, kRing = 16; // kRing > 3 * kStep, a power of two
    StringPool::Ahead ahead[kRing];
    for (PendingChunk* c = pendingFirst_; c; c = c->next) {
        PendingLine* lines = c->lines;
        const std::size_t n = c->count;
        for (std::size_t i = 0; i < n + 3 * kStep; ++i) {
            if (i >= 3 * kStep) {
                const std::size_t j = i - 3 * kStep;
                PendingLine& p = lines[j];
                SourceFile* file =
                    sourceFileNamed(pool_.finishIntern(p.name, p.nameSize, ahead[j % kRing]));
                p.file = file;
                p.location->sourceFile = file;
            }
            if (i >= 2 * kStep && i - 2 * kStep < n)
                if (const char* text = pool_.candidate(ahead[(i - 2 * kStep) % kRing]))
                    if (void* file = StringPool::userSlot(text)) prefetch(file);
            if (i >= kStep && i - kStep < n) pool_.advanceIntern(ahead[(i - kStep) % kRing]);
            if (i < n) {
                ahead[i % kRing] = pool_.beginIntern(lines[i].name, lines[i].nameSize);
                prefetch(lines[i].location);
            }
        }
    }
}

void MarkerStore::finishSourceLines() {
    if (!pendingFirst_) return;
    findPendingFiles();
    // Count the new entries of each file, then give each file one array of
    // its final size and fill it in the order of addition.
    constexpr std::size_t kAhead = 8;
    for (const PendingChunk* c = pendingFirst_; c; c = c->next)
        for (std::size_t i = 0; i < c->count; ++i) {
            if (i + kAhead < c->count) prefetch(c->lines[i + kAhead].file);
            ++c->lines[i].file->capacity;
        }
    for (SourceFile* f = sourceFiles; f; f = f->next) {
        if (f->capacity == f->lineCount) continue;
        // From the records' arena, whose pages the reader's worker prepares,
        // one after the other in the order of the files.
        auto* lines = static_cast<SourceLine*>(arena_.allocateRaw(
            sizeof(SourceLine) * static_cast<std::size_t>(f->capacity), alignof(SourceLine)));
        for (std::int32_t i = 0; i < f->lineCount; ++i) {
            lines[i] = f->lines[i];
            lines[i].location->sourceLine = &lines[i];
        }
        f->lines = lines;
    }
    for (const PendingChunk* c = pendingFirst_; c; c = c->next) {
        for (std::size_t i = 0; i < c->count; ++i) {
            // The file record two steps ahead, then the place in its array.
            if (i + 2 * kAhead < c->count) prefetch(c->lines[i + 2 * kAhead].file);
            if (i + kAhead < c->count) {
                const SourceFile* f = c->lines[i + kAhead].file;
                prefetch(f->lines + f->lineCount);
            }
            const PendingLine& p = c->lines[i];
            SourceLine& line = p.file->lines[p.file->lineCount++];
            line = SourceLine{p.lineNumber, p.startPosition, p.endPosition, p.location};
            p.location->sourceLine = &line;
        }
    }
    dropPendingLines();
}

void MarkerStore::dropPendingLines() noexcept {
    pendingArena_.release();
    pendingFirst_ = pendingLast_ = nullptr;
}

void MarkerStore::expectFile(std::uint64_t fileBytes, os::Worker* worker) {
    // Records take about a third of a file's size, the texts a little more;
    // the pooled texts are few.
    const auto bytes = static_cast<std::size_t>(std::min<std::uint64_t>(fileBytes, SIZE_MAX));
    arena_.expect(bytes / 8);
    places_.expect(bytes / 5);
    texts_.expect(bytes / 3);
    pooled_.expect(bytes / 64);
    pendingArena_.expect(bytes / 32);
    arena_.setWarmer(worker);
    places_.setWarmer(worker);
    texts_.setWarmer(worker);
    pooled_.setWarmer(worker);
    pendingArena_.setWarmer(worker);
}

void MarkerStore::finishReading() noexcept {
    pendingArena_.setWarmer(nullptr);
    arena_.setWarmer(nullptr);
    places_.setWarmer(nullptr);
    texts_.setWarmer(nullptr);
    pooled_.setWarmer(nullptr);
    // The ends of the last blocks were made present ahead of need.
    arena_.trimTail();
    places_.trimTail();
    texts_.trimTail();
    pooled_.trimTail();
    pool_.release();
    std::unordered_map<std::string_view, SourceFile*>().swap(filesByName_);
    arena_.dropSpares();
    places_.dropSpares();
    texts_.dropSpares();
    pooled_.dropSpares();
}

void MarkerStore::release() noexcept {
    recycle();
    finishReading();
}

void MarkerStore::recycle() noexcept {
    sourceFiles = nullptr;
    dropPendingLines();
    pool_.release();
    arena_.recycle();
    places_.recycle();
    texts_.recycle();
    pooled_.recycle();
    freeMarkers_ = nullptr;
    firstMarker = nullptr;
    toolIndex = classIndex = kindSetIndex = -1;
}

} // namespace mkr
