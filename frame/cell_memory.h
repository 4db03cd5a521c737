#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

// Memory for frames' cells. A series of hundreds of frames holds hundreds of
// megabytes of cells, each frame a few hundred kilobytes, and touching that
// memory a 4 KiB page at a time costs more than reading the files (a page
// fault apiece). Cells are therefore cut from large regions that the kernel
// is asked to back with huge pages where it can (transparent huge pages on
// request); a region is given back when its last frame's cells are released.
// Safe to use from any thread. Under AddressSanitizer every block is a plain
// new[] of its own, so that the sanitizer watches each frame's bounds.

// `count` floats, aligned to 64 bytes, not cleared; null for 0. Raises
// std::bad_alloc when the memory cannot be had.
float *allocateCells(size_t count);

// Releases cells from allocateCells; null is ignored.
void releaseCells(float *cells);

// Asks the C library to keep freed heap memory for reuse rather than give it
// back to the kernel as soon as it can: a series of small files would give
// back and take again the same pages once per file, and each giving back
// makes every core drop its cached address translations. For programs'
// main functions.
void keepFreedHeapMemory();

// How many regions hold cells now (for the tests).
size_t cellRegionCount();

// An allocator of cell memory for std::vector, for large tables of results:
// the memory comes from allocateCells, and elements a vector adds without a
// value are left uncleared, since their writer fills every one of them.
template <typename T>
struct CellAllocator
{
    static_assert(alignof(T) <= 64 && sizeof(T) % sizeof(float) == 0,
                  "cells are floats aligned to 64 bytes");
    using value_type = T;

    CellAllocator() = default;
    template <typename U>
    CellAllocator(const CellAllocator<U> &) noexcept
    {
    }

    T *allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        return reinterpret_cast<T *>(allocateCells(n * (sizeof(T) / sizeof(float))));
    }
    void deallocate(T *p, size_t) noexcept { releaseCells(reinterpret_cast<float *>(p)); }

    // Default-initialised, so not cleared.
    template <typename U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(const CellAllocator &, const CellAllocator &) { return true; }
    friend bool operator!=(const CellAllocator &, const CellAllocator &) { return false; }
};

// Floats in cell memory; resize() leaves new elements uncleared.
using CellVector = std::vector<float, CellAllocator<float>>;
