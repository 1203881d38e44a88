-- Detect in Ardour's own engine, headless (ardour7-lua): a reference track
-- and a copy of it that comes SHIFT samples later, Tidewell on the copy with
-- the reference routed into its side-chain through Ardour's own side-chain
-- input. Detect is switched on from Ardour's controls, the transport rolls
-- while Tidewell listens, and both tracks are exported on their own.
-- LV2 leaves the result on its output ports, and this script applies it the
-- way Tidewell's LV2 UI does; VST 3 applies it itself, and Ardour's controls
-- follow. See ardour_detect.sh for what Ardour 7.3 feeds the side-chain.
-- Environment: SESSION_DIR, EXPORT_DIR, FORMAT (LV2 or VST3), PLUGIN (the LV2
-- URI or the VST 3 name), SHIFT (samples), INVERT (1 to invert the copy),
-- EXTRA (before or after, optional).
local session_dir = os.getenv("SESSION_DIR")
local export_dir = os.getenv("EXPORT_DIR")
local format = os.getenv("FORMAT")
local plugin = os.getenv("PLUGIN")
local shift = tonumber(os.getenv("SHIFT"))
local invert = os.getenv("INVERT") == "1"
local rate = 48000

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend:set_device_name("Pink Noise") == 0, "no noise generator")
backend:set_sample_rate(rate)
backend:set_buffer_size(512)
assert(AudioEngine:start(false) == 0, "engine did not start")
assert(create_session(session_dir, "tidewell-detect", rate), "no session")

local function track(name)
    local t = Session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
        ARDOUR.TrackMode.Normal, true):front()
    t:input():disconnect_all(nil)
    t:input():audio(0):connect("system:capture_1")
    t:input():audio(1):connect("system:capture_2")
    t:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
    return t
end
local ref = track("Reference")
local trk = track("Track")
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(7000000)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(1000000)
for _, t in ipairs({ref, trk}) do
    t:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
end
-- The same noise on both; the copy comes later, and inverted if asked.
for r in trk:playlist():region_list():iter() do
    r:set_position(Temporal.timepos_t(r:position():samples() + shift))
    if invert then r:to_audioregion():set_scale_amplitude(-1.0) end
end
print("recorded regions", ref:playlist():region_list():size(), trk:playlist():region_list():size())

local kind = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local proc = ARDOUR.LuaAPI.new_plugin(Session, plugin, kind, "")
assert(not proc:isnil(), "Ardour does not find " .. plugin)
trk:add_processor_by_index(proc, 0, nil, true)
assert(trk:add_sidechain(proc), "no side-chain")
-- EXTRA before or after: a second latent plug-in on the track (another
-- Tidewell, as it opens: 11 ms of latency, no move).
local extra = os.getenv("EXTRA") or ""
if extra == "before" or extra == "after" then
    local other = ARDOUR.LuaAPI.new_plugin(Session, "https://tidewell.invalid/lv2/tidewell",
        ARDOUR.PluginType.LV2, "")
    assert(not other:isnil(), "no second plug-in")
    trk:add_processor_by_index(other, extra == "before" and 0 or 1, nil, true)
    print("second latent plug-in " .. extra)
end
local pi = proc:to_plugininsert()
local sc = pi:sidechain_input()
print("side-chain ports", sc:n_ports():n_audio())
-- The reference reaches the side-chain through a send on its own track,
-- before its main output, as Ardour's editor routes a side-chain from
-- another track.
local send = ARDOUR.LuaAPI.new_send(Session, ref, ref:main_outs())
assert(not send:isnil(), "no send")
local sendio = send:to_ioprocessor():output()
sendio:disconnect_all(nil)
for i = 0, sc:n_ports():n_audio() - 1 do
    sc:audio(i):disconnect_all()
    sendio:audio(i % sendio:n_ports():n_audio()):connect(sc:audio(i):name())
end
print("send ports", sendio:n_ports():n_audio(), sendio:audio(0):name())
ARDOUR.LuaAPI.usleep(500000)
print("latency: reference playback", ref:playback_latency(false), "track playback", trk:playback_latency(false),
      "worst route", Session:worst_route_latency())

-- Controls by label, numbered as Ardour numbers them for scripts: every
-- control port or parameter in order, outputs included.
local plug = pi:plugin(0)
local controls = {}
local n = 0
for i = 0, plug:parameter_count() - 1 do
    if plug:parameter_is_control(i) then
        controls[plug:parameter_label(i)] = n
        n = n + 1
    end
end
local function value(label)
    return ARDOUR.LuaAPI.get_plugin_insert_param(pi, controls[label], true)
end
local function set(label, v)
    ARDOUR.LuaAPI.set_processor_param(proc, controls[label], v)
end
-- LV2 ports hold plain values; Ardour hands VST 3 values over normalised.
local function report(label, minimum, maximum)
    local v = value(label)
    if format == "VST3" then v = minimum + (maximum - minimum) * v end
    return v
end
local states = {"Idle", "Listening", "Analysing", "Found", "No reference", "Silent track",
    "No side-chain", "Several peaks", "No clear match", "At search edge", "Beyond range", "Cancelled"}
local function state() return states[math.floor(report("Detect State", 0, 11) + 0.5) + 1] end

Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
set("Detect", 1.0)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
for _ = 1, 100 do
    ARDOUR.LuaAPI.usleep(100000)
    local s = state()
    if s ~= "Listening" and s ~= "Analysing" and s ~= "Idle" then break end
end
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
local found_ms = report("Detected Offset", -50, 50)
print("state " .. state())
print(string.format("detected %.4f ms, %d samples, polarity %s, match %.2f", found_ms,
    math.floor(report("Detected Samples", -100000, 100000) + 0.5),
    report("Detected Polarity", 0, 1) >= 0.5 and "inverted" or "normal", report("Match", 0, 1)))

if format ~= "VST3" and state() == "Found" then
    -- What the LV2 UI does with a result: Offset in tenths, Fine the rest,
    -- Gain's sign from the polarity.
    local offset = math.max(-10, math.min(10, math.floor(found_ms * 10 + 0.5) / 10))
    set("Offset", offset)
    set("Fine Offset", found_ms - offset)
    local sign = report("Detected Polarity", 0, 1) >= 0.5 and -1 or 1
    set("Gain", sign * math.abs(value("Gain")))
end
ARDOUR.LuaAPI.usleep(300000)
for _, label in ipairs({"Offset", "Fine Offset", "Gain"}) do
    print(label .. " " .. value(label))
end
print("track latency " .. trk:signal_latency())

-- 1 s to 6 s of each track on its own, as 16-bit WAV.
local function export(name, muted)
    muted:mute_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
    local e = Session:simple_export()
    e:set_name(name)
    e:set_folder(export_dir)
    e:set_range(rate, 6 * rate)
    assert(e:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")
    print("exported " .. name, e:run_export())
    muted:mute_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
end
export("reference", trk)
export("track", ref)
-- Ardour's objects held here must go before the session does: freed after
-- it, a send or a plug-in insert reaches into the session's freed memory.
proc, pi, plug, sc, send, sendio, ref, trk = nil, nil, nil, nil, nil, nil, nil, nil
collectgarbage()
close_session()
