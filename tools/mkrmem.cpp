// mkrmem: loads a marker file twice in one process, the way the library does,
// and prints the peak and the current resident memory after each load
// (VmHWM and VmRSS of /proc/self/status), also as ratios to the file size.
// The peak is reset before the second load where the system allows it, so
// that the second line shows that load's own peak.
//
//   mkrmem FILE.mkr [LOADS]     (LOADS: how many loads, 2 when not given)
#include "session/load.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The value of a "Name:   123 kB" line of /proc/self/status, in bytes; -1 when absent.
long long statusBytes(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(name);
    while (std::getline(in, line)) {
        if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':')
            return std::stoll(line.substr(n + 1)) * 1024;
    }
    return -1;
}

// Resets VmHWM to the current RSS (Linux 4.0 and later).
bool resetPeak() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// User and system processor time so far, in seconds: of the process (every
// thread), or of the calling thread alone where the system tells it (the
// load's own thread, whatever else the machine runs: the figure that noise
// from other programs changes least).
rusage usage(bool thisThread) {
    rusage u{};
#ifdef RUSAGE_THREAD
    getrusage(thisThread ? RUSAGE_THREAD : RUSAGE_SELF, &u);
#else
    (void)thisThread;
    getrusage(RUSAGE_SELF, &u);
#endif
    return u;
}
double cpuSeconds(bool thisThread = false) {
    rusage u = usage(thisThread);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}
// Page faults that the calling thread took so far.
long faults() {
    return usage(true).ru_minflt;
}

double mib(long long bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void line(const char* label, double seconds, double cpu, double cpuMain, long pageFaults,
          long long fileSize) {
    long long peak = statusBytes("VmHWM"), now = statusBytes("VmRSS");
    std::printf("%-12s %6.3f s (cpu %6.3f s, load thread %6.3f s, %ld page faults)  peak %7.1f "
                "MiB (%.2fx file)  resident %7.1f MiB (%.2fx file)\n",
                label, seconds, cpu, cpuMain, pageFaults, mib(peak),
                static_cast<double>(peak) / static_cast<double>(fileSize), mib(now),
                static_cast<double>(now) / static_cast<double>(fileSize));
}

} // namespace

int main(int argc, char** argv) {
    const int loads = argc == 3 ? std::atoi(argv[2]) : 2;
    if (argc < 2 || argc > 3 || loads < 1) {
        std::fprintf(stderr, "usage: mkrmem FILE.mkr [LOADS]\n");
        return 2;
    }
    struct stat st {};
    if (stat(argv[1], &st) != 0 || st.st_size <= 0) {
        std::fprintf(stderr, "mkrmem: cannot read %s\n", argv[1]);
        return 1;
    }
    const long long fileSize = static_cast<long long>(st.st_size);
    mkr::SilentSink sink;
    mkr::Session session(sink);
    std::printf("file %s: %.1f MiB\n", argv[1], mib(fileSize));
    line("start", 0, 0, 0, 0, fileSize);
    for (int i = 1; i <= loads; ++i) {
        if (i > 1 && !resetPeak()) std::printf("(peak cannot be reset: later peaks are overall)\n");
        auto t0 = std::chrono::steady_clock::now();
        double c0 = cpuSeconds(), m0 = cpuSeconds(true);
        long f0 = faults();
        mkr::loadMarkerFile(session, argv[1]);
        std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        const double cpu = cpuSeconds() - c0, cpuMain = cpuSeconds(true) - m0;
        const std::string label = i == 1   ? "first load"
                                  : i == 2 ? "second load"
                                           : "load " + std::to_string(i);
        line(label.c_str(), dt.count(), cpu, cpuMain, faults() - f0, fileSize);
    }
    std::printf("%d markers, %d shown, %d rule names\n", session.store.lastIndex + 1,
                session.view.lastViewIndex + 1, session.rules.ruleCount);
    return session.view.lastViewIndex >= 0 ? 0 : 1;
}
