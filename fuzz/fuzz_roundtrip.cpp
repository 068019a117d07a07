// Fuzz target: Whatever loads is saved and loads back into equal records.
// See targets.h; run with fuzz/run.sh.
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return mkr::fuzz::runRoundTrip(data, size);
}
