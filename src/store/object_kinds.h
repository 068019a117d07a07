// The 16 object-kind sets: for each tool and class, the kinds of design object
// that a marker location may point at. The last entry of every set has the
// empty name and takes every kind value that matches no other entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkr {

struct ObjectKind {
    std::string name;
    std::int32_t code = 0;
    std::int32_t useCount = 0;
    std::int32_t used = 0;
    std::int32_t listIndex = -1;
};

using ObjectKindSet = std::vector<ObjectKind>;

class ObjectKindSets {
  public:
    static constexpr int kSetCount = 16;
    static constexpr int kMaxKinds = 16;

    ObjectKindSets() { build(); }

    // Builds every set anew: counts and flags 0, list rows -1.
    void build();

    ObjectKindSet& operator[](int index) { return sets_[index]; }
    const ObjectKindSet& operator[](int index) const { return sets_[index]; }

    // The set for a kind-set index, or nullptr for -1 or out of range.
    ObjectKindSet* find(int index) {
        return index >= 0 && index < kSetCount ? &sets_[index] : nullptr;
    }

    // Sets every useCount of one set to 0 (a new load).
    void clearUseCounts(int index);

    // The code of the entry named text (byte for byte), else the catch-all's;
    // that entry's useCount rises by one and its used flag is set.
    std::int32_t classify(int index, const char* text);
    // The same for a text of size bytes (no zero byte inside).
    std::int32_t classify(int index, const char* text, std::size_t size);

  private:
    ObjectKindSet sets_[kSetCount];
};

} // namespace mkr
