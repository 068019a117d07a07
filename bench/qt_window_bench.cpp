// The marker window on the Qt backend, drawn offscreen: what opening a file
// of 1M markers costs beyond the core's load, what the list costs per row
// whatever the messages' length, and Next Marker and scrolling on 1M rows.
// Every window operation is timed with the drawing of the window (a grab,
// which paints every visible row), so that no cost hides in a later paint.
//
//   BM_CoreReload        loadMarkerFile into a session that holds the file
//   BM_QtReloadShown     MkrSetMkrFile into the shown Qt window, then drawn
//   BM_QtNextMarker      MkrNextMarker, then drawn
//   BM_QtScroll          the list's top row moved far, then drawn
//   BM_QtListByLength    1M rows of 8 to 4096 bytes set into a list and drawn;
//                        list_bytes_per_row is the heap it took per row
#include "api/library_state.h"
#include "bench/bench_files.h"
#include "markers.h"
#include "platform/driver.h"
#include "session/load.h"
#include "window/mkr_dialog.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <random>
#include <string>

namespace mkr::bench {
namespace {

using Clock = std::chrono::steady_clock;

void useQt() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MARKERS_QT_MODULE", MKR_QT_MODULE_PATH, 0);
}

std::size_t heapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

QWidget* shown(int templateId) {
    const QString name = QStringLiteral("markers_window_%1").arg(templateId);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

// Paints the window as the screen would show it.
void draw() {
    QApplication::processEvents();
    if (QWidget* w = shown(kDlgMarkers)) benchmark::DoNotOptimize(w->grab());
}

// The library on the Qt platform, with the file loaded and the window shown.
void openQt(const BenchFile& f) {
    static std::string loaded;
    useQt();
    LibraryState& lib = library();
    if (loaded == f.path && lib.window && lib.platform().name() == "qt") return;
    MkrExitMarkers();
    DrivenPlatform qt = createDrivenPlatform("qt");
    if (!qt.platform) std::abort();
    lib.setPlatform(std::move(qt.platform));
    MkrSetMkrFile(f.path.c_str(), "Ombrel", 0);
    MkrShowWindow();
    draw();
    loaded = f.path;
}

void perOp(benchmark::State& state, std::uint64_t markers) {
    state.counters["markers"] = static_cast<double>(markers);
    state.counters["per_op"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const BenchFile& fileOf(benchmark::State& state) {
    return benchFile(gen::Shape::Typical, static_cast<std::uint64_t>(state.range(0)));
}

void BM_CoreReload(benchmark::State& state) {
    const BenchFile& f = fileOf(state);
    SilentSink sink;
    Session session(sink);
    loadMarkerFile(session, f.path.c_str());
    for (auto _ : state)
        loadMarkerFile(session, f.path.c_str());
    perOp(state, f.markers);
}

void BM_QtReloadShown(benchmark::State& state) {
    const BenchFile& f = fileOf(state);
    openQt(f);
    for (auto _ : state) {
        MkrSetMkrFile(f.path.c_str(), "Ombrel", 0);
        draw();
    }
    perOp(state, f.markers);
}

void BM_QtNextMarker(benchmark::State& state) {
    const BenchFile& f = fileOf(state);
    openQt(f);
    for (auto _ : state) {
        MkrNextMarker();
        draw();
    }
    perOp(state, f.markers);
}

void BM_QtScroll(benchmark::State& state) {
    const BenchFile& f = fileOf(state);
    openQt(f);
    ListBox* list = library().window->window().listBox(kCtlMarkerList);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> row(0, list->count() - 1);
    for (auto _ : state) {
        list->setTopIndex(row(random));
        draw();
    }
    perOp(state, f.markers);
}

// Rows of one length, made on demand: the source holds one text.
class SameRows final : public RowSource {
  public:
    SameRows(int count, std::size_t length) : count_(count), text_(length, 'm') {}
    int rowCount() const override { return count_; }
    std::string_view rowText(int) const override { return text_; }

  private:
    int count_;
    std::string text_;
};

class NoEvents final : public WindowHandler {
  public:
    void onEvent(Window&, const Event&) override {}
};

void BM_QtListByLength(benchmark::State& state) {
    useQt();
    const int rows = 1000000;
    const auto length = static_cast<std::size_t>(state.range(0));
    MkrExitMarkers();
    DrivenPlatform qt = createDrivenPlatform("qt");
    if (!qt.platform) std::abort();
    NoEvents handler;
    std::unique_ptr<Window> window =
        qt.platform->createWindow({kDlgMarkers, nullptr, true}, handler);
    ListBox* list = window->listBox(kCtlMarkerList);
    SameRows source(rows, length);
    double bytes = 0;
    for (auto _ : state) {
        list->setSource(nullptr);
        draw();
        std::size_t before = heapInUse();
        list->setSource(&source);
        list->setHorizontalExtent(static_cast<int>(length) * 7);
        list->setCurrentSelection(rows / 2);
        draw();
        bytes = static_cast<double>(heapInUse()) - static_cast<double>(before);
    }
    state.counters["list_bytes_per_row"] = bytes / rows;
    state.counters["length"] = static_cast<double>(length);
    perOp(state, rows);
    list->setSource(nullptr);
}

BENCHMARK(BM_CoreReload)->Arg(1000000)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtReloadShown)->Arg(1000000)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtNextMarker)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QtScroll)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QtListByLength)->Arg(8)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace mkr::bench
