#pragma once

// Counts every allocation through operator new in the binary that includes
// this (once, in one source file): code that must not allocate is run
// between two reads of allocationCount().

#include <atomic>
#include <cstdlib>
#include <new>

namespace align::testing {
inline std::atomic<long> allocations{0};
inline long allocationCount() {
    return allocations.load();
}
inline void* countedAllocation(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(n == 0 ? 1 : n);
    if (!p) throw std::bad_alloc();
    return p;
}
} // namespace align::testing

void* operator new(std::size_t n) {
    return align::testing::countedAllocation(n);
}
void* operator new[](std::size_t n) {
    return align::testing::countedAllocation(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
