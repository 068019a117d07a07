// Fuzz target: A marker file loaded through MkrSetMkrFile, then every navigation export and every
// symbol. See targets.h; run with fuzz/run.sh.
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return mkr::fuzz::runLoad(data, size);
}
