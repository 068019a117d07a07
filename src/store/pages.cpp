/*
 * Maps and unmaps whole pages through os for large blocks, throwing std::bad_alloc when an
 * injected failure is due or the mapping fails.
 */
#include "store/pages.h"

#include "os/os.h"
#include "store/alloc.h"

#include <new>

namespace mkr {

std::size_t pageBlockSize(std::size_t size) {
    return os::pageRound(size);
}

void* allocatePages(std::size_t size) {
    if (!allocationAllowed()) throw std::bad_alloc();
    void* p = os::mapPages(size);
    if (!p) throw std::bad_alloc();
    return p;
}

void freePages(void* block, std::size_t size) noexcept {
    os::unmapPages(block, size);
}

} // namespace mkr
