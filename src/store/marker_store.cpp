#include "store/marker_store.h"

#include "store/alloc.h"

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

void MarkerStore::addSourceLine(SourceFile* file, MarkerLocation* location, std::int32_t lineNumber,
                                std::int32_t startPosition, std::int32_t endPosition) {
    if (!pendingLast_ || pendingLast_->count == PendingChunk::kSize) {
        auto* chunk = new (pendingArena_.allocateRaw(sizeof(PendingChunk), alignof(PendingChunk)))
            PendingChunk;
        if (pendingLast_)
            pendingLast_->next = chunk;
        else
            pendingFirst_ = chunk;
        pendingLast_ = chunk;
    }
    pendingLast_->lines[pendingLast_->count++] =
        PendingLine{SourceLine{lineNumber, startPosition, endPosition, location}, file};
    location->sourceFile = file;
    location->sourceLine = nullptr;
}

void MarkerStore::finishSourceLines() {
    if (!pendingFirst_) return;
    // Count the new entries of each file, then give each file one array of
    // its final size and fill it in the order of addition.
    for (const PendingChunk* c = pendingFirst_; c; c = c->next)
        for (std::size_t i = 0; i < c->count; ++i)
            ++c->lines[i].file->capacity;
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
            const PendingLine& p = c->lines[i];
            SourceLine& line = p.file->lines[p.file->lineCount++];
            line = p.line;
            line.location->sourceLine = &line;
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
    arena_.expect(bytes / 3);
    texts_.expect(bytes / 3);
    pooled_.expect(bytes / 64);
    pendingArena_.expect(bytes / 32);
    arena_.setWarmer(worker);
    texts_.setWarmer(worker);
    pooled_.setWarmer(worker);
    pendingArena_.setWarmer(worker);
}

void MarkerStore::finishReading() noexcept {
    pendingArena_.setWarmer(nullptr);
    arena_.setWarmer(nullptr);
    texts_.setWarmer(nullptr);
    pooled_.setWarmer(nullptr);
    // The ends of the last blocks were made present ahead of need.
    arena_.trimTail();
    texts_.trimTail();
    pooled_.trimTail();
    pool_.release();
    std::unordered_map<std::string_view, SourceFile*>().swap(filesByName_);
    arena_.dropSpares();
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
    texts_.recycle();
    pooled_.recycle();
    freeMarkers_ = nullptr;
    firstMarker = nullptr;
    toolIndex = classIndex = kindSetIndex = -1;
}

} // namespace mkr
