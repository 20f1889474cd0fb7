#include "app/exe/CommandHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace korvix {
namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// About what a month's run keeps (its peak is some 35 MB, libraries
// included); a longer run's heap grows on beyond it as before.
constexpr std::size_t kRoom = std::size_t(32) << 20;

std::uintptr_t roundedUp(std::uintptr_t address) { return (address + kHugePage - 1) & ~(kHugePage - 1); }
std::uintptr_t roundedDown(std::uintptr_t address) { return address & ~(kHugePage - 1); }

}  // namespace

void prepareCommandHeap()
{
    // Blocks of up to 64 MB come from the heap (the printed grid's buffer,
    // the grids' rows), and a freed top is kept, not handed back and taken
    // again.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // One block the size of the room grows the heap's top by it; freed, it
    // stays the top the next allocations are cut from.
    void* room = std::malloc(kRoom);
    if (!room)
        return;
    const std::uintptr_t first = roundedUp(reinterpret_cast<std::uintptr_t>(room));
    const std::uintptr_t end = roundedDown(reinterpret_cast<std::uintptr_t>(sbrk(0)));
    std::free(room);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);  // a refusal leaves small pages
}

}  // namespace korvix
