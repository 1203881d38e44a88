-- Tidewell.lv2 in Ardour's own engine, headless (ardour7-lua). The dummy
-- backend's impulse generator is recorded into a stereo track; the track is
-- exported without and then with the plug-in at Offset 5 ms + Fine 0.5 ms,
-- and the latency Ardour takes from the plug-in is printed.
-- Arguments come as environment variables: SESSION_DIR, EXPORT_DIR, PLUGIN_URI.
local session_dir = os.getenv("SESSION_DIR")
local export_dir = os.getenv("EXPORT_DIR")
local uri = os.getenv("PLUGIN_URI")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend:set_device_name("Impulses") == 0, "no impulse generator")
backend:set_sample_rate(48000)
backend:set_buffer_size(512)
assert(AudioEngine:start(false) == 0, "engine did not start")
assert(create_session(session_dir, "tidewell", 48000), "no session")

local track = Session:new_audio_track(2, 2, nil, 1, "Clicks", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true):front()
track:input():disconnect_all(nil)
track:input():audio(0):connect("system:capture_1")
track:input():audio(1):connect("system:capture_2")
track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(3000000)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(1000000)
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
print("recorded regions", track:playlist():region_list():size())

-- 0.5 s to 2.5 s of the recording, as 16-bit WAV at the session rate.
local function export(name)
    local e = Session:simple_export()
    e:set_name(name)
    e:set_folder(export_dir)
    e:set_range(24000, 120000)
    assert(e:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")
    print("exported " .. name, e:run_export())
end

export("without")
local proc = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
assert(not proc:isnil(), "Ardour does not find " .. uri)
track:add_processor_by_index(proc, 0, nil, true)
-- Control inputs in port order: enabled, offset, fine_offset, gain.
ARDOUR.LuaAPI.set_processor_param(proc, 1, 5.0)
ARDOUR.LuaAPI.set_processor_param(proc, 2, 0.5)
ARDOUR.LuaAPI.usleep(200000)
print("plug-in latency " .. proc:to_insert():signal_latency())
print("track latency " .. track:signal_latency())
export("with")
close_session()
