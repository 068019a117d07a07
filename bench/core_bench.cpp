// The core at scale: loading a marker file (path to view list), reloading it,
// filtering it with a message pattern, and saving it, for every file shape at
// 10k, 100k and 1M markers, next to the baseline of mapping the same file and
// counting its "(" bytes with memchr; and for the typical files the load
// through the host's export, MkrSetMkrFile.
//
// Every benchmark reports bytes_per_second (of the marker file), items_per_second
// (markers), per_marker (seconds per marker) and x_memchr: its speed as a
// fraction of the baseline's on the same file (0.25 means it takes four times
// as long as the memchr pass). Times are wall-clock times of the operation
// alone; setting up and tearing down sessions is not counted.
//
// The window's operations (FillMarkerList, navigation, Delete and Undo) are
// measured by window_bench.cpp on the same files.
#include "api/library_state.h"
#include "bench/bench_files.h"
#include "io/writer.h"
#include "markers.h"
#include "platform/headless/headless.h"
#include "session/load.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace mkr::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The session of the file loaded last, shared by the benchmarks that need a
// loaded file, so that each file is loaded (and held in memory) once at a time.
struct Loaded {
    std::string path;
    std::unique_ptr<Session> session;
};
SilentSink g_sink;
Loaded g_loaded;

Session& loadedSession(const BenchFile& f) {
    if (g_loaded.path != f.path || !g_loaded.session) {
        g_loaded.session.reset();
        g_loaded.session = std::make_unique<Session>(g_sink);
        loadMarkerFile(*g_loaded.session, f.path.c_str());
        g_loaded.path = f.path;
    }
    return *g_loaded.session;
}

double seconds(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The counters that every benchmark reports. bytes: the marker file's size
// (for the writer: the size written).
void report(benchmark::State& state, const BenchFile& f, std::uint64_t bytes, std::uint64_t markers,
            double totalSeconds) {
    const auto n = static_cast<std::int64_t>(state.iterations());
    state.SetBytesProcessed(n * static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(n * static_cast<std::int64_t>(markers));
    state.counters["per_marker"] = benchmark::Counter(
        static_cast<double>(markers),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (totalSeconds > 0 && n > 0)
        state.counters["x_memchr"] = baselineSeconds(f) / (totalSeconds / static_cast<double>(n));
}

void checkLoaded(benchmark::State& state, const Session& s, const BenchFile& f) {
    if (s.store.lastIndex + 1 != static_cast<std::int32_t>(f.markers) ||
        s.view.lastViewIndex != s.store.lastIndex)
        state.SkipWithError("the file did not load whole");
}

void baseline(benchmark::State& state, gen::Shape shape, std::uint64_t markers) {
    const BenchFile& f = benchFile(shape, markers);
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(countOpenParens(f.path.c_str()));
        double dt = seconds(t0);
        state.SetIterationTime(dt);
        total += dt;
    }
    report(state, f, f.bytes, f.markers, total);
}

// A load into a new session: what the library does the first time it is given
// a file. The session of the previous iteration is destroyed first (untimed),
// as a host's previous file is released before the next is read.
void loadFirst(benchmark::State& state, gen::Shape shape, std::uint64_t markers) {
    const BenchFile& f = benchFile(shape, markers);
    double total = 0;
    for (auto _ : state) {
        g_loaded = Loaded{};
        auto session = std::make_unique<Session>(g_sink);
        auto t0 = Clock::now();
        loadMarkerFile(*session, f.path.c_str());
        double dt = seconds(t0);
        state.SetIterationTime(dt);
        total += dt;
        checkLoaded(state, *session, f);
        g_loaded = Loaded{f.path, std::move(session)};
    }
    report(state, f, f.bytes, f.markers, total);
}

// Loading the file again into the session that holds it: the previous records
// are released first.
void reload(benchmark::State& state, gen::Shape shape, std::uint64_t markers) {
    const BenchFile& f = benchFile(shape, markers);
    Session& session = loadedSession(f);
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        loadMarkerFile(session, f.path.c_str());
        double dt = seconds(t0);
        state.SetIterationTime(dt);
        total += dt;
    }
    checkLoaded(state, session, f);
    report(state, f, f.bytes, f.markers, total);
}

// Through the host's export, MkrSetMkrFile, on the headless backend: what a
// host waits for, window and marker list included. Before each timed load a
// small file is loaded (untimed), which releases the previous records: each
// timed load takes new memory, as the first load of a large file does.
void apiLoad(benchmark::State& state, gen::Shape shape, std::uint64_t markers, bool first) {
    const BenchFile& f = benchFile(shape, markers);
    const BenchFile& small = benchFile(gen::Shape::NoLocations, 10000);
    g_loaded = Loaded{};
    LibraryState& lib = library();
    MkrExitMarkers();
    lib.setPlatform(createHeadlessPlatform());
    if (!first) MkrSetMkrFile(f.path.c_str(), "Ombrel", 0);
    double total = 0;
    int shown = 1;
    for (auto _ : state) {
        if (first) MkrSetMkrFile(small.path.c_str(), "Ombrel", 0);
        auto t0 = Clock::now();
        shown = MkrSetMkrFile(f.path.c_str(), "Ombrel", 0);
        double dt = seconds(t0);
        state.SetIterationTime(dt);
        total += dt;
    }
    if (shown != 1 || MkrGetTotalMarkers() != static_cast<int>(f.markers))
        state.SkipWithError("the file did not load whole");
    MkrExitMarkers();
    MkrSetMkrFile(small.path.c_str(), "Ombrel", 0); // the large file's records go
    report(state, f, f.bytes, f.markers, total);
}
void apiFirst(benchmark::State& state, gen::Shape shape, std::uint64_t markers) {
    apiLoad(state, shape, markers, true);
}
void apiReload(benchmark::State& state, gen::Shape shape, std::uint64_t markers) {
    apiLoad(state, shape, markers, false);
}

// ApplyFilter in criteria mode, every severity shown, with a message pattern
// that one marker in eight matches.
void filterPattern(benchmark::State& state, gen::Shape shape, std::uint64_t markers) {
    const BenchFile& f = benchFile(shape, markers);
    Session& session = loadedSession(f);
    if (session.pattern.compile("has no driver")) {
        state.SkipWithError("the pattern does not compile");
        return;
    }
    FilterCriteria criteria;
    criteria.useMessage = 1;
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ApplyFilter(session, &criteria);
        double dt = seconds(t0);
        state.SetIterationTime(dt);
        total += dt;
    }
    state.counters["shown"] = session.view.lastViewIndex + 1;
    report(state, f, f.bytes, f.markers, total);
    ApplyFilter(session, nullptr);
}

// Saving every marker to a new file next to the generated one.
void write(benchmark::State& state, gen::Shape shape, std::uint64_t markers) {
    const BenchFile& f = benchFile(shape, markers);
    Session& session = loadedSession(f);
    const std::string out = f.path + ".saved";
    double total = 0;
    std::uint64_t written = 0;
    for (auto _ : state) {
        unlink(out.c_str());
        auto t0 = Clock::now();
        bool ok = saveMarkerFile(session, out.c_str());
        double dt = seconds(t0);
        state.SetIterationTime(dt);
        total += dt;
        if (!ok) {
            state.SkipWithError("the writer failed");
            break;
        }
        struct stat st {};
        if (stat(out.c_str(), &st) == 0) written = static_cast<std::uint64_t>(st.st_size);
    }
    unlink(out.c_str());
    report(state, f, written, f.markers, total);
}

using Body = void (*)(benchmark::State&, gen::Shape, std::uint64_t);

void add(const char* name, Body body, gen::Shape shape, std::uint64_t markers) {
    std::string full = std::string(name) + "/" + gen::shapeName(shape) + "/" + sizeName(markers);
    auto* b = benchmark::RegisterBenchmark(
        full.c_str(), [=](benchmark::State& state) { body(state, shape, markers); });
    b->UseManualTime()->Unit(benchmark::kMillisecond);
    // An operation on a 1M-marker file takes long enough to measure once per
    // repetition (bench/run.sh asks for three and reports their median).
    if (markers >= 1000000)
        b->Iterations(name[0] == 'f' ? 5 : 1);
    else
        b->MinTime(0.2);
}

// Sizes from small to large; for each size every shape, and for each file the
// baseline first, then the operations on it.
const bool g_registered = [] {
    std::size_t count = 0;
    const std::uint64_t* n = sizes(count);
    const gen::Shape shapes[] = {gen::Shape::Typical, gen::Shape::Rules, gen::Shape::Files,
                                 gen::Shape::NoLocations, gen::Shape::HugeMessages};
    for (std::size_t i = 0; i < count; ++i) {
        for (gen::Shape shape : shapes) {
            add("baseline_memchr", baseline, shape, n[i]);
            add("load_first", loadFirst, shape, n[i]);
            add("reload", reload, shape, n[i]);
            if (shape == gen::Shape::Typical) {
                add("api_first", apiFirst, shape, n[i]);
                add("api_reload", apiReload, shape, n[i]);
            }
            add("filter_pattern", filterPattern, shape, n[i]);
            add("write", write, shape, n[i]);
        }
    }
    return true;
}();

} // namespace
} // namespace mkr::bench
