#pragma once

// How our hosts (the tests, tidewell-render, the moduleinfo generator) open a
// VST 3 module on Linux.

#include <dlfcn.h>
#include <link.h>

#include <set>
#include <string>

namespace tidewell {

// Names of the shared objects loaded in this process.
inline std::set<std::string> loadedObjects() {
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

// dlopen, with the system libraries the module brings in kept resident after
// it is unloaded, as in a host that uses them itself. Some (pixman) never free
// their start-up allocations, which would look like leaks once unmapped.
inline void* openModule(const char* path, int flags) {
    const std::set<std::string> before = loadedObjects();
    void* handle = dlopen(path, flags);
    if (!handle) return nullptr;
    link_map* self = nullptr;
    dlinfo(handle, RTLD_DI_LINKMAP, &self);
    for (const std::string& name : loadedObjects())
        if (!before.count(name) && !(self && name == self->l_name))
            dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return handle;
}

} // namespace tidewell
