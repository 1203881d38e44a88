#include "host/parameter_changes.h"

namespace tidewell::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

ParamValueQueue::ParamValueQueue(ParamID id) : id(id) {}

int32 PLUGIN_API ParamValueQueue::getPointCount() {
    return static_cast<int32>(pointCount);
}

bool ParamValueQueue::lastValue(ParamValue& value) const {
    if (pointCount == 0) return false;
    value = points[pointCount - 1].value;
    return true;
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& offset, ParamValue& value) {
    if (index < 0 || index >= getPointCount()) return kResultFalse;
    offset = points[static_cast<std::size_t>(index)].offset;
    value = points[static_cast<std::size_t>(index)].value;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 offset, ParamValue value, int32& index) {
    if (pointCount == points.size()) return kResultFalse;
    index = getPointCount();
    points[pointCount++] = {offset, value};
    return kResultOk;
}

ParameterChanges::ParameterChanges(std::size_t capacity) {
    queues.reserve(capacity);
}

int32 PLUGIN_API ParameterChanges::getParameterCount() {
    return static_cast<int32>(queues.size());
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return &queues[static_cast<std::size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    for (std::size_t i = 0; i < queues.size(); ++i) {
        if (queues[i].id == id) {
            index = static_cast<int32>(i);
            return &queues[i];
        }
    }
    if (queues.size() == queues.capacity()) return nullptr;
    index = getParameterCount();
    queues.emplace_back(id);
    return &queues.back();
}

ParameterChanges& ParameterChanges::add(ParamID id, ParamValue value, int32 offset) {
    int32 index = 0;
    if (IParamValueQueue* queue = addParameterData(id, index))
        queue->addPoint(offset, value, index);
    return *this;
}

} // namespace tidewell::host
