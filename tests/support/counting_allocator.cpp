// Replaces every allocation function of the binary that links this file with
// one that counts, and can be told to fail: code that must not allocate runs
// between two readings.
#include "support/counting_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations{0};
std::atomic<bool> failing{false};
// Trivially constructed, so counting needs no allocation of its own.
thread_local long threadAllocations = 0;

void* allocate(std::size_t size, std::size_t alignment, bool mayThrow) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    ++threadAllocations;
    if (failing.load(std::memory_order_relaxed)) {
        if (mayThrow) throw std::bad_alloc();
        return nullptr;
    }
    if (size == 0) size = 1;
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(size);
    } else if (posix_memalign(&p, alignment, size) != 0) {
        p = nullptr;
    }
    if (p == nullptr && mayThrow) throw std::bad_alloc();
    return p;
}

constexpr std::size_t plain = alignof(std::max_align_t);

} // namespace

namespace tidewell::testing {

long allocationCount() {
    return allocations.load();
}

long threadAllocationCount() {
    return threadAllocations;
}

AllocationsFail::AllocationsFail() {
    failing = true;
}

AllocationsFail::~AllocationsFail() {
    failing = false;
}

} // namespace tidewell::testing

void* operator new(std::size_t n) {
    return allocate(n, plain, true);
}
void* operator new[](std::size_t n) {
    return allocate(n, plain, true);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n, plain, false);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n, plain, false);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return allocate(n, static_cast<std::size_t>(a), true);
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return allocate(n, static_cast<std::size_t>(a), true);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, static_cast<std::size_t>(a), false);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, static_cast<std::size_t>(a), false);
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
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
