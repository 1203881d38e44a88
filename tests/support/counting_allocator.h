#pragma once

// Link counting_allocator.cpp into a test binary of its own: it replaces the
// global allocation functions.
namespace tidewell::testing {

// Allocations made in the whole binary so far, on every thread.
long allocationCount();

// Counts the allocations made while it lives.
class AllocationCount {
public:
    AllocationCount() : start(allocationCount()) {}
    long made() const { return allocationCount() - start; }

private:
    long start;
};

// Makes every allocation fail while it lives.
struct AllocationsFail {
    AllocationsFail();
    ~AllocationsFail();
    AllocationsFail(const AllocationsFail&) = delete;
    AllocationsFail& operator=(const AllocationsFail&) = delete;
};

} // namespace tidewell::testing
