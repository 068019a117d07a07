// Writes synthetic marker files in the library's own layout (the one that Save
// produces), for benchmarks and load tests. The output depends only on the
// options: the same options and seed give the same bytes on every machine.
#pragma once

#include <cstdint>
#include <string>

namespace mkr::gen {

// Raised whenever a change to the generator changes its output, so that files
// cached under a name that carries it are made anew.
constexpr int kGeneratorVersion = 1;

// The shapes of file that the benchmarks measure.
enum class Shape {
    Typical,      // a few hundred rules, a few hundred source files, 1-3 locations
    Rules,        // 100,000 distinct rule names
    Files,        // 50,000 distinct source files
    NoLocations,  // long messages and no location field at all
    HugeMessages, // like Typical, and every hugeEvery-th long message is hugeBytes long
};

struct Options {
    std::uint64_t markers = 1000;
    std::uint64_t seed = 1;
    std::uint32_t rules = 300; // distinct rule names (R0 .. R<rules-1>)
    std::uint32_t files = 200; // distinct source file names
    Shape shape = Shape::Typical;
    std::uint64_t hugeEvery = 1000;     // HugeMessages: one marker in this many
    std::uint64_t hugeBytes = 1u << 20; // HugeMessages: length of that long message
    bool locations = true;              // false: no location field (NoLocations)
};

// The shape's name as the command line spells it ("typical", "rules", "files",
// "nolocations", "hugemessages").
const char* shapeName(Shape shape);
bool parseShape(const char* text, Shape& shape);

// Options for a shape at a number of markers: the shape's rule and file counts,
// and locations off for NoLocations.
Options optionsFor(Shape shape, std::uint64_t markers, std::uint64_t seed = 1);

// Writes the file. Returns the number of bytes written, or -1 when the file
// cannot be created or written (errno tells why).
long long writeMarkerFile(const Options& options, const char* path);

// Writes the file into text instead (small files, tests).
void generateMarkerText(const Options& options, std::string& text);

} // namespace mkr::gen
