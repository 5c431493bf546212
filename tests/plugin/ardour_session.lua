-- Drives Ardour headless (ardour7-lua) on a running JACK server: a session with
-- the plug-in on a MIDI track whose output goes to "midi-monitor:input". Plays
-- from the session start with the four-on-the-floor kick switched on through
-- Ardour's control, then again with the kick's voice and the four-on-the-floor
-- switched off by lanes in Play. Settings come from the environment:
--   ORVO_PLUGIN   the LV2's URI or the VST3's name
--   ORVO_TYPE     LV2 or VST3
--   ORVO_SESSION  a folder that does not exist yet
local function wait (seconds) ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000)) end
local function fail (what) print ("session: " .. what); os.exit (1) end

local kind = os.getenv ("ORVO_TYPE") == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
AudioEngine:set_backend ("JACK", "", "")
if AudioEngine:start (false) ~= 0 then fail ("the engine did not start") end
if not create_session (os.getenv ("ORVO_SESSION"), "orvo", 48000) then fail ("no session") end

local info = ARDOUR.LuaAPI.new_plugin_info (os.getenv ("ORVO_PLUGIN"), kind)
if info:isnil () then fail ("the plug-in is not known to Ardour") end
local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local tracks = Session:new_midi_track (midi, midi, true, info, nil, nil, 1, "Drums",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()
local plugin = track:nth_plugin (0)
if plugin:isnil () then fail ("the plug-in did not load") end
if track:output ():nth (0):connect ("midi-monitor:input") ~= 0 then fail ("cannot connect the track's output") end

local function play_from_start (seconds)
    Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
    wait (0.5)
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    wait (seconds)
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
end

-- Both formats name their controls by the parameters' names.
local function control_named (label)
    local automatable = plugin:to_automatable ()
    for parameter in automatable:all_automatable_params ():iter () do
        local control = automatable:automation_control (parameter, false)
        if not control:isnil () and control:name () == label then
            return control
        end
    end
    fail ("no control \"" .. label .. "\"")
end

wait (1)
control_named ("Force 4OTF"):set_value (1, PBD.GroupControlDisposition.NoGroup)
play_from_start (2.5)
wait (3)   -- a silence the recording is split at

for _, name in ipairs ({ "Enabled BD", "Force 4OTF" }) do
    local control = control_named (name)
    control:alist ():add (Temporal.timepos_t (0), 0, false, true)
    control:set_automation_state (ARDOUR.AutoState.Play)
end

play_from_start (2.5)
wait (0.5)
print ("session: done")
