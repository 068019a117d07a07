/*
 * Makes the generated marker files that the benchmarks read and times the memchr baseline they are
 * compared with. benchFile builds a path from shape, size and generator version under
 * cacheDirectory, and generates the file only when stat finds nothing there. Its result is kept
 * per shape and size for the rest of the process. baselineSeconds times countOpenParens on such a
 * file and keeps the best time per path. Any failure ends the process through die.
 */
#include "bench/bench_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef MKR_BENCH_CACHE_DIR
#define MKR_BENCH_CACHE_DIR "bench-data"
#endif

namespace mkr::bench {

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "benchmark: %s\n", what.c_str());
    std::exit(1);
}

std::uint64_t sizeOf(const std::string& path) {
    struct stat st {};
    // A failed stat returns 0, so benchFile treats a missing file and an empty one alike: both get
    // generated.
    if (stat(path.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

} // namespace

std::string cacheDirectory() {
    const char* env = std::getenv("MKR_BENCH_DATA");
    return env && *env ? env : MKR_BENCH_CACHE_DIR;
}

const std::uint64_t* sizes(std::size_t& count) {
    static const std::uint64_t kAll[] = {10000, 100000, 1000000};
    count = 3;
    if (const char* env = std::getenv("MKR_BENCH_MAX_MARKERS")) {
        std::uint64_t max = std::strtoull(env, nullptr, 10);
        // kAll is ascending, so counting the sizes up to max keeps a prefix. With
        // MKR_BENCH_MAX_MARKERS=100000, count is 2. A value below 10000, or text that strtoull
        // reads as 0, leaves count at 0.
        count = static_cast<std::size_t>(std::count_if(std::begin(kAll), std::end(kAll),
                                                       [&](std::uint64_t n) { return n <= max; }));
    }
    return kAll;
}

std::string sizeName(std::uint64_t markers) {
    // Millions are tested first, so 1000000 gives "1M" rather than "1000k"; 2500 gives "2500".
    if (markers % 1000000 == 0) return std::to_string(markers / 1000000) + "M";
    if (markers % 1000 == 0) return std::to_string(markers / 1000) + "k";
    return std::to_string(markers);
}

const BenchFile& benchFile(gen::Shape shape, std::uint64_t markers) {
    // References into a std::map stay valid as later entries are added, so callers may keep the
    // returned reference.
    static std::map<std::pair<int, std::uint64_t>, BenchFile> files;
    auto key = std::make_pair(static_cast<int>(shape), markers);
    auto it = files.find(key);
    if (it != files.end()) return it->second;

    const std::string dir = cacheDirectory();
    // EEXIST is accepted so that a directory left by an earlier run is reused.
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) die("cannot create " + dir);
    BenchFile f;
    f.markers = markers;
    f.path = dir + "/" + gen::shapeName(shape) + "-" + sizeName(markers) + "-v" +
             std::to_string(gen::kGeneratorVersion) + ".mkr";
    f.bytes = sizeOf(f.path);
    if (f.bytes == 0) {
        // Written under a temporary name, so that an interrupted run leaves no
        // half file behind under the final one.
        std::string tmp = f.path + ".tmp";
        std::fprintf(stderr, "benchmark: generating %s ...\n", f.path.c_str());
        if (gen::writeMarkerFile(gen::optionsFor(shape, markers), tmp.c_str()) < 0 ||
            std::rename(tmp.c_str(), f.path.c_str()) != 0)
            die("cannot write " + f.path);
        f.bytes = sizeOf(f.path);
    }
    return files.emplace(key, f).first->second;
}

std::uint64_t countOpenParens(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) die(std::string("cannot open ") + path);
    struct stat st {};
    fstat(fd, &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping outlives the descriptor, so it can be closed at once.
    close(fd);
    if (map == MAP_FAILED) die(std::string("cannot map ") + path);
    madvise(map, size, MADV_SEQUENTIAL);
    const char* p = static_cast<const char*>(map);
    const char* end = p + size;
    std::uint64_t count = 0;
    while ((p = static_cast<const char*>(std::memchr(p, '(', static_cast<std::size_t>(end - p))))) {
        ++count;
        // Stepping past the match makes memchr resume after it; the loop ends when memchr returns
        // null.
        ++p;
    }
    munmap(map, size);
    return count;
}

double baselineSeconds(const BenchFile& file) {
    static std::map<std::string, double> measured;
    auto it = measured.find(file.path);
    if (it != measured.end()) return it->second;
    double best = 1e30, total = 0;
    // Runs at least 3 times, then continues while the total is under 0.5 s, up to 7 runs. Runs of
    // 0.1 s stop after 5.
    for (int run = 0; run < 7 && (run < 3 || total < 0.5); ++run) {
        auto t0 = std::chrono::steady_clock::now();
        std::uint64_t n = countOpenParens(file.path.c_str());
        std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        if (n == 0) die("no \"(\" in " + file.path);
        // Keeps the fastest run, not the mean.
        best = std::min(best, dt.count());
        total += dt.count();
    }
    measured[file.path] = best;
    return best;
}

} // namespace mkr::bench
