// Fuzz target: re_comp on a pattern and re_exec on texts, every match mode alike.
// See targets.h; run with fuzz/run.sh.
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return mkr::fuzz::runRegex(data, size);
}
