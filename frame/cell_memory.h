#pragma once

#include <cstddef>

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
