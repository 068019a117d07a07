// The reader's and the writer's second thread change nothing but the time.
// A file read with it (reading ahead, preparing memory) gives the same load
// as one read by the calling thread alone: the same records, texts, source
// files and lines, the same messages in the same order, the same failure and
// line. Generated files of every shape and damaged copies of them, and the
// fuzz corpora, each read with steps that put the chunk borders everywhere.
// A save of several chunks writes them in order.
#include "io/reader.h"
#include "io/scanner.h"
#include "io/writer.h"
#include "test_support.h"
#include "tools/marker_gen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace mkr {
namespace {

namespace fs = std::filesystem;

std::string text(const char* s) {
    if (!s) return "none";
    std::string quoted(1, '"');
    quoted.append(s);
    quoted.push_back('"');
    return quoted;
}
std::string text(std::int64_t n) {
    return std::to_string(n);
}

// Appends one line: the items, each after a space.
template <class... Items> void line(std::string& out, const char* head, const Items&... items) {
    out.append(head);
    ((out.push_back(' '), out.append(text(items))), ...);
    out.push_back('\n');
}

// Everything that a read leaves, as text.
std::string describeLoad(const std::string& path, ReadMode mode) {
    setReadMode(mode);
    MarkerStore store;
    ObjectKindSets kindSets;
    test::RecordingSink sink;
    ReadReport report;
    ReadStatus status = readMarkers(store, kindSets, sink, path.c_str(), &report);
    setReadMode(ReadMode{});
    // (How many bytes were read before a syntax error ended the parse
    // depends on the steps; only whether the file was empty counts.)
    std::string out;
    line(out, "status", static_cast<int>(status), report.bytes > 0, report.markersSeen,
         report.errorLine, report.errorWhat.c_str(), store.lastIndex, store.toolIndex,
         store.classIndex, store.kindSetIndex);
    for (const std::string& message : sink.lines)
        line(out, message.c_str());
    for (const Marker* m = store.firstMarker; m; m = m->next) {
        line(out, "marker", m->severity, m->errorNumber, m->shortMessage, m->longMessage,
             m->listLength, m->locationCount);
        for (std::int32_t i = 0; i < m->locationCount; ++i) {
            const MarkerLocation& l = m->locations[i];
            if (l.isDesignObject)
                line(out, " at", l.position, l.kindCode, l.kindText, l.canonicalName,
                     l.parentCanonicalName, l.drawingName);
            else
                line(out, " at", l.position, l.kindCode, l.kindText, l.sourceFile->name,
                     l.sourceLine->lineNumber, l.sourceLine->startPosition,
                     l.sourceLine->endPosition);
        }
    }
    for (const SourceFile* f = store.sourceFiles; f; f = f->next) {
        line(out, "file", f->name, f->lineCount);
        for (std::int32_t i = 0; i < f->lineCount; ++i)
            line(out, " line", f->lines[i].lineNumber, f->lines[i].location->marker->errorNumber,
                 f->lines[i].location->position);
    }
    return out;
}

// Reads path in every way and expects the same load from each.
void expectSameLoads(const std::string& path, const std::string& name) {
    const std::string expected = describeLoad(path, {ReadMode::Threads::One, 0});
    const std::size_t steps[] = {0, 777, 4096, 65536};
    for (std::size_t step : steps) {
        EXPECT_EQ(describeLoad(path, {ReadMode::Threads::Two, step}), expected)
            << name << ", step " << step;
    }
}

std::string generated(gen::Shape shape, std::uint64_t markers, std::uint64_t seed) {
    gen::Options o = gen::optionsFor(shape, markers, seed);
    o.files = std::min<std::uint32_t>(o.files, 500);
    o.hugeEvery = 40;
    o.hugeBytes = 300000;
    std::string t;
    gen::generateMarkerText(o, t);
    return t;
}

TEST(ReadThreads, GeneratedFilesOfEveryShape) {
    const gen::Shape shapes[] = {gen::Shape::Typical, gen::Shape::Rules, gen::Shape::Files,
                                 gen::Shape::NoLocations, gen::Shape::HugeMessages};
    for (gen::Shape shape : shapes) {
        test::TempFile file(generated(shape, 1500, 7));
        expectSameLoads(file.path(), gen::shapeName(shape));
    }
}

// Damaged copies: bytes changed, removed or repeated, quotes and parentheses
// put in, the file cut short; most end in a diagnostic or a syntax error
// somewhere in the middle.
TEST(ReadThreads, DamagedFiles) {
    const std::string original = generated(gen::Shape::Typical, 600, 3);
    std::mt19937_64 random(11);
    const char inserts[] = {'"', '(', ')', '\\', '\0', '\n', 'x', '#'};
    for (int round = 0; round < 24; ++round) {
        std::string t = original;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits && !t.empty(); ++e) {
            const std::size_t at = random() % t.size();
            switch (random() % 4) {
            case 0:
                t[at] = inserts[random() % sizeof inserts];
                break;
            case 1:
                t.erase(at, random() % 200);
                break;
            case 2:
                t.insert(at, t.substr(at, random() % 3000));
                break;
            default:
                if (round % 5 == 0) t.resize(at);
                break;
            }
        }
        test::TempFile file(t);
        expectSameLoads(file.path(), "round " + std::to_string(round));
    }
}

TEST(ReadThreads, FuzzInputs) {
    const fs::path fuzz = fs::path(MARKERS_SOURCE_DIR) / "fuzz";
    int files = 0;
    for (const char* dir : {"corpus/load", "corpus/roundtrip", "regressions/load"}) {
        if (!fs::exists(fuzz / dir)) continue;
        for (const auto& entry : fs::directory_iterator(fuzz / dir)) {
            expectSameLoads(entry.path().string(), entry.path().filename().string());
            ++files;
        }
    }
    EXPECT_GT(files, 10);
}

// The generator writes the writer's layout: a generated file, read and saved,
// comes back byte for byte.
TEST(SaveThread, ALargeSaveWritesItsChunksInOrder) {
    const std::string original = generated(gen::Shape::HugeMessages, 3000, 5);
    ASSERT_GT(original.size(), 4u << 20);
    test::TempFile file(original);
    MarkerStore store;
    ObjectKindSets kindSets;
    test::RecordingSink sink;
    ASSERT_EQ(readMarkers(store, kindSets, sink, file.path()), ReadStatus::Read);
    const std::string saved = std::string(file.path()) + ".saved";
    ASSERT_TRUE(writeMarkerFile(store, sink, saved.c_str()));
    EXPECT_TRUE(test::readFile(saved) == original);
    std::remove(saved.c_str());
    EXPECT_TRUE(sink.lines.empty());
}

} // namespace
} // namespace mkr
