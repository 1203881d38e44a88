#pragma once

#include <cstdint>
#include <functional>

namespace fxops {

class sample;

// A sub-graph: describes operations on the visitor it is given.
using graph = std::function<void(sample&)>;

// The operations one sample passes through. Every operation returns the
// visitor on which the description continues.
class sample {
public:
    virtual sample& gain(double factor) = 0;
    virtual sample& split(const graph& first, const graph& second) = 0;
    virtual sample& midside(const graph& mid, const graph& side) = 0;
    virtual sample& parallel(const graph& first, const graph& second) = 0;
    virtual sample& repeat(std::uint64_t n, const graph& body) = 0;
    virtual sample& every(std::uint64_t n, const graph& body) = 0;
    virtual sample& unit_delay() = 0;
    virtual sample& feedback(const graph& body) = 0;
    virtual sample& add_fn(double (*fn)(double)) = 0;
    virtual sample& delay(double maximum, double seconds) = 0;
    virtual sample& add_latency(double seconds) = 0;

protected:
    ~sample() = default;
};

} // namespace fxops
