-- Drives Ardour headless (ardour7-lua) on a running JACK server: the pattern
-- a session plays comes back exactly. The first run makes a session with the
-- plug-in on a MIDI track whose output goes to "midi-monitor:input", changes
-- Swing and Length, asks for a new pattern and plays it from the start; with
-- the LV2 it then saves that as a preset of the user's, plays a newer pattern,
-- chooses the preset and plays again. It saves the session. The second run
-- (ORVO_REOPEN=1) opens the saved session and plays from the start again.
-- Plays are three seconds apart. Settings from the environment:
--   ORVO_PLUGIN   the LV2's URI or the VST3's name
--   ORVO_TYPE     LV2 or VST3
--   ORVO_SESSION  a folder that does not exist yet (the first run), or the
--                 session it left (ORVO_REOPEN=1)
local function wait (seconds) ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000)) end
local function fail (what) print ("session: " .. what); os.exit (1) end

local vst3 = os.getenv ("ORVO_TYPE") == "VST3"
AudioEngine:set_backend ("JACK", "", "")
if AudioEngine:start (false) ~= 0 then fail ("the engine did not start") end
local folder = os.getenv ("ORVO_SESSION")

if os.getenv ("ORVO_REOPEN") == "1" then
    if not load_session (folder, "orvo") then fail ("the saved session did not open") end
else
    if not create_session (folder, "orvo", 48000) then fail ("no session") end
    local info = ARDOUR.LuaAPI.new_plugin_info (os.getenv ("ORVO_PLUGIN"), vst3 and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2)
    if info:isnil () then fail ("the plug-in is not known to Ardour") end
    local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
    local tracks = Session:new_midi_track (midi, midi, true, info, nil, nil, 1, "Drums",
        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
    if tracks:front ():nth_plugin (0):isnil () then fail ("the plug-in did not load") end
end

local track = Session:route_by_name ("Drums")
local output = track:output ():nth (0)
if not output:connected_to ("midi-monitor:input") and output:connect ("midi-monitor:input") ~= 0 then
    fail ("cannot connect the track's output")
end

local function control_named (label)
    local automatable = track:nth_plugin (0):to_automatable ()
    for parameter in automatable:all_automatable_params ():iter () do
        local control = automatable:automation_control (parameter, false)
        if not control:isnil () and control:name () == label then return control end
    end
    fail ("no control \"" .. label .. "\"")
end

local function play_from_start ()
    Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
    wait (0.5)
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    wait (2.5)
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    wait (3) -- a silence the recording is split at
end

local function generate ()
    local control = control_named ("Generate")
    control:set_value (1 - control:get_value (), PBD.GroupControlDisposition.NoGroup)
    wait (1)
end

wait (1)
if os.getenv ("ORVO_REOPEN") == "1" then
    play_from_start ()
    print ("session: done")
    return
end

-- The VST3's controls take normalised values: Swing 60 of 50 to 75, Length 12 of 1 to 32.
control_named ("Swing"):set_value (vst3 and 0.4 or 60, PBD.GroupControlDisposition.NoGroup)
control_named ("Length"):set_value (vst3 and 11 / 31 or 12, PBD.GroupControlDisposition.NoGroup)
generate ()
play_from_start ()

-- Choosing a VST3 preset of the user's freezes Ardour 7.3 (it waits on itself
-- while the plug-in reports its restored values), so only the LV2's.
if not vst3 then
    local plugin = track:nth_plugin (0):to_insert ():plugin (0)
    local preset = plugin:save_preset ("orvo-reopen-test")
    if not preset.valid then fail ("the preset was not saved") end
    generate ()
    play_from_start ()
    if not plugin:load_preset (plugin:preset_by_label ("orvo-reopen-test")) then fail ("the preset did not load") end
    wait (1)
    play_from_start ()
end

Session:save_state ("", false, false, false, false, false)
print ("session: done")
