// Which markers of the loaded file the window shows.
#pragma once

#include <cstdint>

namespace mkr {

class Session;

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

// Rebuilds the session's view list from the markers of its store. With no
// criteria (default mode) every severity passes, no pattern applies, and the
// markers without locations are counted into the catch-all kind. With criteria,
// the rule selections, the kind selections (the kinds' used flags), the
// severity switches and, when useMessage is on, the session's compiled
// pattern on each short message decide. Returns 0 when some marker passed,
// else the result of the message shown. Call it only while the store's
// kindSetIndex is 0 or more.
int ApplyFilter(Session& session, const FilterCriteria* criteria);

} // namespace mkr
