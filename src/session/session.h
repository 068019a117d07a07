// Everything that one library instance knows about the loaded marker file: the
// records, the object-kind sets, the rule list, the view list, the kept filter
// values and the compiled message pattern. The library keeps one Session;
// tests and tools make their own.
#pragma once

#include "filter/filter.h"
#include "filter/regex.h"
#include "session/view_list.h"
#include "store/marker_store.h"
#include "store/messages.h"
#include "store/object_kinds.h"

#include <optional>
#include <string>

namespace mkr {

class Session {
  public:
    explicit Session(MessageSink& messages) : messages(&messages) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    MessageSink* messages;
    MarkerStore store;
    ObjectKindSets kindSets;
    RuleList rules;
    ViewList view;
    FilterSettings filterSettings;
    CompiledPattern pattern;
    // The path of the loaded file; none when no file is held.
    std::optional<std::string> markerFileName;
};

} // namespace mkr
