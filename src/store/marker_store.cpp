#include "store/marker_store.h"

#include "store/alloc.h"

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
    auto [it, fresh] = filesByName_.try_emplace(std::string_view(name), nullptr);
    if (!fresh) return it->second;
    try {
        SourceFile* file = arena_.make<SourceFile>();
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
    if (file->lineCount == file->capacity) {
        // Doubling keeps the total copying linear in the number of lines.
        std::int32_t capacity = file->capacity ? file->capacity * 2 : 4;
        auto* lines = static_cast<SourceLine*>(
            reallocateBlock(file->lines, sizeof(SourceLine) * static_cast<std::size_t>(capacity)));
        if (lines != file->lines)
            for (std::int32_t i = 0; i < file->lineCount; ++i)
                lines[i].location->sourceLine = &lines[i];
        file->lines = lines;
        file->capacity = capacity;
    }
    SourceLine& line = file->lines[file->lineCount++];
    line = SourceLine{lineNumber, startPosition, endPosition, location};
    location->sourceFile = file;
    location->sourceLine = &line;
}

void MarkerStore::finishReading() noexcept {
    pool_.release();
    std::unordered_map<std::string_view, SourceFile*>().swap(filesByName_);
}

void MarkerStore::release() noexcept {
    for (SourceFile* f = sourceFiles; f; f = f->next)
        freeBlock(f->lines);
    sourceFiles = nullptr;
    finishReading();
    arena_.release();
    freeMarkers_ = nullptr;
    firstMarker = nullptr;
    toolIndex = classIndex = kindSetIndex = -1;
}

} // namespace mkr
