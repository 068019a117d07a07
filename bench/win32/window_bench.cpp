// The marker window at scale on the real Win32 controls (run under Wine or
// Windows): for views of 1k, 100k and 1M markers, the time to fill the
// marker list after a load and draw it, to scroll it to the middle, and to
// step to the next marker, with the rows that the list-view read from the
// view model for it. A flat figure across sizes shows that the operation does
// not grow with the number of markers. Times are measured, never asserted.
//
//   win32_window_bench [--quick | --only N] [DIRECTORY]   (files are made there once)
#include "api/library_state.h"
#include "markers.h"
#include "platform/win32/win32_backend.h"
#include "tools/marker_gen.h"
#include "window/mkr_dialog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Runs what is waiting, paints included: what the user would see next.
void settle(HWND window) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    UpdateWindow(window);
}

template <class Op> double medianMicros(int runs, Op op) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        op();
        times.push_back(since(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    bool quick = false;
    std::uint64_t only = 0;
    std::string directory = ".";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = std::strtoull(argv[++i], nullptr, 10);
        else
            directory = argv[i];
    }
    using namespace mkr;
    DrivenPlatform driven = createDrivenPlatform("win32");
    if (!driven.platform) {
        std::fprintf(stderr, "no Win32 backend in this build\n");
        return 1;
    }
    library().setPlatform(std::move(driven.platform));

    std::printf("| markers | load (MkrSetMkrFile) | fill and draw | rows read | scroll to middle "
                "and draw | rows read | Next Marker and draw |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
    std::vector<std::uint64_t> sizes{1000, 100000, 1000000};
    if (quick) sizes.pop_back();
    if (only) sizes = {only};
    for (std::uint64_t n : sizes) {
        std::string path = directory + "/win32_bench_" + std::to_string(n) + ".mkr";
        if (!std::ifstream(path).good())
            gen::writeMarkerFile(gen::optionsFor(gen::Shape::Typical, n), path.c_str());
        auto start = Clock::now();
        if (MkrSetMkrFile(path.c_str(), "Ombrel", 0) != 1) {
            std::fprintf(stderr, "%s: not loaded\n", path.c_str());
            return 1;
        }
        double load = since(start);
        if (!MkrIsWindowVisible()) MkrShowWindow();
        CMkrDialog& window = *library().window;
        auto* list = win32::asVirtualList(window.window().listBox(kCtlMarkerList));
        HWND hwnd = static_cast<win32::Win32Window&>(window.window()).handle();
        settle(hwnd);

        // The fill alone: the list takes the view's size, reads no row until it draws.
        long long filledRows = 0;
        double fill = medianMicros(15, [&] {
            window.FillMarkerList();
            settle(hwnd);
            filledRows = list->rowsRead();
        });
        long long scrolledRows = 0;
        double scroll = medianMicros(15, [&] {
            list->setTopIndex(0);
            settle(hwnd);
            long long before = list->rowsRead();
            list->setTopIndex(static_cast<int>(n / 2));
            settle(hwnd);
            scrolledRows = list->rowsRead() - before;
        });
        window.OnCommand(kCmdFirstMarker);
        settle(hwnd);
        double next = medianMicros(101, [&] {
            window.OnCommand(kCmdNextMarker);
            settle(hwnd);
        });
        std::printf("| %llu | %.0f ms | %.2f ms | %lld | %.2f ms | %lld | %.2f ms |\n",
                    static_cast<unsigned long long>(n), load / 1000, fill / 1000, filledRows,
                    scroll / 1000, scrolledRows, next / 1000);
        std::fflush(stdout);
    }
    MkrExitMarkers();
    library().setPlatform(nullptr);
    return 0;
}
