// Fuzz target: bytes read as a review ledger, alone and as the ledger of a
// loaded marker file. See targets.h; run with fuzz/run.sh.
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return mkr::fuzz::runLedger(data, size);
}
