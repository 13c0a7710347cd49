#pragma once

// How the program asks the C library's allocator to behave, set once at the start of main (the
// program's and the benchmarks', so that they measure what users run).
#include <malloc.h>

namespace zev {

// No fast bins: glibc keeps small freed blocks in them unmerged and merges them all at the next
// large request. Leaving a folder of 100,000 entries frees some 400,000 small blocks, and the
// next folder's first large allocation then paid ~40 ms for merging them, in the middle of the
// load. The per-thread caches in front of the bins still serve small blocks fast.
inline void TuneAllocator() {
    ::mallopt(M_MXFAST, 0);
}

} // namespace zev
