// Which markers of the loaded file the window shows.
#pragma once

#include "store/messages.h"
#include "store/object_kinds.h"
#include "store/records.h"

#include <cstdint>
#include <span>

namespace mkr {

class CompiledPattern;

// The filter dialog's kept values, for the life of the library.
struct FilterSettings {
    std::int32_t showInfo = 1;
    std::int32_t showOverSight = 1;
    std::int32_t showError = 1;
    std::int32_t showWarning = 1;
    char messagePattern[100] = ""; // at most 99 characters
};

// The criteria of one filter run (0 off, non-zero on).
struct FilterCriteria {
    std::int32_t exclude = 0;
    std::int32_t showInfo = 1;
    std::int32_t showOverSight = 1;
    std::int32_t showError = 1;
    std::int32_t showWarning = 1;
    std::int32_t useMessage = 0;
};

// Severity codes and their check boxes.
enum Severity : std::int32_t {
    kSeverityInfo = 10,
    kSeverityOverSight = 20,
    kSeverityWarning = 30,
    kSeverityError = 40,
};

// Which markers of a loaded file pass: walks the markers from first in file
// order and writes each one that passes into slots (which has room for every
// marker); answers how many did. With no criteria (default mode) every
// severity passes, no pattern applies, and the markers without locations are
// counted into the catch-all kind (the last of kinds, which must not be empty).
// With criteria, the rule selections, the kind selections (the kinds' used
// flags), the severity switches and, when useMessage is on, pattern on each
// short message decide. A marker of an unknown severity is skipped with a
// message. The rule selections are read from ruleOn by each marker's
// ruleOrdinal (its entry's selected flag, copied into a compact array); a
// marker whose ordinal lies beyond ruleOn reads its entry's flag.
std::size_t selectMarkers(Marker* first, ObjectKindSet& kinds, const FilterCriteria* criteria,
                          CompiledPattern& pattern, MessageSink& messages, std::span<Marker*> slots,
                          std::span<const std::uint8_t> ruleOn = {});

} // namespace mkr
