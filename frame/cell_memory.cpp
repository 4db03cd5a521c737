#include "frame/cell_memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_PLAIN_CELLS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_PLAIN_CELLS 1
#endif
#endif

namespace {

[[maybe_unused]] constexpr std::align_val_t cellAlignment { 64 };

#ifndef CORVANE_PLAIN_CELLS

constexpr size_t hugePage = size_t(2) << 20;
// Frames share regions of this size; a larger block gets a region of its own.
constexpr size_t regionBytes = size_t(32) << 20;
constexpr size_t blockAlignment = 64;

struct Region
{
    size_t size = 0;
    size_t used = 0; // bytes handed out from the start
    size_t live = 0; // blocks not yet released
};

struct Regions
{
    std::mutex lock;
    std::map<std::uintptr_t, Region> byStart;
    std::uintptr_t current = 0; // the shared region blocks are cut from, or 0
};

// Never destroyed: cells may be released during static destruction, by
// objects made before the first cells were taken (and so destroyed after
// anything made later).
Regions &regions()
{
    static Regions *const all = new Regions;
    return *all;
}

// A region of `size` bytes (a multiple of hugePage) starting on a huge page.
std::uintptr_t mapRegion(size_t size)
{
    const size_t mapped = size + hugePage;
    void *const at =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        throw std::bad_alloc();
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t aligned = (start + hugePage - 1) & ~std::uintptr_t(hugePage - 1);
    if (aligned > start)
        munmap(at, aligned - start);
    const std::uintptr_t end = start + mapped;
    if (end > aligned + size)
        munmap(reinterpret_cast<void *>(aligned + size), end - (aligned + size));
    // Only a request: where the kernel has no huge pages, small pages serve.
    madvise(reinterpret_cast<void *>(aligned), size, MADV_HUGEPAGE);
    return aligned;
}

size_t roundUp(size_t value, size_t step)
{
    return (value + step - 1) / step * step;
}

#endif

} // namespace

float *allocateCells(size_t count)
{
    if (count == 0)
        return nullptr;
#ifdef CORVANE_PLAIN_CELLS
    if (count > SIZE_MAX / sizeof(float))
        throw std::bad_alloc();
    return static_cast<float *>(::operator new[](count * sizeof(float), cellAlignment));
#else
    if (count > (SIZE_MAX - hugePage) / sizeof(float))
        throw std::bad_alloc();
    const size_t bytes = roundUp(count * sizeof(float), blockAlignment);
    Regions &all = regions();
    const std::lock_guard<std::mutex> hold(all.lock);
    if (bytes > regionBytes / 4) {
        const size_t size = roundUp(bytes, hugePage);
        const std::uintptr_t start = mapRegion(size);
        all.byStart[start] = Region { size, bytes, 1 };
        return reinterpret_cast<float *>(start);
    }
    if (all.current != 0) {
        Region &region = all.byStart[all.current];
        if (region.size - region.used >= bytes) {
            const std::uintptr_t at = all.current + region.used;
            region.used += bytes;
            ++region.live;
            return reinterpret_cast<float *>(at);
        }
    }
    const std::uintptr_t start = mapRegion(regionBytes);
    // The region it replaces is given back once its last block is.
    all.byStart[start] = Region { regionBytes, bytes, 1 };
    all.current = start;
    return reinterpret_cast<float *>(start);
#endif
}

void releaseCells(float *cells)
{
    if (!cells)
        return;
#ifdef CORVANE_PLAIN_CELLS
    ::operator delete[](cells, cellAlignment);
#else
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(cells);
    Regions &all = regions();
    const std::lock_guard<std::mutex> hold(all.lock);
    auto found = all.byStart.upper_bound(at);
    if (found == all.byStart.begin())
        return;
    --found;
    Region &region = found->second;
    if (at >= found->first + region.size || region.live == 0)
        return;
    if (--region.live > 0)
        return;
    // Empty: give it back, the current region too, so that memory follows
    // the frames that are loaded.
    munmap(reinterpret_cast<void *>(found->first), region.size);
    if (found->first == all.current)
        all.current = 0;
    all.byStart.erase(found);
#endif
}

size_t cellRegionCount()
{
#ifdef CORVANE_PLAIN_CELLS
    return 0;
#else
    Regions &all = regions();
    const std::lock_guard<std::mutex> hold(all.lock);
    return all.byStart.size();
#endif
}

void keepFreedHeapMemory()
{
#if defined(__GLIBC__)
    // Freed memory at the heap's top is kept up to this size. Fixing it ends
    // the library's own tuning of the size from which blocks are mapped
    // apart, which would stay at 128 KiB: a file's text and numbers would
    // then come as fresh pages for every file, so that size is raised to the
    // largest the library takes.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}
