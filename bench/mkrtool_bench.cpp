// mkrtool at scale: the whole program, as a build pipeline runs it, on the
// typical files of 10k, 100k and 1M markers (the files of core_bench.cpp):
// `mkrtool export --format sarif FILE` and `mkrtool check FILE`, their output
// to /dev/null.
//
// Each runs mkrtool as a child process and reports, besides the wall-clock
// time, bytes_per_second and items_per_second (of the marker file), x_memchr
// (its speed as a fraction of mapping the file and counting its "(" bytes) and
// the child's peak resident memory: peak_MiB, and peak_x_file, that peak as a
// multiple of the file's size.
#include "bench/bench_files.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef MKRTOOL_PATH
#define MKRTOOL_PATH "mkrtool"
#endif

namespace mkr::bench {
namespace {

struct ChildRun {
    double seconds = 0;
    double peakBytes = 0;
    int status = -1;
};

// Runs mkrtool with args, its standard output to /dev/null.
ChildRun runMkrtool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string program = MKRTOOL_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ChildRun run;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0; // KiB on Linux
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void command(benchmark::State& state, const std::vector<std::string>& options,
             std::uint64_t markers) {
    const BenchFile& f = benchFile(gen::Shape::Typical, markers);
    std::vector<std::string> args = options;
    args.push_back(f.path);
    double total = 0, peak = 0;
    for (auto _ : state) {
        ChildRun r = runMkrtool(args);
        if (r.status != 0) {
            state.SkipWithError("mkrtool failed");
            return;
        }
        state.SetIterationTime(r.seconds);
        total += r.seconds;
        peak = std::max(peak, r.peakBytes);
    }
    const auto n = static_cast<std::int64_t>(state.iterations());
    state.SetBytesProcessed(n * static_cast<std::int64_t>(f.bytes));
    state.SetItemsProcessed(n * static_cast<std::int64_t>(f.markers));
    if (n > 0 && total > 0)
        state.counters["x_memchr"] = baselineSeconds(f) / (total / static_cast<double>(n));
    state.counters["peak_MiB"] = peak / (1024.0 * 1024.0);
    state.counters["peak_x_file"] = peak / static_cast<double>(f.bytes);
}

const bool g_registered = [] {
    std::size_t count = 0;
    const std::uint64_t* n = sizes(count);
    struct Command {
        const char* name;
        std::vector<std::string> options;
    };
    const Command commands[] = {
        {"mkrtool_export_sarif", {"export", "--format", "sarif"}},
        {"mkrtool_check", {"check"}},
    };
    for (std::size_t i = 0; i < count; ++i) {
        for (const Command& c : commands) {
            std::string name = std::string(c.name) + "/typical/" + sizeName(n[i]);
            auto* b = benchmark::RegisterBenchmark(
                name.c_str(), [options = c.options, markers = n[i]](benchmark::State& state) {
                    command(state, options, markers);
                });
            b->UseManualTime()->Unit(benchmark::kMillisecond);
            if (n[i] >= 1000000)
                b->Iterations(1);
            else
                b->MinTime(0.5);
        }
    }
    return true;
}();

} // namespace
} // namespace mkr::bench
