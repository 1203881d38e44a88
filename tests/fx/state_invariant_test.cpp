// For any graph, a channel visitor consumes exactly the state that
// state_count measures. Checked on randomly built graphs using every operation.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "fx/signal_visitors.h"

namespace {

// Builds random trees of operations and plays each through state_count and then through a mono or
// stereo visitor. run interprets a tree, calling itself through subgraph for nested branches, so
// both visitors meet the same operations in the same order. checkAdvance allocates what the count
// reports and requires the cursor to stop exactly there after each sample.
enum class Op {
    gain,
    split,
    midside,
    parallel,
    repeat,
    every,
    unit_delay,
    feedback,
    add_fn,
    delay,
    add_latency
};
// Must equal the number of Op enumerators, since randomGraph casts 0 to opCount - 1 to Op. A new
// operation needs a case in run as well.
constexpr int opCount = 11;

struct Node {
    Op op;
    double a = 0.0, b = 0.0;
    std::uint64_t n = 0;
    std::vector<Node> first, second;
};

using Graph = std::vector<Node>;

double halve(double x) {
    return -0.5 * x;
}

void run(const Graph& g, fxops::sample& s);

// Captures the graph by reference, so the nodes must outlive the returned function; in run they
// do, as the caller holds the tree.
fxops::graph subgraph(const Graph& g) {
    return [&g](fxops::sample& s) { run(g, s); };
}

void run(const Graph& g, fxops::sample& s) {
    fxops::sample* v = &s;
    for (const Node& node : g) {
        switch (node.op) {
        case Op::gain:
            v = &v->gain(node.a);
            break;
        case Op::split:
            v = &v->split(subgraph(node.first), subgraph(node.second));
            break;
        case Op::midside:
            v = &v->midside(subgraph(node.first), subgraph(node.second));
            break;
        case Op::parallel:
            v = &v->parallel(subgraph(node.first), subgraph(node.second));
            break;
        case Op::repeat:
            v = &v->repeat(node.n, subgraph(node.first));
            break;
        case Op::every:
            v = &v->every(node.n, subgraph(node.first));
            break;
        case Op::unit_delay:
            v = &v->unit_delay();
            break;
        case Op::feedback:
            v = &v->feedback(subgraph(node.first));
            break;
        case Op::add_fn:
            v = &v->add_fn(&halve);
            break;
        case Op::delay:
            v = &v->delay(node.a, node.b);
            break;
        case Op::add_latency:
            v = &v->add_latency(node.a);
            break;
        }
    }
}

Graph randomGraph(std::mt19937_64& rng, int depth) {
    std::uniform_int_distribution<int> length(0, 4), op(0, opCount - 1), small(0, 4);
    std::uniform_real_distribution<double> seconds(-0.002, 0.006), factor(-1.0, 1.0);
    Graph g(length(rng));
    for (Node& node : g) {
        node.op = static_cast<Op>(op(rng));
        // At depth 0 no children are generated, so an operation that nests would only wrap empty
        // graphs; it becomes a delay, which has state to measure.
        if (depth == 0 &&
            (node.op == Op::split || node.op == Op::midside || node.op == Op::parallel ||
             node.op == Op::repeat || node.op == Op::every || node.op == Op::feedback))
            node.op = Op::delay;
        // For a delay, a is the maximum and b the time, drawn independently: negative values and
        // times beyond the maximum both occur.
        node.a = node.op == Op::delay ? seconds(rng) : factor(rng);
        node.b = seconds(rng);
        node.n = static_cast<std::uint64_t>(small(rng)); // 0 included: behaves as 1
        if (depth > 0) {
            node.first = randomGraph(rng, depth - 1);
            node.second = randomGraph(rng, depth - 1);
        }
    }
    return g;
}

template <class Visitor> void checkAdvance(const Graph& g, double rate, std::uint64_t channels) {
    fxops::state_count count(channels, channels == 2, rate);
    run(g, count);
    // Guard doubles after the state catch any write past its end.
    const std::size_t guard = 8;
    std::vector<double> state(count.total + guard, 0.0);
    for (std::size_t i = count.total; i < state.size(); ++i)
        state[i] = 12345.0;
    // Repeated samples reach the later phases of every and wrap the short rings: at rate 1000 a
    // maximum under 6 ms needs at most 7 frames.
    for (int sample = 0; sample < 20; ++sample) {
        const double in[2] = {sample == 0 ? 1.0 : 0.25, -0.5};
        std::unique_ptr<Visitor> v;
        if constexpr (std::is_same_v<Visitor, fxops::stereo>)
            v = std::make_unique<Visitor>(in, rate, state.data());
        else
            v = std::make_unique<Visitor>(in[0], rate, state.data());
        run(g, *v);
        ASSERT_EQ(v->cursor - state.data(), static_cast<std::ptrdiff_t>(count.total));
        for (std::size_t i = count.total; i < state.size(); ++i)
            ASSERT_EQ(state[i], 12345.0);
    }
}

} // namespace

TEST(StateInvariant, ChannelVisitorsConsumeWhatStateCountMeasures) {
    // The fixed seed repeats the same graphs on each run with a given standard library, so the
    // traced trial number is enough to find a failing one.
    std::mt19937_64 rng(20261216);
    for (int trial = 0; trial < 300; ++trial) {
        const Graph g = randomGraph(rng, 3);
        for (double rate : {0.0, 1000.0, 44100.0}) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << " rate " << rate);
            checkAdvance<fxops::mono>(g, rate, 1);
            checkAdvance<fxops::stereo>(g, rate, 2);
        }
    }
}
