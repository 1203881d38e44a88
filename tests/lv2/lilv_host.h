#pragma once

// Tidewell.lv2 loaded through lilv as an LV2 host loads it: the bundle's
// Turtle read, the binary instantiated, every port connected, control values
// set by symbol. Shared by the tests and the benchmark.

#include <lilv/lilv.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lv2/ports.h"
#include "lv2/uris.h"

namespace tidewell::testing {

// The worker a host offers through work:schedule: none, one that does the
// work inside schedule_work (as offline hosts do), or a thread of its own.
enum class HostWorker { none, synchronous, threaded };

// Which host the instance poses as, by the features it offers: any, or
// Ardour, which offers features of its own (one is enough to know it).
enum class HostKind { any, ardour };

class Lv2Instance {
public:
    // A world that knows only the bundle at bundleDir.
    Lv2Instance(const std::string& bundleDir, double rate, HostWorker worker = HostWorker::none,
                HostKind kind = HostKind::any)
        : world(lilv_world_new()), workerKind(worker) {
        std::string dir = bundleDir;
        if (dir.empty() || dir.back() != '/') dir += '/';
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, dir.c_str());
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world, TIDEWELL_LV2_URI);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        if (plugin == nullptr) throw std::runtime_error("no " TIDEWELL_LV2_URI " in " + dir);
        schedule.handle = this;
        schedule.schedule_work = &Lv2Instance::scheduleWork;
        scheduleFeature = {LV2_WORKER__schedule, &schedule};
        std::vector<const LV2_Feature*> features;
        if (worker != HostWorker::none) features.push_back(&scheduleFeature);
        if (kind == HostKind::ardour) features.push_back(&ardourFeature);
        features.push_back(nullptr);
        instance =
            lilv_plugin_instantiate(plugin, rate, features.size() > 1 ? features.data() : nullptr);
        if (instance == nullptr) throw std::runtime_error("cannot instantiate the plug-in");
        if (worker != HostWorker::none) {
            workInterface = static_cast<const LV2_Worker_Interface*>(
                lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
            if (workInterface == nullptr) throw std::runtime_error("no work:interface");
        }
        if (worker == HostWorker::threaded) workThread = std::thread([this] { serveWork(); });
        for (uint32_t port = 0; port < lv2::portCount; ++port) {
            if (port <= lv2::audioOutRight || port == lv2::sideChainLeft ||
                port == lv2::sideChainRight)
                continue;
            const LilvPort* p = lilv_plugin_get_port_by_index(plugin, port);
            LilvNode *def = nullptr, *lo = nullptr, *hi = nullptr;
            lilv_port_get_range(plugin, p, &def, &lo, &hi);
            controls[port] = def != nullptr ? lilv_node_as_float(def) : 0.0f;
            lilv_node_free(def);
            lilv_node_free(lo);
            lilv_node_free(hi);
            lilv_instance_connect_port(instance, port, &controls[port]);
        }
    }
    ~Lv2Instance() {
        if (workThread.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(workMutex);
                stopWork = true;
            }
            workWake.notify_one();
            workThread.join();
        }
        if (instance != nullptr) {
            if (active) lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        lilv_world_free(world);
    }
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    uint32_t portIndex(const std::string& symbol) const {
        LilvNode* s = lilv_new_string(world, symbol.c_str());
        const LilvPort* p = lilv_plugin_get_port_by_symbol(plugin, s);
        lilv_node_free(s);
        if (p == nullptr) throw std::runtime_error("no port " + symbol);
        return lilv_port_get_index(plugin, p);
    }
    void set(const std::string& symbol, float value) { controls[portIndex(symbol)] = value; }
    // Without the look-up, for a host's audio loop.
    void setIndex(uint32_t port, float value) { controls[port] = value; }
    float get(const std::string& symbol) const { return controls[portIndex(symbol)]; }

    // The index lilv finds for the latency output, by its designation.
    uint32_t latencyPortIndex() const { return lilv_plugin_get_latency_port_index(plugin); }
    float latency() const { return controls[lv2::latencyPort]; }

    void connectAudio(const float* inL, const float* inR, float* outL, float* outR) {
        lilv_instance_connect_port(instance, lv2::audioInLeft, const_cast<float*>(inL));
        lilv_instance_connect_port(instance, lv2::audioInRight, const_cast<float*>(inR));
        lilv_instance_connect_port(instance, lv2::audioOutLeft, outL);
        lilv_instance_connect_port(instance, lv2::audioOutRight, outR);
    }
    // The reference; null leaves the side-chain unconnected.
    void connectSideChain(const float* left, const float* right) {
        lilv_instance_connect_port(instance, lv2::sideChainLeft, const_cast<float*>(left));
        lilv_instance_connect_port(instance, lv2::sideChainRight, const_cast<float*>(right));
    }
    // An output control port's value, as the last run left it.
    float output(uint32_t port) const { return controls[port]; }
    // schedule_work calls so far.
    int scheduled() const { return schedules.load(); }
    // Whether the threaded worker has nothing waiting or running.
    bool workerIdle() {
        const std::lock_guard<std::mutex> lock(workMutex);
        return queued == 0 && !working;
    }

    void activate() {
        lilv_instance_activate(instance);
        active = true;
    }
    void deactivate() {
        lilv_instance_deactivate(instance);
        active = false;
    }
    void run(uint32_t frames) { lilv_instance_run(instance, frames); }

    // Each preset's label and its port values by symbol, as lilv reads them.
    std::map<std::string, std::map<std::string, float>> presets() {
        std::map<std::string, std::map<std::string, float>> result;
        LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
        LilvNode* portPred = lilv_new_uri(world, LV2_CORE__port);
        LilvNode* symbolPred = lilv_new_uri(world, LV2_CORE__symbol);
        LilvNode* valuePred = lilv_new_uri(world, LV2_PRESETS__value);
        LilvNode* labelPred = lilv_new_uri(world, LILV_NS_RDFS "label");
        LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
        LILV_FOREACH(nodes, i, presets) {
            const LilvNode* preset = lilv_nodes_get(presets, i);
            lilv_world_load_resource(world, preset);
            LilvNode* label = lilv_world_get(world, preset, labelPred, nullptr);
            std::map<std::string, float>& values =
                result[label != nullptr ? lilv_node_as_string(label) : ""];
            lilv_node_free(label);
            LilvNodes* ports = lilv_world_find_nodes(world, preset, portPred, nullptr);
            LILV_FOREACH(nodes, j, ports) {
                const LilvNode* port = lilv_nodes_get(ports, j);
                LilvNode* symbol = lilv_world_get(world, port, symbolPred, nullptr);
                LilvNode* value = lilv_world_get(world, port, valuePred, nullptr);
                if (symbol != nullptr && value != nullptr)
                    values[lilv_node_as_string(symbol)] = lilv_node_as_float(value);
                lilv_node_free(symbol);
                lilv_node_free(value);
            }
            lilv_nodes_free(ports);
        }
        lilv_nodes_free(presets);
        for (LilvNode* n : {presetClass, portPred, symbolPred, valuePred, labelPred})
            lilv_node_free(n);
        return result;
    }

private:
    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                          const void* data) {
        auto* self = static_cast<Lv2Instance*>(handle);
        ++self->schedules;
        if (self->workerKind == HostWorker::synchronous) return self->doWork(size, data);
        {
            const std::lock_guard<std::mutex> lock(self->workMutex);
            ++self->queued;
        }
        self->workWake.notify_one();
        return LV2_WORKER_SUCCESS;
    }
    LV2_Worker_Status doWork(uint32_t size, const void* data) {
        return workInterface->work(
            lilv_instance_get_handle(instance),
            [](LV2_Worker_Respond_Handle, uint32_t, const void*) { return LV2_WORKER_SUCCESS; },
            nullptr, size, data);
    }
    void serveWork() {
        std::unique_lock<std::mutex> lock(workMutex);
        for (;;) {
            workWake.wait(lock, [this] { return stopWork || queued > 0; });
            if (stopWork) return;
            --queued;
            working = true;
            lock.unlock();
            const uint32_t token = 0;
            doWork(sizeof token, &token);
            lock.lock();
            working = false;
        }
    }

    LilvWorld* world;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    bool active = false;
    std::array<float, lv2::portCount> controls{};
    HostWorker workerKind;
    LV2_Worker_Schedule schedule{};
    LV2_Feature scheduleFeature{};
    // Its data is never read: only its name tells.
    LV2_Feature ardourFeature{"http://ardour.org/lv2/midnam#update", nullptr};
    const LV2_Worker_Interface* workInterface = nullptr;
    std::atomic<int> schedules{0};
    std::thread workThread;
    std::mutex workMutex;
    std::condition_variable workWake;
    int queued = 0;
    bool working = false;
    bool stopWork = false;
};

} // namespace tidewell::testing
