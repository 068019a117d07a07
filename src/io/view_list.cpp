/*
 * Builds a list of the rule names found in markers' long messages, each name being the text
 * between the first "(" and the next ")". collect gives each distinct name one arena entry that
 * counts its markers, links the entries in name order and points every marker at its entry.
 * takeOut and putBack unlink and relink an entry without freeing it.
 */
#include "io/view_list.h"

#include <algorithm>
#include <cstring>

namespace mkr {

// "a (b) c" gives "b" and "x()" gives an empty name, which still counts. Null text, or no ")"
// after the "(", gives nullopt. The view points into text.
std::optional<std::string_view> ruleNameOf(const char* text) {
    if (!text) return std::nullopt;
    const char* open = std::strchr(text, '(');
    if (!open) return std::nullopt;
    const char* close = std::strchr(open + 1, ')');
    if (!close) return std::nullopt;
    return std::string_view(open + 1, static_cast<std::size_t>(close - open - 1));
}

void RuleList::collect(Marker* firstMarker) {
    // Releasing the arena frees every old entry; the loop then resets the ruleEntry of every
    // marker in the chain.
    clear();
    // Each marker finds its entry through a hash index; the list is sorted once
    // at the end, so many distinct names load as fast per marker as a few.
    std::unordered_map<std::string_view, RuleEntry*> byName;
    std::vector<RuleEntry*> entries;
    for (Marker* m = firstMarker; m; m = m->next) {
        std::optional<std::string_view> name = ruleNameOf(m->longMessage);
        if (!name) {
            m->ruleEntry = nullptr;
            continue;
        }
        // Keys view the markers' own texts and live only for this call; each entry keeps an arena
        // copy.
        auto [it, fresh] = byName.try_emplace(*name, nullptr);
        if (fresh) {
            RuleEntry* e = arena_.make<RuleEntry>();
            e->ruleName = arena_.copyText(name->data(), name->size());
            e->selected = 1;
            e->markerCount = 0;
            it->second = e;
            entries.push_back(e);
        }
        ++it->second->markerCount;
        m->ruleEntry = it->second;
    }
    // Names are distinct, so this byte order is total.
    std::sort(entries.begin(), entries.end(), [](const RuleEntry* a, const RuleEntry* b) {
        return std::string_view(a->ruleName) < std::string_view(b->ruleName);
    });
    // With no entries, head stays null from clear.
    RuleEntry* previous = nullptr;
    for (RuleEntry* e : entries) {
        e->previous = previous;
        if (previous)
            previous->next = e;
        else
            head = e;
        previous = e;
    }
    ruleCount = static_cast<std::int32_t>(entries.size());
}

void RuleList::clear() noexcept {
    head = nullptr;
    ruleCount = 0;
    arena_.release();
}

// The entry keeps its own previous and next links, so putBack can find its place again.
void RuleList::takeOut(RuleEntry* entry) {
    --ruleCount;
    if (head == entry) head = entry->next;
    if (entry->previous) entry->previous->next = entry->next;
    if (entry->next) entry->next->previous = entry->previous;
}

// The neighbours must be as they were when the entry was taken out, so entries return in the
// reverse order of their removal. From A-B-C-D, take out B then C, then put back C and then B.
void RuleList::putBack(RuleEntry* entry) {
    if (entry->previous)
        entry->previous->next = entry;
    else
        head = entry;
    if (entry->next) entry->next->previous = entry;
    ++ruleCount;
}

} // namespace mkr
