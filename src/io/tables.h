// The tools and classes that marker files may name, and which object-kind set
// each pair of them selects.
#pragma once

#include <cstdint>

namespace mkr {

constexpr int kToolCount = 8;
constexpr int kClassCount = 14;

extern const char* const kToolTable[kToolCount];
extern const char* const kClassTable[kClassCount];

// The object-kind set that a tool selects before its class is known.
extern const std::int8_t kToolKindSet[kToolCount];
// The set of each allowed pair of tool and class; -1 when the pair is not allowed.
extern const std::int8_t kToolClassKindSet[kToolCount][kClassCount];

// The name of the location kind field for a kind set: "local_symbol" for set
// 11, "object_kind" for every other (and for -1).
const char* kindFieldName(int kindSetIndex);

// Row of name in the table (ASCII letters compared without regard to case), or -1.
int findTool(const char* name);
int findClass(const char* name);
bool equalIgnoringCase(const char* a, const char* b);

} // namespace mkr
