// The marker window at scale, on the headless backend: filling the marker list
// from a view of 10k, 100k and 1M markers, stepping to the next marker, and
// Delete and Undo in such a view. Each reports the time of one operation
// (per_op), so that a flat figure across sizes shows that the operation does
// not grow with the number of markers. BM_FillByMessageLength fills a view of
// 1M markers whose short messages are 8 to 4096 bytes long: the list reads
// rows only when it draws them, so the time must not depend on the length,
// and it reports the bytes allocated per row and the rows the list read.
#include "api/library_state.h"
#include "bench/bench_files.h"
#include "markers.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_controls.h"
#include "window/mkr_dialog.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// Counts the bytes the program allocates, for the per-row memory of a fill.
// (GCC takes the replacement's free for a mismatch with the new it inlines.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<std::uint64_t> allocatedBytes{0};
}
void* operator new(std::size_t size) {
    allocatedBytes += size;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace mkr::bench {
namespace {

// Loads the file into the library's window once per file.
CMkrDialog& windowFor(const BenchFile& f) {
    static std::string loaded;
    LibraryState& lib = library();
    if (loaded != f.path || !lib.window) {
        MkrExitMarkers();
        lib.setPlatform(createHeadlessPlatform());
        MkrSetMkrFile(f.path.c_str(), "Ombrel", 0);
        MkrShowWindow();
        loaded = f.path;
    }
    return *lib.window;
}

void perOp(benchmark::State& state, std::uint64_t markers) {
    state.counters["markers"] = static_cast<double>(markers);
    state.counters["per_op"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FillMarkerList(benchmark::State& state) {
    const BenchFile& f = benchFile(gen::Shape::Typical, static_cast<std::uint64_t>(state.range(0)));
    CMkrDialog& w = windowFor(f);
    for (auto _ : state)
        w.FillMarkerList();
    state.SetItemsProcessed(state.iterations() * (library().session.view.lastViewIndex + 1));
    perOp(state, f.markers);
}

void BM_NextMarker(benchmark::State& state) {
    const BenchFile& f = benchFile(gen::Shape::Typical, static_cast<std::uint64_t>(state.range(0)));
    windowFor(f);
    for (auto _ : state)
        MkrNextMarker();
    perOp(state, f.markers);
}

// Delete the current marker and take it back: the view keeps its size.
void BM_DeleteUndo(benchmark::State& state) {
    const BenchFile& f = benchFile(gen::Shape::Typical, static_cast<std::uint64_t>(state.range(0)));
    CMkrDialog& w = windowFor(f);
    MkrFirstMarker();
    for (auto _ : state) {
        w.OnCommand(kCmdDelete);
        w.OnCommand(kCmdUndo);
    }
    perOp(state, f.markers);
}

// Deletes in a row: each makes the previous deletion final.
void BM_DeleteFinal(benchmark::State& state) {
    const BenchFile& f = benchFile(gen::Shape::Typical, static_cast<std::uint64_t>(state.range(0)));
    windowFor(f);
    MkrFirstMarker();
    for (auto _ : state) {
        if (library().session.view.lastViewIndex < 1) {
            state.PauseTiming();
            MkrExitMarkers();
            windowFor(f);
            MkrFirstMarker();
            state.ResumeTiming();
        }
        library().window->OnCommand(kCmdDelete);
    }
    perOp(state, f.markers);
}

// A view of n markers whose short messages are all `length` bytes long, set
// straight into the library's session (no file), shown in an empty window.
void BM_FillByMessageLength(benchmark::State& state) {
    const std::size_t n = 1000000;
    const auto length = static_cast<std::size_t>(state.range(0));
    static std::vector<Marker> markers;
    static std::string text;
    LibraryState& lib = library();
    MkrExitMarkers();
    lib.setPlatform(createHeadlessPlatform());
    MkrShowWindow();
    text.assign(length, 'm');
    markers.assign(n, Marker{});
    auto& slots = lib.session.view.viewArray.emplace(n, nullptr);
    for (std::size_t i = 0; i < n; ++i) {
        markers[i].shortMessage = text.c_str();
        markers[i].listLength = static_cast<std::int32_t>(length);
        slots[i] = &markers[i];
    }
    lib.session.view.lastViewIndex = static_cast<std::int32_t>(n) - 1;
    CMkrDialog& w = *lib.window;
    std::uint64_t before = allocatedBytes;
    for (auto _ : state)
        w.FillMarkerList();
    std::uint64_t bytes = allocatedBytes - before;
    auto* list = static_cast<HeadlessListBox*>(w.window().listBox(kCtlMarkerList));
    state.counters["rows_read"] = list->rowsRead();
    state.counters["alloc_bytes_per_row"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations()) / n;
    perOp(state, n);
    lib.session.view.viewArray.reset();
    lib.session.view.lastViewIndex = -1;
    MkrExitMarkers();
}

void sizesArgs(benchmark::internal::Benchmark* b) {
    std::size_t n = 0;
    const std::uint64_t* s = sizes(n);
    for (std::size_t i = 0; i < n; ++i)
        b->Arg(static_cast<std::int64_t>(s[i]));
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FillMarkerList)->Apply(sizesArgs)->Iterations(3);
BENCHMARK(BM_FillByMessageLength)
    ->Arg(8)
    ->Arg(64)
    ->Arg(512)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_NextMarker)->Apply(sizesArgs);
BENCHMARK(BM_DeleteUndo)->Apply(sizesArgs);
BENCHMARK(BM_DeleteFinal)->Apply(sizesArgs)->Iterations(200);

} // namespace
} // namespace mkr::bench
