/*
 * Defines the names of the tools and classes a marker file may hold, the object-kind set each tool
 * selects alone and each tool and class pair selects, and lookups by name. Rows of the pair table
 * follow kToolTable order and its columns follow kClassTable order; for example, Ombrel with BODY
 * gives set 1.
 */
#include "io/tables.h"

namespace mkr {

const char* const kToolTable[kToolCount] = {"Ombrel",     "NetOmbrel", "CellOmbrel", "RQ/Halvard",
                                            "Trundle-QP", "Varnel",    "Zentrix",    "RQX"};

const char* const kClassTable[kClassCount] = {
    "GRAPHICAL", "BODY",   "LOGICAL",   "PHYSICAL", "VERILOG", "LIBRARY", "CROSS_VIEW",
    "LAYOUT",    "SYMBOL", "SCHEMATIC", "ABSTRACT", "TAMBRIN", "RQX",     "HALVARD"};

const std::int8_t kToolKindSet[kToolCount] = {2, 4, 9, 11, 12, 13, 14, 11};

// clang-format off
const std::int8_t kToolClassKindSet[kToolCount][kClassCount] = {
    //  GRA BOD LOG PHY VER LIB CRO LAY SYM SCH ABS TAM RQX HAL
    {    0,  1,  2,  3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, // Ombrel
    {   -1, -1, -1, -1,  4, -1, -1, -1, -1, -1, -1, -1, -1, -1}, // NetOmbrel
    {   -1, -1, -1, -1, -1,  5,  6,  7,  8,  9, 10, -1, -1, -1}, // CellOmbrel
    {   -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 11, 11, 11}, // RQ/Halvard
    {   -1, -1, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, // Trundle-QP
    {   -1, -1, -1, -1, -1, -1, -1, -1, -1, 13, -1, -1, -1, -1}, // Varnel
    {   -1, -1, -1, -1, -1, -1, -1, -1, -1, 14, -1, -1, -1, -1}, // Zentrix
    {   -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 15, 15, 15}, // RQX
};
// clang-format on

const char* kindFieldName(int kindSetIndex) {
    // Only set 11 gets "local_symbol". RQ/Halvard selects it with TAMBRIN, RQX or HALVARD, and RQX
    // selects it before its class is known.
    return kindSetIndex == 11 ? "local_symbol" : "object_kind";
}

bool equalIgnoringCase(const char* a, const char* b) {
    // Only ASCII A to Z are lowered; bytes above 127 must match exactly.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (;; ++a, ++b) {
        if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b)))
            return false;
        // The end is tested after the compare, so a prefix fails against the longer string's next
        // letter. For "rqx" against "RQX", all three letters match, then both terminators match
        // and the call returns true.
        if (!*a) return true;
    }
}

// Linear scan in which the first row that matches wins.
int findTool(const char* name) {
    for (int i = 0; i < kToolCount; ++i)
        if (equalIgnoringCase(name, kToolTable[i])) return i;
    return -1;
}

int findClass(const char* name) {
    for (int i = 0; i < kClassCount; ++i)
        if (equalIgnoringCase(name, kClassTable[i])) return i;
    return -1;
}

} // namespace mkr
