#include "host_objects.h"

#include "pluginterfaces/base/ustring.h"

namespace render {

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult PLUGIN_API HostContext::getName(String128 name) {
    if (!name) return kInvalidArgument;
    UString(name, 128).fromAscii("tidewell-render");
    return kResultOk;
}

int32 PLUGIN_API ParamQueue::getPointCount() {
    return static_cast<int32>(points.size());
}

tresult PLUGIN_API ParamQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= getPointCount()) return kResultFalse;
    sampleOffset = points[static_cast<std::size_t>(index)].offset;
    value = points[static_cast<std::size_t>(index)].value;
    return kResultOk;
}

tresult PLUGIN_API ParamQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    // Points stay sorted by offset; a second point at the same offset replaces the first.
    std::size_t i = 0;
    while (i < points.size() && points[i].offset < sampleOffset)
        ++i;
    if (i < points.size() && points[i].offset == sampleOffset) {
        points[i].value = value;
    } else {
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(i), {sampleOffset, value});
    }
    index = static_cast<int32>(i);
    return kResultOk;
}

tresult PLUGIN_API ParamQueue::queryInterface(const TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IParamValueQueue)
    QUERY_INTERFACE(iid, obj, IParamValueQueue::iid, IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
}

void ParamChanges::set(ParamID id, int32 sampleOffset, ParamValue value) {
    int32 index = 0;
    if (IParamValueQueue* queue = addParameterData(id, index))
        queue->addPoint(sampleOffset, value, index);
}

int32 PLUGIN_API ParamChanges::getParameterCount() {
    return static_cast<int32>(queues.size());
}

IParamValueQueue* PLUGIN_API ParamChanges::getParameterData(int32 index) {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return &queues[static_cast<std::size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParamChanges::addParameterData(const ParamID& id, int32& index) {
    for (std::size_t i = 0; i < queues.size(); ++i) {
        if (queues[i].getParameterId() == id) {
            index = static_cast<int32>(i);
            return &queues[i];
        }
    }
    // Growing would move the queues a plug-in may still point to.
    if (queues.size() == queues.capacity()) return nullptr;
    queues.emplace_back(id);
    index = static_cast<int32>(queues.size() - 1);
    return &queues.back();
}

tresult PLUGIN_API ParamChanges::queryInterface(const TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IParameterChanges)
    QUERY_INTERFACE(iid, obj, IParameterChanges::iid, IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace render
