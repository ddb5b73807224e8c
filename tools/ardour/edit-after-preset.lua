-- Loads a preset of the Morvane VST3 on a MIDI track of a new session and sets one parameter
-- straight after (or after a pause); then reads every parameter as a script does, saves,
-- reopens the session and prints the parameter's value there.
--   ardour7-lua edit-after-preset.lua OUTPUT_DIR [RUNS]
-- The bundle must be in ~/.vst3 and indexed by ardour-vst3-scanner (edit-after-preset.sh does
-- both). Engine: Dummy backend.
io.stdout:setvbuf("no")
local base = arg and arg[1] or "/tmp/morvane-ardour"
AudioEngine:set_backend("None (Dummy)", "", "")

local function find_param(plugin, label)
  for i = 0, plugin:parameter_count() - 1 do
    local _, pd = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
    if pd[2].label == label then return i end
  end
  return -1
end

local function synth_proc()
  for r in Session:get_routes():iter() do
    local proc = r:nth_plugin(0)
    if not proc:isnil() then return proc end
  end
end

-- Everything that holds the session's objects lives in here, so none outlives the session.
local function edit(preset, label, value, wait_ms)
  local tl = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
                                    ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true,
                                    ARDOUR.PluginInfo(), nil, nil, 1, "Synth",
                                    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal,
                                    true, false)
  local proc = ARDOUR.LuaAPI.new_plugin(Session, "Morvane", ARDOUR.PluginType.VST3, "")
  tl:front():add_processor_by_index(proc, 0, nil, true)
  ARDOUR.LuaAPI.usleep(300000) -- the engine runs some blocks before the user acts

  local plugin = proc:to_insert():plugin(0)
  local index = find_param(plugin, label)
  local pset = plugin:preset_by_label(preset)
  assert(pset and pset.valid, "no preset " .. preset)
  plugin:load_preset(pset)
  if wait_ms > 0 then ARDOUR.LuaAPI.usleep(wait_ms * 1000) end
  ARDOUR.LuaAPI.set_processor_param(proc, index, value)
  local set_now = ARDOUR.LuaAPI.get_processor_param(proc, index)
  ARDOUR.LuaAPI.usleep(500000)
  for i = 0, plugin:parameter_count() - 1 do ARDOUR.LuaAPI.get_processor_param(proc, i) end
  local after_read = ARDOUR.LuaAPI.get_processor_param(proc, index)
  ARDOUR.LuaAPI.usleep(200000)
  Session:save_state("", false, false, false, false, false)
  return index, set_now, after_read
end

local function reopened_value(index)
  ARDOUR.LuaAPI.usleep(300000)
  return ARDOUR.LuaAPI.get_processor_param(synth_proc(), index)
end

local function run_case(name, preset, label, value, wait_ms)
  local dir = base .. "/" .. name
  create_session(dir, name, 48000)
  local index, set_now, after_read = edit(preset, label, value, wait_ms)
  collectgarbage()
  close_session()
  load_session(dir, name)
  local reopened = reopened_value(index)
  collectgarbage()
  close_session()
  print(string.format("RESULT %s: %s, then %s = %.4f after %d ms: reads %.4f when set, "
                      .. "%.4f after a read of every parameter, %.4f in the reopened session: %s",
                      name, preset, label, value, wait_ms, set_now, after_read, reopened,
                      math.abs(reopened - value) < 0.01 and "kept" or "LOST"))
end

local runs = tonumber(arg and arg[2] or "1")
for n = 1, runs do
  run_case("cutoff" .. n, "Breath Flute", "Cutoff", 0.1, 0)
  run_case("reverb" .. n, "Init Formant", "Reverb", 0.0, 0)
  run_case("reverb-late" .. n, "Init Formant", "Reverb", 0.0, 500)
end
