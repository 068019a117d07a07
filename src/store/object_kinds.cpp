#include "store/object_kinds.h"

#include "store/bytes.h"

#include <cstring>
#include <initializer_list>

namespace mkr {

namespace {
// Entry names of each set in code order; every set ends with the catch-all "".
const std::initializer_list<const char*> kSetNames[ObjectKindSets::kSetCount] = {
    // 0: Ombrel, GRAPHICAL
    {"instance", "note", "property", "segment", "arc", "pin", "vlogMap", "vlogModule", ""},
    // 1: Ombrel, BODY
    {"bodypin", "note", "property", "segment", "arc", "design", "vlogMap", "vlogModule", ""},
    // 2: Ombrel, LOGICAL (also any Ombrel file before its class is known)
    {"instance", "instance_port", "signal", ""},
    // 3: Ombrel, PHYSICAL
    {"instance", "instance_port", "signal", ""},
    // 4: NetOmbrel, VERILOG
    {"module", "instance", "port", "net", "wire", "reg", "parameter", "assign", "always",
     "function", ""},
    // 5: CellOmbrel, LIBRARY
    {"library", "cell", "view", "cellview", "property", "category", "file", "techfile",
     "attachment", "version", ""},
    // 6: CellOmbrel, CROSS_VIEW
    {"cell", "view", "instance", "net", "pin", "terminal", "property", "instTerm", "signal", ""},
    // 7: CellOmbrel, LAYOUT
    {"instance", "shape", "pin", "net", "via", "path", "polygon", "label", ""},
    // 8: CellOmbrel, SYMBOL
    {"pin", "shape", "label", ""},
    // 9: CellOmbrel, SCHEMATIC (also any CellOmbrel file before its class is known)
    {"instance", "net", "pin", ""},
    // 10: CellOmbrel, ABSTRACT
    {"cell", "pin", "shape", "blockage", "boundary", "terminal", "net", "via", ""},
    // 11: RQ/Halvard
    {"design", "component", "symbol", "pin", "net", "shape", "via", "polygon", ""},
    // 12: Trundle-QP, LOGICAL
    {"instance", "instance_port", "signal", ""},
    // 13: Varnel, SCHEMATIC
    {"wire", "pin", "body", "property", "arc", "dot", "symbol", ""},
    // 14: Zentrix, SCHEMATIC
    {"ThisEntity", "ThisEntityPort", "ThisCellView", "ThisSchematic", "ThisSymbol",
     "InstanceEntity", "InstanceEntityPort", "Net", "NetProperty", "InstancePin",
     "InstancePinProperty", "Instance", "InstanceProperty", ""},
    // 15: RQX
    {"design", "component", "symbol", "pin", "net", "shape", "via", "polygon", ""},
};
} // namespace

void ObjectKindSets::build() {
    for (int s = 0; s < kSetCount; ++s) {
        ObjectKindSet& set = sets_[s];
        set.clear();
        std::int32_t code = 0;
        for (const char* name : kSetNames[s]) {
            ObjectKind kind;
            kind.name = name;
            kind.code = code++;
            set.push_back(std::move(kind));
        }
    }
}

void ObjectKindSets::clearUseCounts(int index) {
    if (ObjectKindSet* set = find(index))
        for (ObjectKind& kind : *set)
            kind.useCount = 0;
}

std::int32_t ObjectKindSets::classify(int index, const char* text) {
    return classify(index, text, std::strlen(text));
}

std::int32_t ObjectKindSets::classify(int index, const char* text, std::size_t size) {
    ObjectKindSet& set = sets_[index];
    std::size_t i = 0;
    while (i + 1 < set.size() &&
           (set[i].name.size() != size || !sameBytes(set[i].name.data(), text, size)))
        ++i;
    set[i].used = 1;
    ++set[i].useCount;
    return set[i].code;
}

} // namespace mkr
