-- Drives Ardour headless (ardour7-lua) on a running JACK server: the LV2
-- plug-in's controls as Ardour's lanes see them. A new instance's controls
-- read the parameters' defaults; switching lanes to Touch, Write and Latch with
-- the transport stopped changes no value; a value set through Ardour's
-- control is there again when the saved session reopens in a second run, as
-- when Ardour is started again. Settings from the environment:
--   ORVO_PLUGIN   the LV2's URI
--   ORVO_SESSION  a folder that does not exist yet (the first run), or the
--                 session it left (ORVO_REOPEN=1)
local function wait (seconds) ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000)) end
local function fail (what) print ("session: " .. what); os.exit (1) end

AudioEngine:set_backend ("JACK", "", "")
if AudioEngine:start (false) ~= 0 then fail ("the engine did not start") end
local folder = os.getenv ("ORVO_SESSION")
local reopen = os.getenv ("ORVO_REOPEN") == "1"

if reopen then
    if not load_session (folder, "orvo") then fail ("the saved session did not open") end
else
    if not create_session (folder, "orvo", 48000) then fail ("no session") end
    local info = ARDOUR.LuaAPI.new_plugin_info (os.getenv ("ORVO_PLUGIN"), ARDOUR.PluginType.LV2)
    if info:isnil () then fail ("the plug-in is not known to Ardour") end
    local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
    local tracks = Session:new_midi_track (midi, midi, true, info, nil, nil, 1, "Drums",
        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
    if tracks:front ():nth_plugin (0):isnil () then fail ("the plug-in did not load") end
end

local function control_named (label)
    local plugin = Session:route_by_name ("Drums"):nth_plugin (0)
    local automatable = plugin:to_automatable ()
    for parameter in automatable:all_automatable_params ():iter () do
        local control = automatable:automation_control (parameter, false)
        if not control:isnil () and control:name () == label then return control end
    end
    fail ("no control \"" .. label .. "\"")
end

local function expect (label, wanted, when)
    local value = control_named (label):get_value ()
    if math.abs (value - wanted) > 1e-4 then
        fail (label .. " reads " .. value .. " " .. when .. ", not " .. wanted)
    end
    print ("session: " .. label .. " reads " .. value .. " " .. when)
end

wait (1)
if reopen then
    expect ("Length", 24, "in the reopened session")
    expect ("Top P", 1.0, "in the reopened session")
    print ("session: done")
    return
end

-- The parameters' own defaults, not the controls' minimum or 0.
local defaults = { { "Length", 16 }, { "Top P", 1.0 }, { "Temperature", 1.0 }, { "Swing", 50 }, { "Pitch BD", 36 } }
for _, d in ipairs (defaults) do expect (d[1], d[2], "in a new instance") end

-- Lanes switched on with the transport stopped leave every value as it was.
for _, state in ipairs ({ { "Touch", ARDOUR.AutoState.Touch }, { "Write", ARDOUR.AutoState.Write }, { "Latch", ARDOUR.AutoState.Latch } }) do
    for _, d in ipairs (defaults) do control_named (d[1]):set_automation_state (state[2]) end
    wait (0.5)
    for _, d in ipairs (defaults) do expect (d[1], d[2], "with its lane in " .. state[1]) end
    for _, d in ipairs (defaults) do control_named (d[1]):set_automation_state (ARDOUR.AutoState.Off) end
end

-- A value set before saving, for the second run.
control_named ("Length"):set_value (24, PBD.GroupControlDisposition.NoGroup)
wait (0.5)
expect ("Length", 24, "once set")
Session:save_state ("", false, false, false, false, false)
print ("session: done")
