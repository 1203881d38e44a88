#pragma once

// The host owns its objects (on the stack or in a fixture) and a plug-in only
// borrows them, so reference counting is a formality: addRef and release only
// count, nothing deletes itself. The count stays visible, for tests that check
// a plug-in gives back every reference it takes.

#include "pluginterfaces/base/funknown.h"

// addRef and release that only count, and the count.
#define TIDEWELL_HOST_COUNTED                                                                      \
    Steinberg::uint32 PLUGIN_API addRef() override {                                               \
        return ++refs;                                                                             \
    }                                                                                              \
    Steinberg::uint32 PLUGIN_API release() override {                                              \
        return --refs;                                                                             \
    }                                                                                              \
    Steinberg::uint32 refs = 1;

// queryInterface answering FUnknown and Interface, then TIDEWELL_HOST_COUNTED.
#define TIDEWELL_HOST_FUNKNOWN(Interface)                                                          \
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override { \
        QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Interface)                             \
        QUERY_INTERFACE(iid, obj, Interface::iid, Interface)                                       \
        *obj = nullptr;                                                                            \
        return Steinberg::kNoInterface;                                                            \
    }                                                                                              \
    TIDEWELL_HOST_COUNTED
