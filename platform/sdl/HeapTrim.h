// For the decoders' worker threads: memory their own heaps freed goes back to the system at the end of a batch.
#pragma once
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kf {

// Each worker thread gets a glibc arena, which otherwise keeps the freed rows, samples and scratch of its decodes
// resident for good. Called with the queue's lock held; the lock is let go while the heaps are trimmed.
inline void TrimFreedHeaps(std::unique_lock<std::mutex>& lock) {
#if defined(__GLIBC__)
    lock.unlock();
    malloc_trim(0);
    lock.lock();
#else
    (void)lock;
#endif
}

}  // namespace kf
