// The marker window at scale, on the headless backend: filling the marker list
// from a view of 10k, 100k and 1M markers, stepping to the next marker, and
// Delete and Undo in such a view. Each reports the time of one operation
// (per_op), so that a flat figure across sizes shows that the operation does
// not grow with the number of markers.
#include "api/library_state.h"
#include "bench/bench_files.h"
#include "markers.h"
#include "platform/headless/headless.h"
#include "window/mkr_dialog.h"

#include <benchmark/benchmark.h>

#include <string>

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

void sizesArgs(benchmark::internal::Benchmark* b) {
    std::size_t n = 0;
    const std::uint64_t* s = sizes(n);
    for (std::size_t i = 0; i < n; ++i)
        b->Arg(static_cast<std::int64_t>(s[i]));
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FillMarkerList)->Apply(sizesArgs)->Iterations(3);
BENCHMARK(BM_NextMarker)->Apply(sizesArgs);
BENCHMARK(BM_DeleteUndo)->Apply(sizesArgs);
BENCHMARK(BM_DeleteFinal)->Apply(sizesArgs)->Iterations(200);

} // namespace
} // namespace mkr::bench
