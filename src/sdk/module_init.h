#pragma once

// Module-wide start and stop work, run by the module entry points. Work is
// registered by static initialisers (one object per task at namespace scope),
// so everything is in place before a host calls the first entry point.

#include <cstdint>

namespace tidewell {

using ModuleTask = void (*)();

// Lower priorities run first.
constexpr std::uint32_t kModulePriorityDefault = 100;

struct ModuleInitializer {
    explicit ModuleInitializer(ModuleTask task, std::uint32_t priority = kModulePriorityDefault);
};

struct ModuleTerminator {
    explicit ModuleTerminator(ModuleTask task, std::uint32_t priority = kModulePriorityDefault);
};

// The handle the host passed to the first counted entry; null outside of it.
void* moduleHandle();

// What the exported entry points do. The first counted entry runs every
// initialiser and remembers the handle; the exit that balances it runs every
// terminator. A null handle is ignored (true, not counted). An exit without a
// matching entry answers false and leaves the count at zero, so a later entry
// still initialises. A task that throws makes the call answer false; a failed
// first entry is not counted.
bool moduleEntry(void* handle);
bool moduleExit();

// Number of entries not yet balanced by an exit.
int moduleEntryCount();

} // namespace tidewell
