-- The script-interface fuzzer's driver. script_fuzz_host runs it in the real application in place
-- of the game's Init.lua; tools/script-fuzz.sh runs the host for many seeds (see the README).
--
-- What it does with a seed:
--   * reads the script interface as registered (ScriptInterface.lua, which the interface list
--     docs/script-interface.md is made from too): every script class with its methods and
--     properties, every free function and every global engine object (the classes come from
--     the binding library's registry, so a method added later is fuzzed without edits here);
--     each function's argument types come from the binding library's answer to a call that
--     matches no overload ("No matching overload found, candidates: ...");
--   * first start ("fuzz" phase): makes the sentinel player with known progress and saves it,
--     makes objects of every class (the factories and constructors, plus the recipes below for
--     objects built from parts), then frame after frame calls random methods with mostly
--     well-typed and sometimes hostile arguments, mixing in destruction, re-parenting, handlers
--     that destroy or hand things over from inside events (or, as an author's, do one thing to
--     the control they hear, its window or its layer), input, and player operations;
--   * the closing (first start, when it ends normally): appWillClose and the onDestroy handlers
--     that run while the entity tree is destroyed at exit get a budget of calls of their own
--     over the whole interface (see "The closing" below);
--   * second start ("check" phase): the sentinel must be listed with its progress.
--
-- Determinism: one PRNG (a multiplicative generator) for the driver and one for event handlers,
-- every table walked in sorted order, the host's frame clock fixed, input handed to the frame
-- driver between frames. The same seed makes the same calls; what the loader thread and the
-- audio finish meanwhile may differ (object ids in error texts, say). Engine objects are never
-- compared or printed through their metamethods by the driver's own bookkeeping (only as
-- fuzzed calls, keyed Class.__tostring, Class.__eq and Class.__arith).
--
-- The trace (FuzzHost.trace) has one line before each call ("> Class.member @receiver (args)")
-- and one after ("< ok", "< err <message>", "< dead" for a destroyed object, "< nomatch" for
-- arguments that no overload takes), so the last line before a crash names the call that made
-- it; "H" lines are handlers the engine called, "I" lines input, "F" lines frames.
--
-- Exclusions (never called, so that a run stays in its folder and ends when the driver says):
--   Platform.exit               ends the main loop on purpose
--   openURL                     opens the desktop's browser (xdg-open) with a data file's text
--   console commands "exit" and "log_browse" (quit; xdg-open on the log): these texts are never
--                               generated, so runCommand/getCommand cannot reach them
--   class, super, property      luabind's own globals (Lua classes), not the engine's
--   Lua's os, io, debug, package libraries are not part of the engine interface (only engine
--   globals are enumerated). The copy-to-desktop-folder functions stay: the host points HOME
--   and XDG_CONFIG_HOME into the run folder. Relative paths land in the run folder (its current
--   folder) and absolute paths are the storage folder's or made up; none leaves the run folder.
--
-- The sentinel rule. The player "Sentinel" (any case) is never deleted and no other player is
-- added under its name, and its progress is never changed on purpose: on the sentinel's
-- profile, its game state and the records read from them only the reading calls and save() are
-- made (name, getGameState, getPreferences, reading gameState, getPath, hasState, getState,
-- save, hasValue, getSize, get; its preferences are free), never gameState assignment,
-- addState, setState, removeState, removeStateValue, clear, load or addValue. No generated text
-- names "sentinel"; no write by explicit path (save(path), Save, renderToFile,
-- saveTextureToFile, saveFramebufferToFile, deleteSavedFile, copy...) names the storage
-- folder's "data" folder; and a script GameState made on a player's file (GameState(path)) is
-- not saved by that path. Everything else is allowed and must not lose it: making it current
-- or not, saving the players, saving its game state (save()), handing its game state to others
-- (other.gameState = its state), script Profile objects made on its file (their states changed,
-- saved and made current), the players' files read by the Profile and GameState constructors
-- and GameState:load, adding, deleting and "renaming" (delete + add) other players, and a
-- SIGKILL at any moment.
--
-- Knobs for hunting and reducing (tools/script-fuzz.py passes them): --skip KEYS leaves out
-- calls by key (past a known fault), --stop-after CALLS ends the first start normally after
-- that many calls (to find the call a finding needs), --script FILE runs a repro instead.

local HOST = FuzzHost
local SEED = HOST.seed
local PHASE = HOST.phase
local FRAMES = HOST.frames
local CALLS_PER_FRAME = HOST.calls
local unpack = table.unpack or unpack

-- The interface as registered (fuzz/script/ScriptInterface.lua), read before this file defines
-- globals of its own.
local DRIVER_GLOBALS = {FuzzHost = true, initGame = true, fuzzFrame = true, appWillClose = true,
                        appFocusLost = true, appFocusGain = true, displayMessage = true}
local Interface = HOST.include("ScriptInterface")(HOST, DRIVER_GLOBALS)

local EXCLUDED = {
    ["Platform.exit"] = "ends the main loop on purpose",
    [".openURL"] = "opens the desktop's browser",
}
-- Keys (as in the trace) that a by-hand hunt asks to leave out, past a known fault:
-- FuzzHost.skip = "RenderedObject.__tostring,Entity.startDrag,..."
-- ("*.__tostring" names a member of every class, "BuiltInKeyboard.*" every member of a class).
local SKIPPED = {}
for key in string.gmatch(HOST.skip or "", "[^,%s]+") do SKIPPED[key] = true end
local function skipped(key)
    if next(SKIPPED) == nil then return false end
    local class, member = key:match("^(.-)%.([^.]*)$")
    return SKIPPED[key] ~= nil or SKIPPED["*." .. (member or "")] ~= nil or SKIPPED[(class or "") .. ".*"] ~= nil
end

---------------------------------------------------------------------------------------------------
-- PRNG: the engine's Lua has no bit32, so a multiplicative generator whose products stay exact in
-- doubles (Park and Miller's minimal standard with the multiplier 48271, modulus 2^31 - 1).

local Rng = {}
Rng.__index = Rng
local MODULUS = 2147483647

local function newRng(seed, salt)
    local x = (seed * 7 + salt * 104729 + 12345) % MODULUS
    if x == 0 then x = 1 end
    local r = setmetatable({x = x}, Rng)
    for _ = 1, 8 do r:next() end
    return r
end
function Rng:next()
    self.x = (self.x * 48271) % MODULUS
    return self.x
end
function Rng:below(n) return self:next() % n end
function Rng:int(a, b) return a + self:next() % (b - a + 1) end
function Rng:float() return (self:next() - 1) / (MODULUS - 1) end
function Rng:chance(p) return self:float() < p end
function Rng:pick(list) return list[1 + self:next() % #list] end

local rng = newRng(SEED, 1)
-- Handlers run when the engine fires them; their own stream keeps the main one steady.
local hrng = newRng(SEED, 2)

---------------------------------------------------------------------------------------------------
-- Trace and statistics.

local trace = HOST.trace
local stats = {calls = 0, byKey = {}}
local depth = 0

local function escape(text)
    return (text:gsub("[^%w%p ]", function(c) return string.format("\\%d", c:byte()) end))
end

-- Ids for the values the driver handed out or received, kept without touching the values
-- themselves (weak keys, raw table lookups).
local valueIds = setmetatable({}, {__mode = "k"})
local nextId = 0
local specialTables = setmetatable({}, {__mode = "k"})

local function classOf(value)
    if type(value) ~= "userdata" then return nil end
    return HOST.classOf(value)
end

local function summary(value)
    local t = type(value)
    if t == "nil" or t == "boolean" then return tostring(value) end
    if t == "number" then
        if value ~= value then return "nan" end
        if value == math.huge then return "inf" end
        if value == -math.huge then return "-inf" end
        if value == 0 and 1 / value < 0 then return "-0" end
        return string.format("%.17g", value)
    end
    if t == "string" then
        if #value > 72 then
            return string.format("str[%d]\"%s...%s\"", #value, escape(value:sub(1, 20)), escape(value:sub(-44)))
        end
        return "\"" .. escape(value) .. "\""
    end
    if t == "table" then return specialTables[value] or "table" end
    if t == "function" then return "function" end
    if t == "userdata" then
        local id = valueIds[value]
        if id then return id end
        nextId = nextId + 1
        id = (classOf(value) or "userdata") .. "#" .. nextId
        valueIds[value] = id
        return id
    end
    return t
end

local function argsSummary(args, count)
    local parts = {}
    for i = 1, count do parts[i] = summary(args[i]) end
    return table.concat(parts, ", ")
end

local function note(key, status)
    local entry = stats.byKey[key]
    if not entry then
        entry = {calls = 0, reached = 0}
        stats.byKey[key] = entry
    end
    entry.calls = entry.calls + 1
    if status == "ok" or status == "err" then entry.reached = entry.reached + 1 end
end

local function statusOf(ok, err)
    if ok then return "ok", "" end
    local message = type(err) == "string" and err or tostring(type(err))
    if message:find("No matching overload", 1, true) or message:find("No matching overload found", 1, true) then
        return "nomatch", ""
    end
    if message:find("Accessing deleted object", 1, true) then return "dead", "" end
    return "err", escape(message:gsub("\n.*", ""):sub(1, 120))
end

local pool  -- forward (harvest)
-- The closing phase (see "The closing" below): nil until appWillClose; past its cap no call is
-- made.
local closing = nil

-- Calls fn(...) protected, traced under key ("Class.member") with a receiver label.
local function invoke(key, receiver, fn, ...)
    if skipped(key) or EXCLUDED[key] then return false, "skipped" end
    if closing and stats.calls >= closing.cap then return false, "budget" end
    local args = table.pack(...)
    local indent = string.rep("  ", depth)
    local shown = argsSummary(args, args.n)
    if receiver then
        -- the receiver is the first argument: named once, after "@"
        local first = table.pack(select(2, ...))
        shown = argsSummary(first, first.n)
    end
    trace(indent .. "> " .. key .. (receiver and (" @" .. receiver) or "") .. " (" .. shown .. ")")
    stats.calls = stats.calls + 1
    depth = depth + 1
    local results = table.pack(pcall(fn, ...))
    depth = depth - 1
    local status, message = statusOf(results[1], results[2])
    trace(indent .. "< " .. status .. (message ~= "" and (" " .. message) or ""))
    note(key, status)
    if results[1] then
        for i = 2, results.n do pool.harvest(results[i], key) end
        return true, results[2], results[3]
    end
    return false, results[2]
end

---------------------------------------------------------------------------------------------------
-- The interface.

local Classes = Interface.classes          -- name -> {name, bases, members = {name -> {kind, value}}, names}
local ClassNames = Interface.classNames    -- sorted
local Functions = Interface.functions      -- sorted names of global bound functions
local GlobalObjects = Interface.globalObjects  -- sorted {name, value}
local Constants = Interface.constants      -- {numbers = {...}, strings = {...}}
local isA, ownerOf = Interface.isA, Interface.ownerOf

-- Values of types that the interface takes but has no script value of, made by the host
-- (filled below): the type's name -> function(r) answering one.
local HostValues = {}

local methodSignatures = Interface.methodSignatures
local FunctionSigs = Interface.functionSignatures
local CtorSigs = Interface.constructorSignatures

-- Free functions that answer objects of a class (their result type names it).
local Factories = {}    -- class -> {function names}
for _, name in ipairs(Functions) do
    for _, sig in ipairs(FunctionSigs[name]) do
        if sig.result.kind == "object" and not EXCLUDED["." .. name] then
            local list = Factories[sig.result.class] or {}
            if list[#list] ~= name then list[#list + 1] = name end
            Factories[sig.result.class] = list
        end
    end
end

-- Every key the interface has, for the coverage figures: own members of each class, the free
-- functions and the constructors.
local InterfaceKeys = {}
for _, className in ipairs(ClassNames) do
    local cls = Classes[className]
    for _, name in ipairs(cls.names) do
        if ownerOf(className, name) == className and not name:match("^__") then
            InterfaceKeys[#InterfaceKeys + 1] = className .. "." .. name
        end
    end
    if CtorSigs[className] and #CtorSigs[className] > 0 then InterfaceKeys[#InterfaceKeys + 1] = className .. ".new" end
end
for _, name in ipairs(Functions) do InterfaceKeys[#InterfaceKeys + 1] = "." .. name end
table.sort(InterfaceKeys)

---------------------------------------------------------------------------------------------------
-- Texts and numbers.

local DATA_FILES = HOST.dataFiles()
local STORAGE = ""
pcall(function() STORAGE = Platform:getStoragePath() end)
local PLAYERS_FILE, SENTINEL_FILE = HOST.playerFiles("Sentinel")
local SENTINEL = "Sentinel"

local function namesSentinel(text) return type(text) == "string" and text:lower():find("sentinel", 1, true) ~= nil end

local LONG = string.rep("A", 5000)
local ODD_STRINGS = {
    "", " ", "a", "\0", "a\0b", "\255\254\253", "\192\128", "\237\160\128", "\244\144\128\128", "\t\n\r",
    "%s%s%n%d%x", "<x a='&amp;'>&#0;</x>", "\\", "/", ".", "..", "../..", "CON", "nul", "é", "名字",
    "\226\128\174rtl", "\239\187\191bom", string.rep("é", 300), LONG, string.rep("x\n", 200), "-1", "0x10",
    "1e309", "nan", "true", "nil", "CursorActive", "CursorDefault", "CursorHelp", "parts", "a", "b", "item",
    "game", "root", "TITLE_SE", "TITLE_CE", "MISSING_KEY", "DemoComposition", "demoComposition",
}
local NAME_STRINGS = {"fuzz", "node", "Alice", "bob", "a b", "Ünï", "名字", "a.b", "x", "CursorActive", "CursorDown"}
local CONSOLE_LINES = {
    "hierarch", "hierarch a", "hierarch _", "show_debug_info true", "show_debug_info false", "reload_context",
    "debug_border_active true", "debug_border_active false", "log_responding_chain 2", "log_responding_chain 0",
    "simulate_touch", "log_content_entity", "log_textures_memory", "fuzz_command", "fuzz_command a b", "nosuch",
}
local PLAYER_NAMES = {"Player 1", "Alice", "alice", "Bob", "Ünï", "名字", "", ".", "..", "a/b", "a\\b",
                      string.rep("n", 128), string.rep("n", 129), "x\0y", "tab\tname", "CON", "Alice ", " ", "fuzz"}
-- Paths a script may write to by name: inside the run folder, never the players' "data" folder.
local WRITE_PATHS = {
    "fuzz.png", "fuzz.jpg", "fuzz.xml", "pictures/fuzz.png", "sub/dir/f.jpg", "../outside.png", "a/../../b.png",
    "", ".", "/", "screenshots/", "/nonexistent/folder/x.png", "fuzz.bmp", string.rep("p", 300) .. ".png",
    "x\0y.png", "名字.png",
}
if STORAGE ~= "" then
    for _, relative in ipairs({"fuzz.png", "pictures/fuzz.jpg", "sub/x.xml", "logs/", "fuzz_state.xml"}) do
        WRITE_PATHS[#WRITE_PATHS + 1] = STORAGE .. relative
    end
    WRITE_PATHS[#WRITE_PATHS + 1] = STORAGE .. "../neighbour.png"
end
-- The players' files, read by the Profile and GameState constructors and GameState:load only.
local PLAYER_PATHS = {"missing_state.xml", "fuzz.xml", ""}
if PLAYERS_FILE then
    PLAYER_PATHS[#PLAYER_PATHS + 1] = PLAYERS_FILE
    PLAYER_PATHS[#PLAYER_PATHS + 1] = SENTINEL_FILE
    for _, name in ipairs({"Alice", "Bob", "Player 1", "fuzz"}) do
        local _, path = HOST.playerFiles(name)
        if path and path ~= "" then PLAYER_PATHS[#PLAYER_PATHS + 1] = path end
    end
end

-- The players' files themselves (the list, the sentinel's and other players' state files).
local PLAYER_FILE_SET = {}
for _, path in ipairs(PLAYER_PATHS) do
    if path:find("/data/", 1, true) then PLAYER_FILE_SET[path] = true end
end

local READ_PATHS = {}
for _, path in ipairs(DATA_FILES) do
    READ_PATHS[#READ_PATHS + 1] = path
end
for _, path in ipairs({"Data/Textures/Demo/none.png", "Textures/Demo/star.png", "Data/", "Data", "../Data/x",
                       "Data/Scripts/Init.lua", "Data/Text/Strings.txt", "/nonexistent/file.png", "fuzz.png",
                       "pictures/fuzz.png", "Data/Textures/Demo/STAR.PNG", "Data//Textures/Demo/star.png"}) do
    READ_PATHS[#READ_PATHS + 1] = path
end

local function dataFile(pattern)
    local found = {}
    for _, path in ipairs(DATA_FILES) do
        if path:find(pattern) then found[#found + 1] = path end
    end
    return found
end
local TEXTURES = dataFile("%.png$")
local SOUNDS = dataFile("%.wav$")
for _, path in ipairs(dataFile("%.ogg$")) do SOUNDS[#SOUNDS + 1] = path end
local VIDEOS = dataFile("%.webm$")
local FONTS = dataFile("Fonts/.*%.[tf][tn][cft]$")
local MODELS = dataFile("%.qor$")
local ANIMATIONS = dataFile("%.anim$")
local PARTICLES = dataFile("%.psi$")

-- Strings a method's name calls for: paths for writes, players' names, console lines, data.
local function isWriteName(name)
    local lower = name:lower()
    return lower:find("save") or lower:find("write") or lower:find("render") or lower:find("delete")
        or lower:find("copy") or lower:find("wallpaper") or lower:find("screensaver")
end

local function stringFor(context, r)
    r = r or rng
    local name = context.name or ""
    if context.playerPath then return r:pick(PLAYER_PATHS) end
    if isWriteName(name) and not name:find("Profile") then return r:pick(WRITE_PATHS) end
    if name:find("Profile") then return r:pick(PLAYER_NAMES) end
    if (name == "runCommand" or name == "getCommand" or name == "registerCommand" or name == "pushText")
        and r:chance(0.5) then
        return r:pick(CONSOLE_LINES)
    end
    local roll = r:below(100)
    if roll < 45 then return r:pick(READ_PATHS) end
    if roll < 65 then return r:pick(NAME_STRINGS) end
    if roll < 75 and #Constants.strings > 0 then return r:pick(Constants.strings) end
    if roll < 80 then return r:pick(CONSOLE_LINES) end
    return r:pick(ODD_STRINGS)
end

local HOSTILE_NUMBERS = {0, -1, 2 ^ 31, -2 ^ 31, 2 ^ 31 - 1, 2 ^ 32, 2 ^ 53, -2 ^ 53, 2 ^ 63, 1e308, -1e308,
                         math.huge, -math.huge, 0 / 0, -0.0, 1e-310, 65535, 65536, 4294967295, 0.5, -0.5}

local function numberFor(kind, r)
    r = r or rng
    local roll = r:below(100)
    if roll < 8 then return r:pick(HOSTILE_NUMBERS) end
    if kind == "float" then
        if roll < 40 then return r:float() end
        if roll < 75 then return math.floor(r:float() * 2000 - 500) end
        if roll < 90 then return r:float() * 100 end
        return r:int(0, 10)
    end
    if roll < 20 and #Constants.numbers > 0 then return r:pick(Constants.numbers) end
    if roll < 70 then return r:int(0, 10) end
    if roll < 90 then return r:int(0, 1500) end
    return kind == "uint" and r:int(0, 70000) or r:int(-10, 70000)
end

---------------------------------------------------------------------------------------------------
-- The pool of objects: everything made and everything a call answered (parts, children, lists,
-- notifications, destroyed objects included). Fixed size: new values replace random old ones.

local POOL_SIZE = 600
pool = {entries = {}, byClass = nil, fixed = {}}

local protectedValues = setmetatable({}, {__mode = "k"})
local harvestProtected = false

function pool.add(value, origin)
    local className = classOf(value)
    if not className then return end
    if valueIds[value] == nil then summary(value) end
    local entry = {value = value, class = className, origin = origin}
    if harvestProtected then protectedValues[value] = true end
    local entries = pool.entries
    if #entries < POOL_SIZE then
        entries[#entries + 1] = entry
    else
        -- a slot from a counter, not from the PRNG: values that handlers receive (whose timing
        -- is the engine's) leave the driver's stream alone
        pool.replaced = (pool.replaced or 0) + 1
        entries[1 + (pool.replaced * 7919) % POOL_SIZE] = entry
    end
    pool.byClass = nil
    return entry
end

function pool.harvest(value, origin)
    if type(value) == "userdata" then pool.add(value, origin) end
end

function pool.ofClass(target)
    if not pool.byClass then pool.byClass = {} end
    local list = pool.byClass[target]
    if list then return list end
    list = {}
    for _, entry in ipairs(pool.entries) do
        if isA(entry.class, target) then list[#list + 1] = entry end
    end
    for _, entry in ipairs(pool.fixed) do
        if isA(entry.class, target) then list[#list + 1] = entry end
    end
    pool.byClass[target] = list
    return list
end

-- Any value of the pool; one time in ten one of the global objects (Application, Platform, ...).
function pool.any(r)
    r = r or rng
    if #pool.fixed > 0 and (#pool.entries == 0 or r:below(10) == 0) then return r:pick(pool.fixed) end
    if #pool.entries == 0 then return nil end
    return r:pick(pool.entries)
end

---------------------------------------------------------------------------------------------------
-- The sentinel rule (see the top).

local SENTINEL_READS = {
    Profile = {name = true, getGameState = true, getPreferences = true, gameState = "read"},
    GameState = {getPath = true, save = true, hasState = true, getState = true},
    GameStateRecord = {hasValue = true, getSize = true, get = true},
}

local function isSentinelProfile(value)
    if classOf(value) ~= "Profile" then return false end
    local ok, name = pcall(function() return value.name end)
    return ok and type(name) == "string" and name:lower() == "sentinel"
end

-- Script GameState objects made on a player's file (GameState(path)): their save() would write
-- that file by the script's own explicit path, which the rule leaves out.
local playerFileStates = setmetatable({}, {__mode = "k"})

local function isProtected(value)
    if type(value) ~= "userdata" then return false end
    return protectedValues[value] == true or isSentinelProfile(value)
end

-- Whether a member may be used on the receiver (access "call", "read" or "write").
local function allowedOn(receiver, className, member, access)
    if member == "save" and type(receiver) == "userdata" and playerFileStates[receiver] then return false end
    if not isProtected(receiver) then return true end
    local reads = SENTINEL_READS[className]
    if not reads then
        -- the sentinel's preferences and anything else it hands out that is not progress
        return not (isA(className, "GameState") or isA(className, "GameStateRecord") or isA(className, "Profile"))
    end
    local rule = reads[member]
    if rule == true then return access ~= "write" end
    if rule == "read" then return access == "read" end
    return false
end

---------------------------------------------------------------------------------------------------
-- Values.

local makeHandler  -- forward
local createOf     -- forward
local closingHandler  -- forward

local function deepTable(levels)
    local t = {}
    local top = t
    for _ = 1, levels do
        local inner = {}
        t[1] = inner
        t.x = 1
        t = inner
    end
    specialTables[top] = "deep table"
    return top
end

local function hostileValue(r)
    r = r or rng
    local roll = r:below(16)
    -- a text of 64 KiB now and then (laid out, stored, logged: costly, so rarely)
    if roll == 9 and not r:chance(0.1) then roll = 2 end
    if roll == 0 then return nil end
    if roll == 1 then return r:pick(HOSTILE_NUMBERS) end
    if roll == 2 then return r:pick(ODD_STRINGS) end
    if roll == 3 then return r:chance(0.5) end
    if roll == 4 then
        local t = {1, "two", x = 3}
        t.self = t
        specialTables[t] = "cyclic table"
        return t
    end
    if roll == 5 then return deepTable(r:int(50, 400)) end
    if roll == 6 then return makeHandler("arg", r) end
    if roll == 7 then return coroutine.create(function() end) end
    if roll == 8 then return string.rep("\0", r:int(1, 64)) end
    if roll == 9 then return string.rep("Z", r:int(60000, 70000)) end
    local entry = pool.any(r)
    return entry and entry.value or nil
end

local function objectFor(className, nullable, r)
    r = r or rng
    local list = pool.ofClass(className)
    local roll = r:below(100)
    if roll < 4 then return nil end
    if (#list == 0 or roll < 14) and depth < 2 then
        local made = createOf(className, r)
        if made ~= nil then return made end
    end
    if #list == 0 then return nil end
    return r:pick(list).value
end

local function valueFor(t, context, r)
    r = r or rng
    if r:below(100) < (context.hostile or 7) then return hostileValue(r) end
    local kind = t.kind
    if kind == "float" or kind == "int" or kind == "uint" then return numberFor(kind, r) end
    if kind == "bool" then return r:chance(0.5) end
    if kind == "string" then
        local text = stringFor(context, r)
        -- the sentinel rule's insurance: only the players' file paths may name it
        if not context.playerPath and namesSentinel(text) then text = "fuzz" end
        return text
    end
    if kind == "object" then return objectFor(t.class, t.nullable, r) end
    if kind == "function" then return makeHandler("fn", r) end
    if kind == "host" then return HostValues[t.name] and HostValues[t.name](r) end
    -- luabind::object and types the driver does not know: anything, mostly a handler or a table
    local roll = r:below(10)
    if roll < 4 then return makeHandler("obj", r) end
    if roll < 6 then return {object = objectFor("Entity", true, r), kind = r:int(0, 3), text = stringFor(context, r)} end
    if roll < 8 then return numberFor("float", r) end
    return hostileValue(r)
end

-- A matrix (Shader.setMatrix): mostly the identity's elements, some numbers of any kind.
HostValues.FuzzHostMatrix44 = function(r)
    local values = {}
    for i = 1, 16 do values[i] = r:chance(0.7) and ((i % 5 == 1) and 1 or 0) or numberFor("float", r) end
    return HOST.matrix(unpack(values, 1, 16))
end

local function argumentsFor(sig, context, r)
    r = r or rng
    local args, count = {}, #sig.args
    for i = 1, count do args[i] = valueFor(sig.args[i], context, r) end
    -- sometimes the wrong number of arguments
    local roll = r:below(100)
    if roll < 2 and count > 0 then
        count = count - 1
    elseif roll < 4 then
        count = count + 1
        args[count] = hostileValue(r)
    end
    return args, count
end

---------------------------------------------------------------------------------------------------
-- Calls.

local function memberFunction(className, name)
    local member = Classes[className] and Classes[className].members[name]
    if member and member.kind == "method" and type(member.value) == "function" then return member.value end
    return nil
end

-- A call of the class's member on the receiver with generated arguments.
local function callMethod(receiver, className, name, r, hostility)
    r = r or rng
    local key = ownerOf(className, name) .. "." .. name
    if EXCLUDED[key] or skipped(key) then return false end
    if not allowedOn(receiver, className, name, "call") then return false end
    local fn = memberFunction(className, name)
    if not fn then return false end
    local sigs = methodSignatures(className, name)
    local context = {name = name, hostile = hostility}
    if key == "GameState.load" then context.playerPath = true end
    local args, count = {}, 0
    if #sigs > 0 then
        args, count = argumentsFor(r:pick(sigs), context, r)
    else
        count = r:int(0, 3)
        for i = 1, count do args[i] = hostileValue(r) end
    end
    local savedProtection = harvestProtected
    harvestProtected = isProtected(receiver)
    local ok, result = invoke(key, summary(receiver), fn, receiver, unpack(args, 1, count))
    harvestProtected = savedProtection
    return ok, result
end

local function readProperty(receiver, className, name)
    local key = ownerOf(className, name) .. "." .. name
    if skipped(key) or not allowedOn(receiver, className, name, "read") then return false end
    local savedProtection = harvestProtected
    harvestProtected = isProtected(receiver)
    local ok, value = invoke(key, summary(receiver), function(o) return o[name] end, receiver)
    harvestProtected = savedProtection
    return ok, value
end

local function writeProperty(receiver, className, name, value)
    local key = ownerOf(className, name) .. "." .. name
    if skipped(key) or not allowedOn(receiver, className, name, "write") then return false end
    return invoke(key, summary(receiver), function(o, v) o[name] = v end, receiver, value)
end

local function callFunction(name, r, hostility)
    r = r or rng
    local key = "." .. name
    if EXCLUDED[key] or skipped(key) then return false end
    local sigs = FunctionSigs[name]
    local args, count = {}, 0
    if #sigs > 0 then
        args, count = argumentsFor(r:pick(sigs), {name = name, hostile = hostility}, r)
    end
    return invoke(key, nil, _G[name], unpack(args, 1, count))
end

local function construct(className, r, hostility)
    r = r or rng
    local key = className .. ".new"
    if skipped(key) then return false end
    local sigs = CtorSigs[className]
    local cls = Classes[className]
    if not sigs or #sigs == 0 or not cls.global then return false end
    local context = {name = className, hostile = hostility}
    if className == "Profile" or className == "GameState" then context.playerPath = true end
    local sig = r:pick(sigs)
    local args, count = argumentsFor(sig, context, r)
    -- a Profile's first argument is its name, which never names the sentinel
    if className == "Profile" and count >= 1 then args[1] = r:pick(PLAYER_NAMES) end
    local ok, value = invoke(key, nil, cls.global, unpack(args, 1, count))
    if ok and className == "GameState" and type(value) == "userdata" and PLAYER_FILE_SET[args[1]] then
        playerFileStates[value] = true
    end
    return ok, value
end

-- Makes a new object of the class (or of a class derived from it): a factory or a constructor.
local creating = {}
createOf = function(className, r)
    r = r or rng
    if creating[className] then return nil end
    creating[className] = true
    local options = {}
    for _, derived in ipairs(ClassNames) do
        if isA(derived, className) then
            if CtorSigs[derived] and #CtorSigs[derived] > 0 then options[#options + 1] = {ctor = derived} end
            for _, f in ipairs(Factories[derived] or {}) do options[#options + 1] = {fn = f} end
        end
    end
    local made = nil
    if #options > 0 then
        local option = r:pick(options)
        local ok, value
        if option.ctor then
            ok, value = construct(option.ctor, r, 2)
        else
            ok, value = callFunction(option.fn, r, 2)
        end
        if ok and type(value) == "userdata" and isA(classOf(value), className) then made = value end
    end
    creating[className] = nil
    return made
end

-- A call of anything of the class: method, property read or write (a notification read is
-- connected to a handler).
local function methodNames(className)
    local cls = Classes[className]
    if cls.methodList then return cls.methodList, cls.propertyList end
    local methods, properties = {}, {}
    for _, name in ipairs(cls.names) do
        local member = cls.members[name]
        if not name:match("^__") then
            if member.kind == "method" then methods[#methods + 1] = name else properties[#properties + 1] = name end
        end
    end
    cls.methodList, cls.propertyList = methods, properties
    return methods, properties
end

local setterType = Interface.setterType

-- owner: the object whose notification it is, when known (an author's handler acts on it).
local function connect(notification, tag, r, owner)
    local className = classOf(notification)
    if not className or not memberFunction(className, "add") then return end
    local fn = memberFunction(className, "add")
    invoke(className .. ".add", summary(notification), fn, notification, makeHandler(tag, r, owner))
end

local function exerciseObject(entry, r, hostility)
    r = r or rng
    local className = entry.class
    if not Classes[className] then return end
    local methods, properties = methodNames(className)
    local roll = r:below(100)
    if #properties > 0 and (roll < 12 or #methods == 0) then
        local name = r:pick(properties)
        local writable = Classes[className].members[name].kind == "property-rw"
        if r:chance(writable and 0.6 or 0.95) then
            local ok, value = readProperty(entry.value, className, name)
            if ok and type(value) == "userdata" and (classOf(value) or ""):find("^Notification") and r:chance(0.6) then
                connect(value, name, r, entry.value)
            end
        else
            writeProperty(entry.value, className, name, valueFor(setterType(className, name), {name = name}, r))
        end
        return
    end
    if #methods == 0 then return end
    callMethod(entry.value, className, r:pick(methods), r, hostility)
end

---------------------------------------------------------------------------------------------------
-- Handlers: connected to notifications (destruction, clicks, focus, effectors' ends, updates...)
-- they call, destroy or hand things over from inside the event.

local handlerBudget = 0
local HANDOVER_METHODS = {
    "attachTo", "startDrag", "startStickyDrag", "setAudioTrack", "addElement", "setParentElement",
    "setSpriteOnStateUp", "setSpriteOnStateDown", "setSpriteOnStateOver", "registerControl", "addEntity",
    "addItem", "insertItem", "setSpriteCursor", "setMaskObject", "setOrderParent", "addEffector", "setSoundTrack",
    "setVoiceTrack", "setSFXTrack", "setSFXTrackOnPress", "setWindowToTop", "switchControlFocus", "setCursorOnEnd",
}

-- Passes the object to a method of a random pool object that takes its class.
local function handOver(value, r)
    local valueClass = classOf(value)
    if not valueClass then return end
    for _ = 1, 6 do
        local entry = pool.any(r)
        if not entry or not Classes[entry.class] then return end
        local name = r:pick(HANDOVER_METHODS)
        local fn = memberFunction(entry.class, name)
        if fn then
            for _, sig in ipairs(methodSignatures(entry.class, name)) do
                for i, t in ipairs(sig.args) do
                    if t.kind == "object" and isA(valueClass, t.class) then
                        local args = {}
                        for j, tj in ipairs(sig.args) do
                            args[j] = j == i and value or valueFor(tj, {name = name, hostile = 0}, r)
                        end
                        if allowedOn(entry.value, entry.class, name, "call") then
                            invoke(ownerOf(entry.class, name) .. "." .. name, summary(entry.value), fn, entry.value,
                                   unpack(args, 1, #sig.args))
                        end
                        return
                    end
                end
            end
        end
    end
end

local function destroyValue(value, r)
    local className = classOf(value)
    if not className then return end
    local name = r:pick({"destroy", "destroy", "destroyChilds", "destroyEffectors", "destroyItem"})
    if memberFunction(className, name) then callMethod(value, className, name, r, 0) end
end

-- The engine objects a handler was given, pooled for later calls under `label`.
local function poolArguments(args, label)
    local objects = {}
    for i = 1, args.n do
        if type(args[i]) == "userdata" and classOf(args[i]) then
            objects[#objects + 1] = args[i]
            pool.add(args[i], label)
        end
    end
    return objects
end

-- An author's handler: every time it runs it does the same one thing to the GUI (a window built
-- in a layer, the focus moved, a value set), whatever the call depth, as a game's menu code does.
-- The engine must answer it with at most the notification of that one change; a notification that
-- comes back into a handler more than eight levels deep is logged by the engine, and the runner
-- takes that row (or a Lua "C stack overflow") as a finding. Its own bound ends a loop at 16 levels.
local AUTHOR_ACTIONS = {
    {"WindowLayerEntity", "createWindow", function() return end},
    {"WindowEntity", "switchControlFocus", function(h)
        local list = pool.ofClass("ControlEntity")
        if #list > 0 then return h:pick(list).value end
    end},
    {"SliderEntity", "setValue", function() return 0.5 end},
    {"TextFieldEntity", "setText", function() return "author" end},
    {"ScrollBarEntity", "setScrollPosition", function() return 0.5 end},
    {"CheckBoxEntity", "setChecked", function() return false end},
}
local AUTHOR_BOUND = 16

-- The controls' own notifications (not their input's).
local CONTROL_NOTIFICATIONS = {onValueChange = true, onEditingFinished = true, onScrollPositionChange = true, onCheck = true,
                         onPress = true, onScrollingFinish = true, onTreeChanged = true, onModalFocusGain = true,
                         onScrolling = true}

-- The object of a class nearest the control whose notification the handler hears: that control,
-- or the window or layer it stands in (up its parents), as an author's handler acts on its own
-- control, its window or its layer.
local function nearOwner(owner, className)
    local at = owner
    for _ = 1, 8 do
        if at == nil then return nil end
        local c = classOf(at)
        if c and isA(c, className) then return at end
        local ok, parent = pcall(function() return at:getParent() end)
        at = ok and parent or nil
    end
    return nil
end

local function makeAuthorHandler(tag, style, owner)
    local action = AUTHOR_ACTIONS[1 + style % #AUTHOR_ACTIONS]
    -- Most often one of the things an author does to that control, its window or its layer.
    if owner and style % 5 ~= 0 then
        local fitting = {}
        for _, candidate in ipairs(AUTHOR_ACTIONS) do
            if nearOwner(owner, candidate[1]) then fitting[#fitting + 1] = candidate end
        end
        if #fitting > 0 then action = fitting[1 + style % #fitting] end
    end
    local running, target, argument = 0, nil, nil
    return function(...)
        if closing then return closingHandler(tag, ...) end
        if handlerBudget <= 0 or running >= AUTHOR_BOUND then return end
        handlerBudget = handlerBudget - 1
        local args = table.pack(...)
        poolArguments(args, "handler " .. tag)
        trace(string.rep("  ", depth) .. "H author " .. tag .. " (" .. argsSummary(args, args.n) .. ")")
        if not target then
            target = owner and hrng:chance(0.8) and nearOwner(owner, action[1]) or nil
            if not target then
                local list = pool.ofClass(action[1])
                if #list == 0 then return end
                target = hrng:pick(list).value
            end
            argument = action[3](hrng)
        end
        local fn = memberFunction(action[1], action[2])
        if not fn or not allowedOn(target, action[1], action[2], "call") then return end
        running = running + 1
        if action[1] == "WindowLayerEntity" then
            invoke(action[1] .. "." .. action[2], summary(target), fn, target)
        elseif argument ~= nil then
            invoke(action[1] .. "." .. action[2], summary(target), fn, target, argument)
        end
        running = running - 1
    end
end

makeHandler = function(tag, r, owner)
    r = r or rng
    local style = r:below(100)
    if style >= 94 then return makeAuthorHandler(tag, style, owner) end
    return function(...)
        if closing then return closingHandler(tag, ...) end
        if handlerBudget <= 0 or depth > 3 then return end
        handlerBudget = handlerBudget - 1
        local args = table.pack(...)
        local objects = poolArguments(args, "handler " .. tag)
        local h = hrng
        trace(string.rep("  ", depth) .. "H " .. tag .. " (" .. argsSummary(args, args.n) .. ")")
        if style < 30 then return end
        local roll = h:below(100)
        if roll < 35 then
            for _ = 1, h:int(1, 3) do
                local entry = pool.any(h)
                if entry then exerciseObject(entry, h) end
            end
        elseif roll < 55 then
            local target = #objects > 0 and h:pick(objects) or (pool.any(h) or {}).value
            destroyValue(target, h)
            if h:chance(0.3) then
                local entry = pool.any(h)
                if entry then destroyValue(entry.value, h) end
            end
        elseif roll < 80 then
            local value = #objects > 0 and h:pick(objects) or (pool.any(h) or {}).value
            if value and h:chance(0.4) and memberFunction(classOf(value) or "", "getChilds") then
                local ok, children = callMethod(value, classOf(value), "getChilds", h, 0)
                if ok and children and memberFunction(classOf(children) or "", "size") then
                    local okSize, size = pcall(function() return children:size() end)
                    if okSize and type(size) == "number" and size > 0 then
                        local okGet, child = pcall(function() return children:get(h:below(size)) end)
                        if okGet and child then value = child end
                    end
                end
            end
            if value then handOver(value, h) end
        elseif roll < 90 then
            local entry = pool.any(h)
            if entry then
                local methods, properties = methodNames(entry.class)
                for _, name in ipairs(properties) do
                    if name:match("^on") and h:chance(0.3) then
                        local ok, notification = readProperty(entry.value, entry.class, name)
                        if ok and type(notification) == "userdata" and memberFunction(classOf(notification) or "", "removeAll") then
                            callMethod(notification, classOf(notification), "removeAll", h, 0)
                        end
                        break
                    end
                end
            end
        else
            local list = pool.ofClass("Connection")
            if #list > 0 then callMethod(h:pick(list).value, "Connection", "remove", h, 0) end
        end
    end
end

---------------------------------------------------------------------------------------------------
-- Recipes: objects built from parts, the way a game makes them.

local function call(target, name, ...)
    local className = classOf(target)
    if not className then return nil end
    if not allowedOn(target, className, name, "call") then return nil end
    local fn = memberFunction(className, name)
    if not fn then return nil end
    local savedProtection = harvestProtected
    harvestProtected = isProtected(target)
    local ok, result = invoke(ownerOf(className, name) .. "." .. name, summary(target), fn, target, ...)
    harvestProtected = savedProtection
    if ok then return result end
    return nil
end

local function global(name, ...)
    local fn = _G[name]
    if type(fn) ~= "function" or EXCLUDED["." .. name] then return nil end
    local ok, result = invoke("." .. name, nil, fn, ...)
    if ok then return result end
    return nil
end

local function new(className, ...)
    local cls = Classes[className]
    if not cls or not cls.global then return nil end
    local ok, result = invoke(className .. ".new", nil, cls.global, ...)
    if not ok then return nil end
    if className == "GameState" and type(result) == "userdata" and PLAYER_FILE_SET[(...)] then
        playerFileStates[result] = true
    end
    return result
end

local function V(x, y) return new("Vector2f", x, y) end
local function sprite(r) return global("CreateSpriteEntity", (r or rng):pick(TEXTURES)) end
local function sound(r) return global("CreateSFXTrack", (r or rng):pick(SOUNDS)) end
local function anyEntity(r)
    local list = pool.ofClass("Entity")
    if #list == 0 then return global("getGameRoot") end
    return (r or rng):pick(list).value
end

local COMPOSITION_FILE = "Data/Scripts/Demo/Compositions/DemoComposition.lua"

local RECIPES = {
    function(r)  -- a tree of entities with handlers on every level
        local root = global("CreateEntity")
        local parent = root
        for i = 1, r:int(2, 6) do
            local child = r:chance(0.5) and sprite(r) or global("CreateRenderedObject")
            call(child, "attachTo", parent)
            if r:chance(0.6) then parent = child end
            for _, event in ipairs({"onDestroy", "onUpdate", "onClickBegin", "onFocusIn", "onChangeVisibility"}) do
                if r:chance(0.3) then
                    local ok, n = readProperty(child, classOf(child) or "Entity", event)
                    if ok and n then connect(n, event, r) end
                end
            end
        end
        call(root, "attachTo", global("getGameRoot"))
    end,
    function(r)  -- a window layer with windows and focused controls
        local layer = global("CreateWindowLayerEntity")
        for _ = 1, r:int(1, 3) do
            local window = call(layer, "createWindow")
            local controls = {
                global("CreateButtonEntity", sprite(r), sprite(r), sprite(r), global("CreateTextEntity")),
                global("createCheckBoxEntity", sprite(r), sprite(r)),
                global("createSliderEntity", sprite(r), sprite(r)),
                global("createTextFieldEntity"),
                global("CreateScrollBarEntity", r:int(10, 300)),
            }
            for _, control in ipairs(controls) do
                if control then
                    call(control, "attachTo", window)
                    call(window, "registerControl", control)
                    -- Its input, or (half the time) a notification of its own: a value changed, an
                    -- edit ended, a press.
                    local events, own = {"onDestroy", "onFocusIn", "onFocusOut", "onClickEnd"}, {}
                    local _, properties = {}, {}
                    if Classes[classOf(control) or ""] then _, properties = methodNames(classOf(control)) end
                    for _, name in ipairs(properties) do
                        if CONTROL_NOTIFICATIONS[name] then own[#own + 1] = name end
                    end
                    if #own > 0 and r:chance(0.5) then events = own end
                    local ok, n = readProperty(control, classOf(control), r:pick(events))
                    if ok and n then connect(n, "control", r, control) end
                end
            end
            call(window, "switchControlFocus", controls[r:int(1, #controls)])
        end
        if r:chance(0.5) then call(layer, "setWindowToTop", call(layer, "createWindow")) end
    end,
    function(r)  -- an author's menu: each control's own notification answered by a handler that does
        -- one thing to that control, its window or its layer (snaps the value, rebuilds, moves the
        -- focus), then the events that set the handlers off
        local layer = global("CreateWindowLayerEntity")
        local window = call(layer, "createWindow")
        local controls = {
            global("createSliderEntity", sprite(r), sprite(r)),
            global("createTextFieldEntity"),
            global("createTextFieldEntity"),
            global("CreateScrollBarEntity", r:int(10, 300)),
            global("createCheckBoxEntity", sprite(r), sprite(r)),
        }
        for _, control in ipairs(controls) do
            if control then
                call(control, "attachTo", window)
                call(window, "registerControl", control)
                local own = {}
                local _, properties = {}, {}
                if Classes[classOf(control) or ""] then _, properties = methodNames(classOf(control)) end
                for _, name in ipairs(properties) do
                    if CONTROL_NOTIFICATIONS[name] then own[#own + 1] = name end
                end
                if #own > 0 then
                    local ok, n = readProperty(control, classOf(control), r:pick(own))
                    local add = ok and n and memberFunction(classOf(n) or "", "add")
                    if add then
                        invoke(classOf(n) .. ".add", summary(n), add, n,
                               makeAuthorHandler("menu", 94 + r:below(6), control))
                    end
                end
            end
        end
        local slider, first, second, bar, box = unpack(controls, 1, 5)
        if slider and r:chance(0.7) then call(slider, "setValue", r:float()) end
        if first and second and r:chance(0.7) then
            call(window, "switchControlFocus", first)
            call(first, "setText", "typed")
            call(window, "switchControlFocus", second)
        end
        if bar and r:chance(0.5) then
            call(bar, "setContentSize", 1000, 100)
            call(bar, "setScrollPosition", r:float())
        end
        if box and r:chance(0.5) then call(box, "setChecked", true) end
    end,
    function(r)  -- a tree view with rows
        local tree = global("createTreeView", new("Rectanglef", 0, 0, 300, 200), nil)
        local root = tree and call(tree, "getRootItem")
        for i = 1, r:int(1, 5) do
            local item = global("CreateTreeViewItem", "row " .. i)
            call(root, "addItem", item)
            for j = 1, r:int(0, 3) do call(item, "addItem", global("CreateTreeViewItem", "child " .. j)) end
            call(item, "setExpanded", r:chance(0.7))
            if r:chance(0.3) then call(item, "select") end
        end
        call(tree, "attachTo", anyEntity(r))
    end,
    function(r)  -- a scroll view with content rows and a scroll bar
        local view = global("CreateScrollViewEntity")
        call(view, "setSize", V(r:int(50, 300), r:int(50, 300)))
        call(view, "setContentSize", V(300, r:int(100, 2000)))
        local content = call(view, "getContent")
        for _ = 1, r:int(1, 6) do
            local row = sprite(r)
            call(row, "setSize", r:int(10, 300), 20)
            call(row, "attachTo", content)
        end
        local bar = global("CreateScrollBarEntity", r:int(20, 400))
        call(bar, "setContentSize", r:int(100, 1000), r:int(10, 200))
    end,
    function(r)  -- a text field in a window, focused, typed into
        local window = call(global("CreateWindowLayerEntity"), "createWindow")
        local field = global("createTextFieldEntity")
        call(field, "attachTo", window)
        call(window, "registerControl", field)
        call(field, "setText", stringFor({}, r))
        call(field, "setMaxLength", r:int(0, 40))
        call(field, "setIsSecret", r:chance(0.3))
        call(window, "switchControlFocus", field)
    end,
    function(r)  -- credits
        local credits = global("CreateCredits")
        call(credits, "setAreaSize", r:int(0, 800), r:int(0, 600))
        call(credits, "setSpeed", r:int(-100, 1000))
        for _ = 1, r:int(1, 4) do
            call(credits, "addSection", r:pick(NAME_STRINGS))
            call(credits, "addPerson", r:pick(NAME_STRINGS))
            if r:chance(0.5) then call(credits, "addEntity", sprite(r)) end
            if r:chance(0.3) then call(credits, "addField", {object = global("CreateTextEntity"), kind = r:int(0, 2)}) end
        end
    end,
    function(r)  -- compositions: the demo's container and a sequence built by hand
        local container = global("CreateCompositionContainer", COMPOSITION_FILE)
        call(container, "attachTo", anyEntity(r))
        local sequence = global("CreateCompositionSequence")
        call(sequence, "setName", "fuzz")
        call(sequence, "setDuration", r:int(0, 5))
        call(sequence, "setCyclic", r:chance(0.5))
        local names = {}
        for i = 1, r:int(1, 4) do
            local element = global("CreateCompositionElement", r:chance(0.7) and r:pick(TEXTURES) or r:pick(VIDEOS) or "")
            call(element, "setName", "e" .. i)
            names[#names + 1] = "e" .. i
            local effector = call(element, "getEffector")
            call(effector, "setKey", r:int(0, 3), r:int(0, 8), r:float() * 10)
            if r:chance(0.4) then
                local ok, n = readProperty(element, "CompositionElement", "onDestroy")
                if ok and n then connect(n, "element", r) end
            end
            call(sequence, "addElement", element)
        end
        if #names > 1 then call(sequence, "registerParentInfo", names[2], names[1]) end
        call(sequence, "play")
    end,
    function(r)  -- particles
        local particles = global("CreateParticleEntity")
        call(particles, "setParticle", r:pick(PARTICLES), r:chance(0.8) and "" or r:pick(NAME_STRINGS))
        if r:chance(0.5) then call(particles, "fire") end
        call(particles, "attachTo", anyEntity(r))
        call(particles, "play")
    end,
    function(r)  -- 3D: a loaded model with its animation, primitives, a camera and lights
        local loader = global("CreateLoader3D")
        local model = loader and call(loader, "loadObject", r:pick(MODELS), r:chance(0.7) and "" or r:pick(NAME_STRINGS))
        local object = model or global("CreateRenderedObject3D")
        if object and r:chance(0.5) then
            if r:chance(0.5) then call(object, "createCube") else call(object, "createSphere", r:int(0, 40)) end
        end
        local skeleton = model and call(model, "getSkeleton")
        if skeleton and loader then
            call(skeleton, "setAnimation", call(loader, "loadAnimation", r:pick(ANIMATIONS)))
            call(skeleton, "play")
        end
        local effector = global("CreateAnimationEffector3D")
        if effector and object then
            call(object, "addEffector", effector)
            call(effector, "setKey", r:int(0, 3), r:int(0, 8), r:float() * 5)
            call(effector, "play")
        end
        local camera = global("CreateCamera")
        call(camera, "attachTo", anyEntity(r))
        call(object, "attachTo", camera or anyEntity(r))
        call(global("CreateLight"), "attachTo", camera or anyEntity(r))
        local renderSystem = call(Platform, "getRenderSystem")
        if renderSystem and camera and r:chance(0.5) then call(renderSystem, "setCurrentCamera", camera) end
    end,
    function(r)  -- surfaces handed from one 3D object to another; a shader's matrices
        local from = global("CreateRenderedObject3D")
        if r:chance(0.5) then call(from, "createCube") else call(from, "createSphere", r:int(1, 12)) end
        local surface = call(from, "getSurface", r:chance(0.9) and 0 or r:int(-1, 3))
        local to = r:chance(0.8) and global("CreateRenderedObject3D") or from
        call(to, "addSurface", surface)
        call(to, "attachTo", anyEntity(r))
        local shader = global("CreateShader", r:pick(READ_PATHS))
        call(shader, "setMatrix", r:pick({"projMatrix", "worldMatrix", "viewMatrix", "x"}), HostValues.FuzzHostMatrix44(r))
        call(to, "setShader", shader)
    end,
    function(r)  -- a touch: its cursor, met through the cursor set-up notification and its screen focus
        local init = global("getOnCursorInit")
        if init then connect(init, "cursor init", r) end
        global("setMultiTouchEnabled", true)
        local id, x, y = r:int(2, 6), r:int(0, 1365), r:int(0, 767)
        trace("I touch 0 " .. x .. "," .. y .. " id " .. id)
        HOST.touch(0, x, y, id)
        local count = global("getScreenFocusesCount")
        for i = 0, (type(count) == "number" and count or 0) - 1 do
            local focus = global("getScreenFocus", i)
            local cursor = focus and call(focus, "getCursor")
            if classOf(cursor) == "TouchCursorEntity" then
                local ok, n = readProperty(cursor, "TouchCursorEntity", "onStateChange")
                if ok and n then connect(n, "touch state", r) end
                local state = r:pick({"CursorDefault", "CursorActive", "CursorHelp"})
                call(cursor, "setSpriteCursor", state, sprite(r))
                call(cursor, "setState", state)
            end
        end
        x, y = x + r:int(-60, 60), y + r:int(-60, 60)
        trace("I touch 1 " .. x .. "," .. y .. " id " .. id)
        HOST.touch(1, x, y, id)
        if r:chance(0.5) then
            local kind = r:int(2, 3)
            trace("I touch " .. kind .. " " .. x .. "," .. y .. " id " .. id)
            HOST.touch(kind, x, y, id)
        end
    end,
    function(r)  -- the notifications of scripts' own use (no engine object owns one): the host's
        for _, name in ipairs({"Notification_String_String", "Notification_AnimationEffector"}) do
            local notification = HOST.notification(name)
            if notification then
                pool.add(notification, "host")
                for _ = 1, r:int(1, 2) do connect(notification, name, r) end
                callMethod(notification, name, "notify", r, 0)
            end
        end
    end,
    function(r)  -- audio tracks
        for _, factory in ipairs({"CreateMusicTrack", "CreateAmbientTrack", "CreateVoiceTrack", "CreateSoundTrack", "CreateSFXTrack"}) do
            if r:chance(0.5) then
                local track = global(factory, r:pick(SOUNDS))
                call(track, "attachTo", anyEntity(r))
                call(track, "play")
            end
        end
    end,
    function(r)  -- a video with its soundtrack
        local video = global("CreateVideoEntity", r:pick(VIDEOS), r:chance(0.5))
        call(video, "setAudioTrack", global("CreateSoundTrack", r:pick(SOUNDS)))
        call(video, "attachTo", anyEntity(r))
        call(video, "play")
    end,
    function(r)  -- textures, fonts, text
        local texture = global("createEmptyTexture", V(r:int(1, 256), r:int(1, 256)), r:pick(NAME_STRINGS))
        local s = sprite(r)
        call(s, "setTexture", texture)
        local text = global("CreateTextEntity")
        if #FONTS > 0 then call(text, "setFont", r:pick(FONTS)) end
        call(text, "setText", stringFor({}, r))
        call(text, "attachTo", anyEntity(r))
        call(s, "getTexture")
        call(text, "getFont")
    end,
    function(r)  -- XML documents
        local document = new("XMLDocument", r:pick(NAME_STRINGS))
        local root = document and call(document, "GetRootElement")
        if root then
            call(root, "AddAttribute", r:pick(NAME_STRINGS), stringFor({}, r))
            call(root, "SetValue", stringFor({}, r))
            local other = new("XMLDocument", r:pick(NAME_STRINGS))
            local child = other and call(other, "GetRootElement")
            if child then call(root, "AddElement", child) end
            call(call(root, "GetElements"), "size")
        end
        if document and r:chance(0.3) then call(document, "LoadFromResource", r:pick(DATA_FILES)) end
        if document and r:chance(0.3) then call(document, "Save", r:pick(WRITE_PATHS)) end
    end,
    function(r)  -- script profiles and game states, some on the players' files
        local profile = new("Profile", r:pick(PLAYER_NAMES), r:pick(PLAYER_PATHS))
        local state = new("GameState", r:pick(PLAYER_PATHS))
        if state then call(state, "addState", r:pick(NAME_STRINGS), r:pick(NAME_STRINGS)) end
        if profile and r:chance(0.5) then call(call(profile, "getGameState"), "setState", "fuzz", "1") end
        new("GameStateRecord")
    end,
    function(r)  -- a console command with an action, run
        local command = call(Console, "registerCommand", "fuzz_command")
        if command then
            call(command, "setAction", makeHandler("console", r))
            call(Console, "runCommand", r:chance(0.3) and r:pick(CONSOLE_LINES) or "fuzz_command a")
        end
    end,
    function(r)  -- the engine's own objects: keyboard, cursor, message boxes, the console
        local keyboard = global("getBuiltInKeyboard")
        if keyboard and r:chance(0.5) then call(keyboard, "toggle") end
        global("GetCursorEntity")
        local box = HOST.messageBox(r:pick(NAME_STRINGS), stringFor({}, r), "OK", r:chance(0.5) and "Cancel" or "")
        pool.add(box, "message box")
        global("CreateModalWindow")
        if r:chance(0.3) then call(Console, "show") end
    end,
    function(r)  -- effectors with their ends handled
        local effector = global("CreateAnimationEffector")
        local target = anyEntity(r)
        call(target, "addEffector", effector)
        call(effector, "setKey", r:int(0, 3), r:int(0, 8), r:float() * 5)
        for _, event in ipairs({"onFinish", "onDestroy", "onStart"}) do
            local ok, n = readProperty(effector, classOf(effector) or "Effector", event)
            if ok and n then connect(n, event, r) end
        end
        call(effector, "play")
    end,
    function(r)  -- one of the demo's own scenes
        local builders = {
            {"Data/Scripts/Demo/MenuDemo.lua", "buildMenuDemo"}, {"Data/Scripts/Demo/PeripheryDemo.lua", "buildPeripheryDemo"},
            {"Data/Scripts/Demo/TextDemo.lua", "buildTextDemo"}, {"Data/Scripts/Demo/ThreeD.lua", "buildThreeDDemo"},
        }
        local pick = r:pick(builders)
        invoke("demo." .. pick[2], nil, function()
            dofile(HOST.game .. "/" .. pick[1])
            _G[pick[2]]()
        end)
    end,
}

---------------------------------------------------------------------------------------------------
-- Input, as the window hands it over between frames.

local input = {x = 683, y = 384, down = false, dragFrames = 0}
local KEYS = {}
for _, value in ipairs(Constants.numbers) do
    if value >= 8 and value <= 123 then KEYS[#KEYS + 1] = value end
end
for _, value in ipairs({16, 17, 18, 9, 13, 27, 8, 46, 37, 38, 39, 40, 36, 35, 33, 34, 192, 113, 123}) do
    KEYS[#KEYS + 1] = value
end
local CHARACTERS = {0, 97, 65, 32, 48, 46, 64, 233, 0x4E2D, 0x1F600, 0xD800, 0x10FFFF, 0x110000, -1, 10, 13, 8, 127}

local function inputEvent(r)
    local roll = r:below(100)
    local function point()
        if r:chance(0.9) then return r:int(0, 1365), r:int(0, 767) end
        return r:pick({-50, 0, 1366, 5000}), r:pick({-50, 0, 768, 5000})
    end
    if roll < 25 then
        input.x, input.y = point()
        trace("I move " .. input.x .. "," .. input.y)
        HOST.move(input.x, input.y)
    elseif roll < 45 then
        local clicks = r:chance(0.15) and 2 or 1
        local button = r:chance(0.85) and 0 or r:int(1, 2)
        input.x, input.y = point()
        trace("I click " .. button .. " " .. input.x .. "," .. input.y .. " x" .. clicks)
        HOST.move(input.x, input.y)
        HOST.button(button, true, clicks)
        if r:chance(0.8) then HOST.button(button, false, clicks) else input.down = true end
    elseif roll < 55 then
        -- a drag: pressed here, moved over the next frames, released later
        input.x, input.y = point()
        trace("I drag from " .. input.x .. "," .. input.y)
        HOST.move(input.x, input.y)
        HOST.button(0, true, 1)
        input.down, input.dragFrames = true, r:int(1, 20)
    elseif roll < 65 then
        local delta = r:pick({1, -1, 3, -3, 10, -120})
        trace("I wheel " .. delta)
        HOST.wheel(delta)
    elseif roll < 90 then
        local key = r:pick(KEYS)
        local character = r:chance(0.5) and r:pick(CHARACTERS) or ((key >= 65 and key <= 90) and key + 32 or 0)
        trace("I key " .. key .. " '" .. character .. "'")
        HOST.key(key, true, character)
        if r:chance(0.9) then HOST.key(key, false, character) end
    elseif roll < 96 then
        local character = r:pick(CHARACTERS)
        trace("I type " .. character)
        HOST.key(0, true, character)
        HOST.key(0, false, character)
    elseif roll < 99 then
        local x, y = point()
        local kind = r:int(0, 3)
        trace("I touch " .. kind .. " " .. x .. "," .. y)
        HOST.touch(kind, x, y, r:int(-1, 4))
    else
        trace("I focus lost and regained")
        HOST.activity(false)
        HOST.activity(true)
    end
end

local function continueDrag(r)
    if not input.down then return end
    input.x = input.x + r:int(-40, 40)
    input.y = input.y + r:int(-40, 40)
    HOST.move(input.x, input.y)
    input.dragFrames = input.dragFrames - 1
    if input.dragFrames <= 0 then
        trace("I release " .. input.x .. "," .. input.y)
        HOST.button(0, false, 1)
        input.down = false
    end
end

---------------------------------------------------------------------------------------------------
-- Players.

local function anyProfile(r)
    local list = pool.ofClass("Profile")
    if #list > 0 and r:chance(0.7) then return r:pick(list).value end
    local profiles = call(ProfilesManager, "getProfiles")
    local size = profiles and call(profiles, "size")
    if type(size) == "number" and size > 0 then return call(profiles, "get", r:below(size)) end
    return nil
end

local function profileOperation(r)
    local roll = r:below(100)
    local manager = ProfilesManager
    if roll < 15 then
        call(manager, "addProfile", r:pick(PLAYER_NAMES))
    elseif roll < 25 then
        call(manager, "deleteProfile", r:pick(PLAYER_NAMES))
    elseif roll < 32 then
        -- a rename: the old name goes, the new one comes
        local old, new = r:pick(PLAYER_NAMES), r:pick(PLAYER_NAMES)
        trace("P rename " .. summary(old) .. " -> " .. summary(new))
        call(manager, "deleteProfile", old)
        call(manager, "addProfile", new)
    elseif roll < 45 then
        call(manager, "setCurrentProfile", r:chance(0.9) and anyProfile(r) or nil)
    elseif roll < 58 then
        call(manager, "save")
    elseif roll < 70 then
        -- one profile's game state handed to another (never into the sentinel)
        local to, from = anyProfile(r), anyProfile(r)
        if to and from and not isProtected(to) then
            local ok, state = readProperty(from, "Profile", "gameState")
            if ok and state then writeProperty(to, "Profile", "gameState", state) end
        end
    elseif roll < 80 then
        local profile = anyProfile(r)
        local state = profile and call(profile, "getGameState")
        if state then
            if r:chance(0.5) then
                call(state, "save")
            else
                call(state, r:pick({"addState", "setState"}), r:pick(NAME_STRINGS), r:pick(NAME_STRINGS))
                call(state, "save", r:pick(WRITE_PATHS))
            end
        end
    elseif roll < 90 then
        local profile = new("Profile", r:pick(PLAYER_NAMES), r:pick(PLAYER_PATHS))
        if profile and r:chance(0.5) then call(manager, "setCurrentProfile", profile) end
        if profile and r:chance(0.5) then
            local state = call(profile, "getGameState")
            call(state, "setState", "fuzz", r:pick(NAME_STRINGS))
            call(state, "save")
        end
    else
        local state = new("GameState", r:pick(PLAYER_PATHS))
        if state then
            call(state, "load", r:pick(PLAYER_PATHS))
            call(state, "save")
        end
    end
end

---------------------------------------------------------------------------------------------------
-- Structure: destruction, re-parenting, clearing handlers.

local function structural(r)
    local list = pool.ofClass("Entity")
    if #list == 0 then return end
    local entry = r:pick(list)
    local roll = r:below(100)
    if roll < 30 then
        callMethod(entry.value, entry.class, "destroy", r, 0)
    elseif roll < 42 then
        callMethod(entry.value, entry.class, "destroyChilds", r, 0)
    elseif roll < 70 then
        local parent = r:chance(0.9) and r:pick(list).value or global("getGameRoot")
        call(entry.value, "attachTo", parent)
    elseif roll < 80 then
        local effectors = pool.ofClass("Effector")
        if #effectors > 0 then call(entry.value, "addEffector", r:pick(effectors).value) end
    elseif roll < 90 then
        local _, properties = methodNames(entry.class)
        local events = {}
        for _, name in ipairs(properties) do
            if name:match("^on") then events[#events + 1] = name end
        end
        if #events > 0 then
            local ok, notification = readProperty(entry.value, entry.class, r:pick(events))
            if ok and notification then
                if r:chance(0.5) then
                    callMethod(notification, classOf(notification), "removeAll", r, 0)
                else
                    connect(notification, "event", r, entry.value)
                end
            end
        end
    else
        callMethod(entry.value, entry.class, "destroyEffectors", r, 0)
    end
end

-- The metamethods a script reaches (text, comparison, arithmetic on values).
local function metamethod(r)
    local entry = pool.any(r)
    if not entry then return end
    local other = pool.any(r)
    local roll = r:below(5)
    local key = entry.class .. (roll == 0 and ".__tostring" or roll == 1 and ".__eq" or ".__arith")
    if skipped(key) then return end
    if roll == 0 then
        invoke(key, summary(entry.value), function(a) return tostring(a) end, entry.value)
    elseif roll == 1 then
        invoke(key, summary(entry.value), function(a, b) return a == b end, entry.value, other and other.value)
    else
        local operand = r:chance(0.5) and numberFor("float", r) or (other and other.value)
        local op = r:pick({"+", "-", "*", "/", "unm", "len", ".."})
        invoke(key, summary(entry.value), function(a)
            if op == "+" then return a + operand elseif op == "-" then return a - operand
            elseif op == "*" then return a * operand elseif op == "/" then return a / operand
            elseif op == "unm" then return -a elseif op == "len" then return #a else return a .. "x" end
        end, entry.value, op, operand)
    end
end

---------------------------------------------------------------------------------------------------
-- The closing: appWillClose, then the entity tree destroyed at exit with its onDestroy handlers
-- (the application destroys the entity manager after appWillClose). The frames' handler budget
-- is spent by then, so the closing has a budget of its own, CLOSING_CALLS calls over the whole
-- interface: free functions, methods of live and dying objects (the one whose onDestroy runs, its
-- parent and children, the pool's), constructors and factories, structure and metamethods.
-- appWillClose connects onDestroy handlers to live entities of the pool and builds a few trees
-- with a handler on every level, so that many handlers run inside the teardown, then makes calls
-- itself up to two fifths of the budget; every handler that runs from then on (those connected
-- while fuzzing too) makes a few calls of the rest. Calls past the budget are not made.

local CLOSING_CALLS = 20 * CALLS_PER_FRAME
local fuzzing = false  -- the first start fuzzed (appWillClose then starts the closing)

-- The value itself, its parent or one of its children.
local function relativeOf(value, r)
    local roll = r:below(4)
    if roll == 1 then return call(value, "getParent") or value end
    if roll == 2 then
        local children = call(value, "getChilds")
        local size = children and call(children, "size")
        if type(size) == "number" and size > 0 then return call(children, "get", r:below(size)) or value end
    end
    return value
end

local function closingStep(r, objects)
    local roll = r:below(100)
    if roll < 30 then
        callFunction(r:pick(Functions), r)
    elseif roll < 55 then
        local value = #objects > 0 and r:pick(objects) or (pool.any(r) or {}).value
        value = value ~= nil and relativeOf(value, r) or nil
        local className = classOf(value)
        if className then exerciseObject({value = value, class = className}, r) end
    elseif roll < 78 then
        local entry = pool.any(r)
        if entry then exerciseObject(entry, r) end
    elseif roll < 86 then
        structural(r)
    elseif roll < 90 then
        metamethod(r)
    elseif roll < 95 then
        local made = createOf(r:pick(ClassNames), r)
        if made then pool.add(made, "closing") end
    else
        local entry = pool.any(r)
        if entry then exerciseObject(entry, r, 60) end
    end
end

closingHandler = function(tag, ...)
    if depth > 3 or stats.calls >= closing.cap then return end
    local args = table.pack(...)
    local objects = poolArguments(args, "closing " .. tag)
    local teardown = HOST.destroyingTree()
    trace(string.rep("  ", depth) .. "H " .. tag .. " (" .. argsSummary(args, args.n) .. ")" ..
          (teardown and " in the teardown" or " closing"))
    local r = closing.rng
    for _ = 1, r:int(1, 6) do
        if stats.calls >= closing.cap then break end
        local ok, err = pcall(closingStep, r, objects)
        if not ok then trace("! driver: " .. escape(tostring(err))) end
    end
end

-- A tree of six entities with an onDestroy handler on every level, under the parent.
local function closingTree(r, parent)
    local root = global("CreateEntity")
    local node = root
    for _, entity in ipairs({root, false, false, false, false, false}) do
        if not entity then
            entity = r:chance(0.5) and sprite(r) or global("CreateRenderedObject")
            call(entity, "attachTo", node)
            if r:chance(0.6) then node = entity end
        end
        local ok, n = readProperty(entity, classOf(entity) or "Entity", "onDestroy")
        if ok and n then connect(n, "onDestroy", r) end
    end
    call(root, "attachTo", parent)
end

local function startClosing()
    local r = newRng(SEED, 3)
    closing = {rng = r, cap = stats.calls + math.floor(CLOSING_CALLS * 2 / 5), limit = stats.calls + CLOSING_CALLS}
    trace("# closing: " .. CLOSING_CALLS .. " calls")
    -- handlers on entities of the live tree (most of the pool's may be gone by now), walked from
    -- the scene's root down (the game's, the interface's and the top layer's entities), and on a
    -- few of the pool's
    local game = global("getGameRoot")
    local queue, walked = {call(game, "getParent") or game}, 0
    while #queue > 0 and walked < 48 do
        local entity = table.remove(queue, 1)
        walked = walked + 1
        local className = classOf(entity)
        if className and r:chance(0.7) then
            local ok, n = readProperty(entity, className, "onDestroy")
            if ok and n then connect(n, "onDestroy", r) end
        end
        local children = call(entity, "getChilds")
        local size = children and call(children, "size")
        -- up to eight of the children, from one the seed picks on
        local count = math.min(type(size) == "number" and size or 0, 8)
        local first = count > 0 and r:below(size) or 0
        for k = 0, count - 1 do queue[#queue + 1] = call(children, "get", (first + k) % size) end
    end
    local entities = pool.ofClass("Entity")
    for _ = 1, math.min(#entities, 10) do
        local entry = r:pick(entities)
        local ok, n = readProperty(entry.value, entry.class, "onDestroy")
        if ok and n then connect(n, "onDestroy", r) end
    end
    for i = 1, 6 do closingTree(r, i <= 2 and global("getGameRoot") or anyEntity(r)) end
    local steps = 0
    while stats.calls < closing.cap and steps < CLOSING_CALLS do
        steps = steps + 1
        local ok, err = pcall(closingStep, r, {})
        if not ok then trace("! driver: " .. escape(tostring(err))) end
    end
end

---------------------------------------------------------------------------------------------------
-- The sentinel player.

local SENTINEL_PROGRESS = {
    {"chapter", {"3"}, "sentinel"},
    {"inventory", {"lantern", "map"}, "sentinel"},
    {"score", {"1234"}, nil},
}

local function makeSentinel()
    local profile = ProfilesManager:addProfile(SENTINEL)
    if not profile then return false, "the sentinel could not be added" end
    local state = profile:getGameState()
    for _, row in ipairs(SENTINEL_PROGRESS) do
        for _, value in ipairs(row[2]) do
            if row[3] then state:addState(row[1], value, row[3]) else state:addState(row[1], value) end
        end
    end
    ProfilesManager:setCurrentProfile(profile)
    if not ProfilesManager:save() then return false, "the sentinel could not be saved" end
    for _, path in ipairs({PLAYERS_FILE, SENTINEL_FILE}) do
        local file = io.open(path, "rb")
        if not file then return false, "the sentinel's file " .. path .. " is missing after the save" end
        file:close()
    end
    return true
end

local function checkSentinel()
    local found = {}
    local ok, profiles = pcall(function() return ProfilesManager:getProfiles() end)
    if ok and profiles then
        for i = 0, profiles:size() - 1 do
            local p = profiles:get(i)
            found[#found + 1] = p and p.name or "?"
        end
    end
    local listed = "players: " .. table.concat(found, ", ") .. "; load result: " ..
                   tostring(ProfilesManager:getLastProfilesLoadResult())
    local profile = ProfilesManager:getProfile(SENTINEL)
    if not profile or profile.name ~= SENTINEL then return false, "the sentinel is not listed (" .. listed .. ")" end
    local state = profile:getGameState()
    for _, row in ipairs(SENTINEL_PROGRESS) do
        local has = row[3] and state:hasState(row[1], row[3]) or (not row[3] and state:hasState(row[1]))
        if not has then return false, "the sentinel lost the state '" .. row[1] .. "' (" .. listed .. ")" end
        local record = row[3] and state:getState(row[1], row[3]) or state:getState(row[1])
        if record:getSize() ~= #row[2] then
            return false, "the sentinel's state '" .. row[1] .. "' has " .. record:getSize() .. " values (" .. listed .. ")"
        end
        for i, value in ipairs(row[2]) do
            if record:get(i - 1) ~= value then
                return false, "the sentinel's state '" .. row[1] .. "' changed (" .. listed .. ")"
            end
        end
    end
    return true, listed
end

---------------------------------------------------------------------------------------------------
-- The run.

local function report(final)
    local lines = {"seed " .. SEED, "phase " .. PHASE, "calls " .. stats.calls, "final " .. tostring(final)}
    for _, key in ipairs(InterfaceKeys) do
        local entry = stats.byKey[key]
        lines[#lines + 1] = "key " .. key .. " " .. (entry and entry.calls or 0) .. " " .. (entry and entry.reached or 0)
    end
    HOST.report(table.concat(lines, "\n") .. "\n")
end

local function populate()
    -- the global objects stay in the pool for the whole run
    for _, global in ipairs(GlobalObjects) do
        pool.fixed[#pool.fixed + 1] = {value = global.value, class = classOf(global.value), origin = global.name}
        summary(global.value)
    end
    -- every class: its factories and constructors, a few times
    for _, className in ipairs(ClassNames) do
        for _ = 1, 2 do
            local made = createOf(className, rng)
            if made then pool.add(made, "populate") end
        end
    end
    for _, recipe in ipairs(RECIPES) do
        local ok, err = pcall(recipe, rng)
        if not ok then trace("! recipe: " .. escape(tostring(err))) end
    end
end

local function step(r)
    local roll = r:below(1000)
    if roll < 560 then
        local entry = pool.any(r)
        if entry then exerciseObject(entry, r) end
    elseif roll < 650 then
        callFunction(r:pick(Functions), r)
    elseif roll < 700 then
        local className = r:pick(ClassNames)
        local made = createOf(className, r)
        if made then pool.add(made, "create") end
    elseif roll < 770 then
        structural(r)
    elseif roll < 840 then
        inputEvent(r)
    elseif roll < 870 then
        profileOperation(r)
    elseif roll < 890 then
        metamethod(r)
    elseif roll < 895 then
        trace("G collect")
        collectgarbage("collect")
    elseif roll < 905 then
        local recipe = r:pick(RECIPES)
        local ok, err = pcall(recipe, r)
        if not ok then trace("! recipe: " .. escape(tostring(err))) end
    else
        -- calls with every argument hostile
        local entry = pool.any(r)
        if entry then exerciseObject(entry, r, 60) end
    end
end

-- A repro script (FuzzHost.script) runs in place of the fuzzing, after the sentinel is saved: its
-- top level first, then its global reproFrame(frame) every frame until that answers true (or
-- for three frames when it defines none).
local REPRO = HOST.script ~= nil and HOST.script ~= ""

function initGame()
    if PHASE == "check" then return end
    if REPRO then
        local ok, why = makeSentinel()
        if not ok then
            HOST.finish(5, why)
            return
        end
        trace("# sentinel saved; repro " .. HOST.script)
        local loaded, err = pcall(dofile, HOST.script)
        if not loaded then trace("! repro: " .. escape(tostring(err))) end
        return
    end
    trace("# seed " .. SEED .. " phase " .. PHASE .. ": " .. #ClassNames .. " classes, " .. #Functions ..
          " functions, " .. #GlobalObjects .. " global objects, " .. #InterfaceKeys .. " interface keys")
    local ok, why = makeSentinel()
    if not ok then
        trace("! " .. why)
        HOST.finish(5, why)
        return
    end
    report(false)
    trace("# sentinel saved")
    handlerBudget = 400
    fuzzing = true
    populate()
end

-- appWillClose. A script that the fuzzing ran (the game's Init.lua read as a composition, say)
-- may have put its own in the global's place: each frame of the fuzzing puts this one back (a
-- repro keeps its own).
local function willClose()
    trace("# appWillClose")
    if fuzzing and not REPRO then
        local ok, err = pcall(startClosing)
        if not ok then trace("! driver: " .. escape(tostring(err))) end
        if closing then closing.cap = closing.limit end
        trace("# closing: the tree goes")
    end
end

local frame = 0
function fuzzFrame(turn)
    if fuzzing then appWillClose = willClose end
    if PHASE == "check" then
        local ok, text = checkSentinel()
        if ok then HOST.finish(0, "sentinel found: " .. text) else HOST.finish(3, "LOST PLAYER: " .. text) end
        return
    end
    frame = frame + 1
    -- a run cut short at a call count ends normally there (to find the call a finding needs)
    local stopAfter = HOST.stopAfter or 0
    if stopAfter > 0 and stats.calls >= stopAfter then
        HOST.finish(0, "stopped after " .. stats.calls .. " calls")
        return
    end
    if REPRO then
        local step = rawget(_G, "reproFrame")
        local done = frame > FRAMES or not step and frame > 3
        if step and not done then
            local ok, result = pcall(step, frame)
            if not ok then trace("! repro: " .. escape(tostring(result))) end
            done = ok and result == true
        end
        if done then HOST.finish(0, "repro done after " .. frame .. " frames") end
        return
    end
    if frame > FRAMES then
        report(true)
        HOST.finish(0, "done: " .. stats.calls .. " calls in " .. FRAMES .. " frames")
        return
    end
    trace("F " .. frame)
    handlerBudget = 200
    continueDrag(rng)
    for _ = 1, CALLS_PER_FRAME do
        if stopAfter > 0 and stats.calls >= stopAfter then break end
        local ok, err = pcall(step, rng)
        if not ok then trace("! driver: " .. escape(tostring(err))) end
    end
    if frame % 50 == 0 then report(false) end
end

appWillClose = willClose

function appFocusLost() end
function appFocusGain() end
