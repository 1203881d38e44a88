#pragma once

#include "host/counted.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <array>
#include <cstddef>
#include <vector>

namespace tidewell::host {

// The automation points of one parameter within one block, in the order the
// host adds them. The room is inside the queue and never grows: making a
// queue, or filling one, allocates nothing (a plug-in adds its output
// changes on the audio thread), and a full queue refuses.
class ParamValueQueue : public Steinberg::Vst::IParamValueQueue {
public:
    struct Point {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };
    static constexpr std::size_t pointCapacity = 16;

    explicit ParamValueQueue(Steinberg::Vst::ParamID id = 0);
    virtual ~ParamValueQueue() = default;

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override;
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 offset,
                                           Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;
    TIDEWELL_HOST_FUNKNOWN(Steinberg::Vst::IParamValueQueue)

    // The last point's value, if there is one.
    bool lastValue(Steinberg::Vst::ParamValue& value) const;

    Steinberg::Vst::ParamID id;
    std::array<Point, pointCapacity> points{};
    std::size_t pointCount = 0;
};

// The parameter changes of one block: one queue per changed parameter. The
// queues are reserved up front, so that a plug-in writing output changes
// never makes the list move the queues it may still point to; a full list
// refuses another parameter.
class ParameterChanges : public Steinberg::Vst::IParameterChanges {
public:
    static constexpr std::size_t defaultCapacity = 16;

    explicit ParameterChanges(std::size_t capacity = defaultCapacity);
    virtual ~ParameterChanges() = default;

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;
    TIDEWELL_HOST_FUNKNOWN(Steinberg::Vst::IParameterChanges)

    // One point for id; the queue is created when missing.
    ParameterChanges& add(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value,
                          Steinberg::int32 offset = 0);
    void clear() { queues.clear(); }
    bool empty() const { return queues.empty(); }

    std::vector<ParamValueQueue> queues;
};

} // namespace tidewell::host
