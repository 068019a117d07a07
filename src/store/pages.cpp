#include "store/pages.h"

#include "store/alloc.h"

#include <new>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define MKR_HAVE_MMAP 1
#endif

namespace mkr {

std::size_t pageBlockSize(std::size_t size) {
#if MKR_HAVE_MMAP
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
#else
    return size;
#endif
}

void* allocatePages(std::size_t size) {
#if MKR_HAVE_MMAP
    if (!allocationAllowed()) throw std::bad_alloc();
    void* p = mmap(nullptr, pageBlockSize(size), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
#else
    return allocateBlock(size);
#endif
}

void freePages(void* block, std::size_t size) noexcept {
#if MKR_HAVE_MMAP
    if (block) munmap(block, pageBlockSize(size));
#else
    (void)size;
    freeBlock(block);
#endif
}

} // namespace mkr
