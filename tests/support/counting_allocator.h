#pragma once

// Link counting_allocator.cpp into a test binary of its own: it replaces the
// global allocation functions.
namespace tidewell::testing {

// Allocations made in the whole binary so far, on every thread.
long allocationCount();

// Allocations made so far on the calling thread.
long threadAllocationCount();

// Counts the allocations made while it lives.
class AllocationCount {
public:
    AllocationCount() : start(allocationCount()) {}
    long made() const { return allocationCount() - start; }

private:
    long start;
};

// Counts the allocations the calling thread makes while it lives, whatever
// other threads (a plug-in's own worker) allocate meanwhile.
class ThreadAllocationCount {
public:
    ThreadAllocationCount() : start(threadAllocationCount()) {}
    long made() const { return threadAllocationCount() - start; }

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
