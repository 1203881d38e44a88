#include "sdk/module_init.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace tidewell {
namespace {

struct Task {
    ModuleTask run;
    std::uint32_t priority;
};

// Function-local statics: the registering static initialisers may run before
// this file's own globals are constructed.
std::vector<Task>& initializers() {
    static std::vector<Task> list;
    return list;
}

std::vector<Task>& terminators() {
    static std::vector<Task> list;
    return list;
}

// Recursive: the tasks run under the lock and may ask for the handle.
std::recursive_mutex& entryMutex() {
    static std::recursive_mutex m;
    return m;
}

int entryCount = 0;
void* handleOfModule = nullptr;

// Runs every task in priority order (stable: equal priorities in registration
// order). All tasks run even if one throws, so a terminator cannot strand the rest.
bool runAll(std::vector<Task>& tasks) {
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const Task& a, const Task& b) { return a.priority < b.priority; });
    bool ok = true;
    for (const Task& t : tasks) {
        try {
            t.run();
        } catch (...) {
            ok = false;
        }
    }
    return ok;
}

} // namespace

ModuleInitializer::ModuleInitializer(ModuleTask task, std::uint32_t priority) {
    if (task) initializers().push_back({task, priority});
}

ModuleTerminator::ModuleTerminator(ModuleTask task, std::uint32_t priority) {
    if (task) terminators().push_back({task, priority});
}

void* moduleHandle() {
    std::lock_guard lock(entryMutex());
    return handleOfModule;
}

bool moduleEntry(void* handle) {
    if (!handle) return true;
    std::lock_guard lock(entryMutex());
    if (++entryCount > 1) return true;
    handleOfModule = handle;
    if (runAll(initializers())) return true;
    // A failed start is not counted, so the host may try again.
    entryCount = 0;
    handleOfModule = nullptr;
    return false;
}

bool moduleExit() {
    std::lock_guard lock(entryMutex());
    if (entryCount <= 0) return false;
    if (--entryCount > 0) return true;
    const bool ok = runAll(terminators());
    handleOfModule = nullptr;
    return ok;
}

int moduleEntryCount() {
    std::lock_guard lock(entryMutex());
    return entryCount;
}

} // namespace tidewell
