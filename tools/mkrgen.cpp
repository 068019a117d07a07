// mkrgen: writes a synthetic marker file in the layout that Save produces, for
// benchmarks and load tests. The same options and seed give the same file.
//
//   mkrgen [--markers N] [--seed S] [--shape SHAPE] [--rules N] [--files N]
//          [--huge-every N] [--huge-bytes N] OUTPUT.mkr
//
// SHAPE is one of typical (default), rules (100,000 distinct rule names),
// files (50,000 distinct source files), nolocations (no location fields) and
// hugemessages (one long message of --huge-bytes, default 1 MiB, in every
// --huge-every markers, default 1000). --rules and --files override the
// shape's counts (300 rule names and 200 files unless the shape says more).
#include "tools/marker_gen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace {

const char kUsage[] =
    "usage: mkrgen [--markers N] [--seed S] [--shape typical|rules|files|nolocations|"
    "hugemessages]\n              [--rules N] [--files N] [--huge-every N] "
    "[--huge-bytes N] OUTPUT.mkr\n"
    "Writes a marker file of N markers (default 1000) in the given shape, the same for\n"
    "the same seed, for benchmarks and tests.\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

bool number(const char* text, std::uint64_t& value) {
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno || end == text || *end || text[0] == '-') return false;
    value = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    mkr::gen::Shape shape = mkr::gen::Shape::Typical;
    std::uint64_t markers = 1000, seed = 1;
    std::optional<std::uint64_t> rules, files, hugeEvery, hugeBytes;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        std::uint64_t v = 0;
        if (std::strcmp(arg, "--shape") == 0) {
            if (!value || !mkr::gen::parseShape(value, shape)) return usage();
            ++i;
            continue;
        }
        std::uint64_t* target = nullptr;
        std::optional<std::uint64_t>* optional = nullptr;
        if (std::strcmp(arg, "--markers") == 0)
            target = &markers;
        else if (std::strcmp(arg, "--seed") == 0)
            target = &seed;
        else if (std::strcmp(arg, "--rules") == 0)
            optional = &rules;
        else if (std::strcmp(arg, "--files") == 0)
            optional = &files;
        else if (std::strcmp(arg, "--huge-every") == 0)
            optional = &hugeEvery;
        else if (std::strcmp(arg, "--huge-bytes") == 0)
            optional = &hugeBytes;
        if (target || optional) {
            if (!value || !number(value, v)) return usage();
            ++i;
            if (target)
                *target = v;
            else
                *optional = v;
            continue;
        }
        if (arg[0] == '-' || path) return usage();
        path = arg;
    }
    if (!path) return usage();
    // The shape's counts first; explicit counts win, in whatever order given.
    mkr::gen::Options o = mkr::gen::optionsFor(shape, markers, seed);
    for (auto [given, field] : {std::pair{&rules, &o.rules}, std::pair{&files, &o.files}}) {
        if (!*given) continue;
        if (**given == 0 || **given > 0xFFFFFFFFu) return usage();
        *field = static_cast<std::uint32_t>(**given);
    }
    if (hugeEvery) o.hugeEvery = *hugeEvery;
    if (hugeBytes) o.hugeBytes = *hugeBytes;

    long long bytes = mkr::gen::writeMarkerFile(o, path);
    if (bytes < 0) {
        std::fprintf(stderr, "mkrgen: cannot write %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "mkrgen: %s: %llu markers, %s shape, %lld bytes\n", path,
                 static_cast<unsigned long long>(o.markers), mkr::gen::shapeName(o.shape), bytes);
    return 0;
}
