// Shared by the benchmark programs: the generated marker files they measure
// (made on first use in a cache directory, then reused) and the baseline that
// every figure is compared with: mapping the same file and counting its "("
// bytes with memchr, the least that any reader of the file must do.
#pragma once

#include "tools/marker_gen.h"

#include <cstdint>
#include <string>

namespace mkr::bench {

// Where generated files live: $MKR_BENCH_DATA, else bench-data in the build
// directory.
std::string cacheDirectory();

// The marker counts measured by default, smallest first: 10k, 100k, 1M, or only
// those up to $MKR_BENCH_MAX_MARKERS when it is set (the quick mode).
const std::uint64_t* sizes(std::size_t& count);
// "10k", "100k", "1M".
std::string sizeName(std::uint64_t markers);

struct BenchFile {
    std::string path;
    std::uint64_t bytes = 0;
    std::uint64_t markers = 0;
};

// The file of a shape and size (seed 1), generated when it is not in the
// cache yet. Aborts the program with a message when it cannot be written.
const BenchFile& benchFile(gen::Shape shape, std::uint64_t markers);

// Maps path, counts its "(" bytes with memchr, unmaps it. Returns the count.
std::uint64_t countOpenParens(const char* path);

// Seconds that countOpenParens takes on the file: the best of a few runs,
// measured once per file and process.
double baselineSeconds(const BenchFile& file);

} // namespace mkr::bench
