-- Program changes of the Morvane VST3 in orders with edits and reads around them, on a MIDI
-- track of a new session each, some of them while the plug-in is deactivated: every order ends
-- with a read of every parameter (as a generic editor or an automation view does), a pause and a
-- save; the session is then opened again and saved as the snapshot "reopened".
-- program-orders.sh compares what both hold with what the order should leave.
--   ardour7-lua program-orders.lua OUTPUT_DIR [RUNS]
-- The bundle must be in ~/.vst3 and indexed by ardour-vst3-scanner (program-orders.sh does
-- both). Engine: Dummy backend, transport stopped.
io.stdout:setvbuf("no")
local base = arg and arg[1] or "/tmp/morvane-ardour"
AudioEngine:set_backend("None (Dummy)", "", "")

local function find_param(plugin, label)
  for i = 0, plugin:parameter_count() - 1 do
    local _, pd = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
    if pd[2].label == label then return i end
  end
  error("no parameter " .. label)
end

-- Values on the parameters' own steps: Cutoff -51, Attack +50.
local cutoff_edit, attack_edit = 13 / 127, 114 / 127

local function play(steps)
  local tl = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
                                    ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true,
                                    ARDOUR.PluginInfo(), nil, nil, 1, "Synth",
                                    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal,
                                    true, false)
  local proc = ARDOUR.LuaAPI.new_plugin(Session, "Morvane", ARDOUR.PluginType.VST3, "")
  tl:front():add_processor_by_index(proc, 0, nil, true)
  ARDOUR.LuaAPI.usleep(300000) -- the engine runs some blocks before the user acts
  local plugin = proc:to_insert():plugin(0)
  for _, step in ipairs(steps) do
    if step[1] == "program" then
      local pset = plugin:preset_by_label(step[2])
      assert(pset and pset.valid, "no preset " .. step[2])
      plugin:load_preset(pset)
    elseif step[1] == "edit" then
      ARDOUR.LuaAPI.set_processor_param(proc, find_param(plugin, step[2]), step[3])
    elseif step[1] == "read" then
      for i = 0, plugin:parameter_count() - 1 do ARDOUR.LuaAPI.get_processor_param(proc, i) end
    elseif step[1] == "save" then
      Session:save_state("", false, false, false, false, false)
    elseif step[1] == "deactivate" then
      -- The engine takes the plug-in out (VST3 setActive false) at its next cycle: 100 ms is
      -- some cycles, so what follows meets a plug-in that is not processing.
      proc:deactivate()
      ARDOUR.LuaAPI.usleep(100000)
    elseif step[1] == "activate" then
      proc:activate()
    elseif step[1] == "watch" then
      -- Reads one parameter at the given times (ms) from now and prints its plain value.
      local index = find_param(plugin, step[2])
      local start = ARDOUR.LuaAPI.monotonic_time()
      local seen = {}
      for _, ms in ipairs(step[3]) do
        local left = start + ms * 1000 - ARDOUR.LuaAPI.monotonic_time()
        if left > 0 then ARDOUR.LuaAPI.usleep(left) end
        local value = ARDOUR.LuaAPI.get_processor_param(proc, index)
        seen[#seen + 1] = string.format("%d ms %g", ms, value * 127 - 64)
      end
      print("WATCHED " .. step[2] .. ": " .. table.concat(seen, ", "))
    elseif step[1] == "wait" then
      ARDOUR.LuaAPI.usleep(step[2] * 1000)
    elseif step[1] == "roll" then
      Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
      ARDOUR.LuaAPI.usleep(300000)
    elseif step[1] == "lane" then
      -- An automation lane in Play holding one value from the session start.
      local index = find_param(plugin, step[2])
      local al = ARDOUR.LuaAPI.plugin_automation(proc, index)
      al:add(Temporal.timepos_t(0), step[3], false, false)
      al:add(Temporal.timepos_t(48000 * 600), step[3], false, false)
      local id = plugin:nth_parameter(index, true)
      local ac = proc:to_automatable():automation_control(
        Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, id), false)
      ac:set_automation_state(ARDOUR.AutoState.Play)
      Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop,
                             ARDOUR.TransportRequestSource.TRS_UI)
      ARDOUR.LuaAPI.usleep(300000)
    end
  end
  for i = 0, plugin:parameter_count() - 1 do ARDOUR.LuaAPI.get_processor_param(proc, i) end
  ARDOUR.LuaAPI.usleep(500000)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(200000)
  Session:save_state("", false, false, false, false, false)
end

local only = arg and arg[3]
local orders = {
  {"edit-at-once", {{"program", "Breath Flute"}, {"edit", "Cutoff", cutoff_edit}}},
  {"edit-after-10ms", {{"program", "Breath Flute"}, {"wait", 10}, {"edit", "Cutoff", cutoff_edit}}},
  {"edit-after-100ms", {{"program", "Breath Flute"}, {"wait", 100}, {"edit", "Cutoff", cutoff_edit}}},
  {"edit-after-1s", {{"program", "Breath Flute"}, {"wait", 1000}, {"edit", "Cutoff", cutoff_edit}}},
  {"edit-twice", {{"program", "Breath Flute"}, {"edit", "Cutoff", 0.8}, {"edit", "Cutoff", cutoff_edit}}},
  {"ten-edits", {{"program", "Breath Flute"}, {"edit", "Cutoff", cutoff_edit},
                 {"edit", "Attack", 74 / 127}, {"edit", "Resonance", 100 / 127},
                 {"edit", "Release", 20 / 127}, {"edit", "Decay", 90 / 127}, {"edit", "Pan", 0.25},
                 {"edit", "Portamento Time", 30 / 127}, {"edit", "Variation Send", 0.7},
                 {"edit", "Reverb Send", 0.05}, {"edit", "Volume", 0.3}}},
  {"rolling", {{"roll"}, {"program", "Breath Flute"}, {"edit", "Cutoff", cutoff_edit},
               {"edit", "Attack", 74 / 127}, {"wait", 500}}},
  {"lane-in-play", {{"lane", "Cutoff", cutoff_edit}, {"program", "Breath Flute"}, {"wait", 500}}},
  {"edits-then-program", {{"edit", "Cutoff", cutoff_edit}, {"edit", "Attack", attack_edit},
                          {"wait", 1000}, {"program", "Breath Flute"}}},
  {"program-a-then-b", {{"program", "Vowel Choir"}, {"wait", 1000}, {"program", "Shoo Bee Doo"}}},
  {"program-a-edits-b", {{"program", "Vowel Choir"}, {"edit", "Cutoff", cutoff_edit},
                         {"edit", "Attack", attack_edit}, {"program", "Shoo Bee Doo"}}},
  -- The plug-in deactivated (bypassed in the mixer) around the program change.
  {"inactive-program-edits", {{"deactivate"}, {"program", "Breath Flute"},
                              {"edit", "Cutoff", cutoff_edit}, {"edit", "Attack", attack_edit},
                              {"activate"}}},
  {"inactive-program-edits-read", {{"deactivate"}, {"program", "Breath Flute"},
                                   {"edit", "Cutoff", cutoff_edit},
                                   {"edit", "Attack", attack_edit}, {"read"}, {"activate"}}},
  {"inactive-program-1s-edits", {{"deactivate"}, {"program", "Breath Flute"}, {"wait", 1000},
                                 {"edit", "Cutoff", cutoff_edit},
                                 {"edit", "Attack", attack_edit}, {"activate"}}},
  {"inactive-program-edits-watched", {{"deactivate"}, {"program", "Breath Flute"},
                                      {"edit", "Cutoff", cutoff_edit},
                                      {"edit", "Attack", attack_edit}, {"activate"},
                                      {"watch", "Cutoff", {0, 20, 40, 60, 100, 200, 500}}}},
  -- Nothing reads the edits before the engine's first cycle after the activation.
  {"inactive-program-edits-unread", {{"deactivate"}, {"program", "Breath Flute"},
                                     {"edit", "Cutoff", cutoff_edit},
                                     {"edit", "Attack", attack_edit}, {"activate"},
                                     {"wait", 200}}},
  {"inactive-program-active-edits", {{"deactivate"}, {"program", "Breath Flute"}, {"activate"},
                                     {"edit", "Cutoff", cutoff_edit},
                                     {"edit", "Attack", attack_edit}}},
  {"inactive-edits-program", {{"deactivate"}, {"edit", "Cutoff", cutoff_edit},
                              {"edit", "Attack", attack_edit}, {"program", "Breath Flute"},
                              {"activate"}}},
  -- Saved while deactivated, then activated with nothing read before the first cycle.
  {"inactive-program-edits-save", {{"deactivate"}, {"program", "Breath Flute"},
                                   {"edit", "Cutoff", cutoff_edit},
                                   {"edit", "Attack", attack_edit}, {"save"}, {"activate"},
                                   {"wait", 200}}},
  -- Saved (and reopened) while still deactivated.
  {"inactive-saved", {{"deactivate"}, {"program", "Breath Flute"},
                      {"edit", "Cutoff", cutoff_edit}, {"edit", "Attack", attack_edit}}},
}

local runs = tonumber(arg and arg[2] or "1")
for n = 1, runs do
  for _, order in ipairs(orders) do
    if only and order[1] ~= only then goto next_order end
    local name = order[1] .. n
    local dir = base .. "/" .. name
    create_session(dir, name, 48000)
    play(order[2])
    collectgarbage()
    close_session()
    load_session(dir, name)
    ARDOUR.LuaAPI.usleep(500000)
    Session:save_state("reopened", false, false, false, false, false)
    collectgarbage()
    close_session()
    print("PLAYED " .. name)
    ::next_order::
  end
end
