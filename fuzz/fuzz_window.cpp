// Fuzz target: A sequence of window commands and exports on the headless window.
// See targets.h; run with fuzz/run.sh.
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return mkr::fuzz::runWindow(data, size);
}
