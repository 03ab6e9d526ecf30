-- The interface list: script_fuzz_host runs this in place of the game's Init.lua (with an empty
-- game folder, so that no game's constants are read) and it writes docs/script-interface.md
-- through FuzzHost.report: every script class with its constructors, methods, properties,
-- notifications and constants, the free functions, the global objects and the global values, as
-- the engine registers them (read by ScriptInterface.lua, as the script fuzzer reads them).
-- tools/script-interface.sh runs it (the host's "list" phase, in which the host registers no class
-- of its own); its --check mode is a test.
--
-- The list is sorted and holds nothing of the machine, the build or the run: names, types and
-- the values of constants only (the window's size, SCR_W and SCR_H, is named without its value).

local HOST = FuzzHost
local OWN_GLOBALS = {FuzzHost = true, initGame = true, fuzzFrame = true, appWillClose = true,
                     appFocusLost = true, appFocusGain = true, displayMessage = true}

-- The list is made when nothing is wrong with it, else the run ends with status 1 and says why
-- (the check then fails).
local function refuse(text)
    HOST.finish(1, "the interface list is not made: " .. text)
    error(text, 0)
end

-- The host of the list ("--phase list") registers no class of its own: one there would be listed
-- as the game's (the fuzzing host's values are named FuzzHost...).
for _, info in ipairs(HOST.classes()) do
    if info.name:match("^FuzzHost") then refuse("the host's class '" .. info.name .. "' is registered") end
end

local I = HOST.include("ScriptInterface")(HOST, OWN_GLOBALS)
local Classes, ClassNames = I.classes, I.classNames

-- Globals whose value depends on the run (the window), named without it.
local RUN_TIME_VALUES = {SCR_W = "the window's width in world units", SCR_H = "the window's height in world units"}

local OPERATORS = {
    __add = "+", __sub = "-", __mul = "*", __div = "/", __mod = "%", __pow = "^", __unm = "-",
    __eq = "==", __lt = "<", __le = "<=", __concat = "..", __len = "#",
}

---------------------------------------------------------------------------------------------------
-- What the registration does not say: argument names, and the whole numbers that take one of a
-- set of constants. A set is named by the start its constants' names share ("ETextHotSpotType":
-- TextEntity.ETextHotSpotTypeLeftTop, ...), and the type of such an argument or result is that
-- name. Each entry names "Class.method" or a free function; `args` names the arguments of the
-- overloads that take that many, `kinds` (by argument position) and `result` give the sets. An
-- entry must fit the registration (an overload of that many arguments, a whole number where a
-- set is named, constants of that start in the class, its bases or the global values), else the
-- list is not made.
local NAMED = {
    SetDefaultFontStyleSettings = {args = {"style", "fontPath", "fontSize", "linesIndent", "lettersIndent",
                                           "defaultStyle"}},
    SetTTFFontStyleSettings = {args = {"style", "outlineWidth", "faceStyleName", "textColor", "outlineColor",
                                       "doubleResolution"}},
    LogTTFFontAvailableStyles = {args = {"fontPath"}},
    ["TextEntity.setFontStyle"] = {args = {"style"}},
    ["TextEntity.setFont"] = {args = {"fontPath"}},
    ["Credits.setSectionFontStyle"] = {args = {"style"}},
    ["TextEntity.setTextAlignment"] = {args = {"alignment"}, kinds = {"ETextHorizontalAlignment"}},
    ["TextEntity.getTextAlignment"] = {result = "ETextHorizontalAlignment"},
    ["TextEntity.setHotSpotType"] = {args = {"hotSpotType"}, kinds = {"ETextHotSpotType"}},
    ["TextEntity.getHotSpotType"] = {result = "ETextHotSpotType"},
    ["Light.setLightType"] = {args = {"lightType"}, kinds = {"ELightType"}},
    ["Light.getLightType"] = {result = "ELightType"},
    ["AudioTrack.setFading"] = {args = {"fading"}, kinds = {"EAudioFading"}},
    ["Shader.setMatrixSemantic"] = {args = {"uniform", "semantic"}, kinds = {nil, "EMatrix"}},
    ["HCRHelpers.setDeviceType"] = {args = {"deviceType"}, kinds = {"DEVICE_"}},
    ["HCRHelpers.getDeviceType"] = {result = "DEVICE_"},
    ["HCRHelpers.startAds"] = {args = {"origin"}, kinds = {"HCRADS_ORIGIN_"}},
    ["RenderedObject.setBlend"] = {args = {"blendMode"}, kinds = {"EBlendMode"}},
    ["RenderedObject.getBlend"] = {result = "EBlendMode"},
    ["RenderedObject.setTextureMinFilteringMode"] = {args = {"filter"}, kinds = {"ETextureFilteringMin"}},
    ["RenderedObject.getTextureMinFilteringMode"] = {result = "ETextureFilteringMin"},
    ["RenderedObject.setTextureMagFilteringMode"] = {args = {"filter"}, kinds = {"ETextureFilteringMag"}},
    ["RenderedObject.getTextureMagFilteringMode"] = {result = "ETextureFilteringMag"},
}

---------------------------------------------------------------------------------------------------
-- Types.

-- The script class of each C++ type (as demangled), for the types the binding library prints
-- as C++ ("custom [...]") and the arguments of notification signatures.
local ScriptNameOfType = {}
for _, name in ipairs(ClassNames) do
    local t = Classes[name].type
    if t and t ~= "" and not ScriptNameOfType[t] then ScriptNameOfType[t] = name end
end

local function trim(text) return (text:gsub("^%s+", ""):gsub("%s+$", "")) end

-- The pieces of a list of types, split at the commas outside brackets, trimmed (none for an
-- empty list).
local function splitTypes(inside)
    local pieces = I.splitArguments(inside)
    for i, piece in ipairs(pieces) do pieces[i] = trim(piece) end
    if #pieces == 1 and pieces[1] == "" then pieces[1] = nil end
    return pieces
end

local NUMBERS = {
    float = true, double = true, int = true, long = true, short = true, ["long long"] = true,
    ["unsigned int"] = true, ["unsigned long"] = true, ["unsigned short"] = true, ["unsigned char"] = true,
    ["unsigned long long"] = true, char = true, ["signed char"] = true,
}

-- A C++ type as printed by the binding library or the demangler -> the name an author reads.
local function typeName(raw)
    local text = trim(raw)
    local custom = text:match("^custom %[(.*)%]")
    if custom then text = HOST.demangle(custom) .. text:match("^custom %[.*%](.*)$") end
    local isCharPointer = text:match("^char%s+const%s*%*$") or text:match("^const%s+char%s*%*$")
    if isCharPointer then return "string" end
    -- qualifiers and the way it is passed
    text = trim(text:gsub("^const%s+", ""):gsub("%s*const%s*[&*]*%s*$", ""):gsub("%s*[&*]+%s*$", ""):gsub("%s*const$", ""))
    local inner = text:match("^QOREngine::LuaCheckedPtr<(.*)>$") or text:match("^LuaCheckedPtr<(.*)>$")
        or text:match("^std::shared_ptr<(.*)>$")
    if inner then return typeName(inner) end
    if ScriptNameOfType[text] then return ScriptNameOfType[text] end
    if ScriptNameOfType["QOREngine::" .. text] then return ScriptNameOfType["QOREngine::" .. text] end
    if text == "std::string" or text:find("basic_string<char", 1, true) then return "string" end
    if text == "luabind::object" or text == "luabind::adl::object" or text == "luabind::argument"
        or text == "luabind::adl::argument" then
        return "any"
    end
    if text == "bool" or text == "void" or NUMBERS[text] then return text end
    if Classes[text] then return text end
    return (text:gsub("QOREngine::", ""))
end

-- "QOREngine::Notification<void (A, B)>" -> {"A", "B"} as authors read them, or nil.
local function notificationArguments(cppType)
    local inside = cppType and cppType:match("Notification<void %((.*)%)>$")
    if not inside then return nil end
    local list = {}
    for _, piece in ipairs(splitTypes(inside)) do list[#list + 1] = typeName(piece) end
    return list
end

local WHOLE_NUMBERS = {int = true, long = true, short = true, ["long long"] = true, ["unsigned int"] = true,
                       ["unsigned long"] = true, ["unsigned short"] = true}

-- One overload (a candidates line) -> "name(A, B) → R", the receiver left out for methods, with
-- the names and sets of `named` (a NAMED entry) where it fits the overload's arguments.
local function overloadText(line, name, shown, dropReceiver, named)
    local start = line:find(name .. "(", 1, true)
    if not start or line:sub(-1) ~= ")" then return nil end
    local result = typeName(line:sub(1, start - 2))
    local args = {}
    for _, piece in ipairs(splitTypes(line:sub(start + #name + 1, -2))) do
        if not piece:match("^lua_State%s*%*$") then args[#args + 1] = piece end
    end
    if dropReceiver then table.remove(args, 1) end
    if name == "__init" and args[1] and typeName(args[1]) == "any" then table.remove(args, 1) end
    for i, piece in ipairs(args) do args[i] = typeName(piece) end
    local shownArgs = {}
    for i, t in ipairs(args) do shownArgs[i] = t end
    if named and named.args and #named.args == #args then
        named.fitted = true
        for i, t in ipairs(args) do
            local kind = named.kinds and named.kinds[i]
            if kind and not WHOLE_NUMBERS[t] then refuse(shown .. ": argument " .. i .. " is no whole number") end
            shownArgs[i] = named.args[i] .. ": " .. (kind or t)
        end
    end
    if named and named.result and #args == 0 then
        if not WHOLE_NUMBERS[result] then refuse(shown .. ": its result is no whole number") end
        named.fitted = true
        result = named.result
    end
    local text = shown .. "(" .. table.concat(shownArgs, ", ") .. ")"
    if result ~= "void" then text = text .. " → " .. result end
    return text, args
end

local function overloads(sigs, name, shown, dropReceiver, named)
    local lines = {}
    for _, sig in ipairs(sigs) do
        local text = overloadText(sig.text, name, shown, dropReceiver, named)
        if text then lines[#lines + 1] = text end
    end
    table.sort(lines)
    return lines
end

---------------------------------------------------------------------------------------------------
-- Members.

-- Whether a class inherits the member as it is (a base holds the same value under the name).
local function inherited(className, name)
    local value = Classes[className].members[name].value
    for _, base in ipairs(Classes[className].bases) do
        local b = Classes[base]
        if b and b.members[name] and rawequal(b.members[name].value, value) then return true end
    end
    return false
end

local function anchor(name) return "#" .. name:lower():gsub("[^%w_%- ]", ""):gsub(" ", "-") end
local function classLink(name)
    if Classes[name] then return "[`" .. name .. "`](" .. anchor(name) .. ")" end
    return "`" .. name .. "`"
end

-- The type a property answers (its getter) or takes (its setter), as authors read it.
local function propertyType(className, name)
    local member = Classes[className].members[name]
    if member.getter then
        local sigs = I.parseCandidates(I.probe(member.getter, 0), "<unknown>")
        if sigs[1] then return typeName(sigs[1].text:sub(1, sigs[1].text:find("<unknown>(", 1, true) - 2)) end
    end
    if member.setter then
        local sigs = I.parseCandidates(I.probe(member.setter, 0), "<unknown>")
        if sigs[1] then
            local start = sigs[1].text:find("<unknown>(", 1, true)
            local args = splitTypes(sigs[1].text:sub(start + 10, -2))
            if args[2] then return typeName(args[2]) end
        end
    end
    return "?"
end

-- How many constants of the class (or its bases) or global values begin with the set's name.
local function constantsOfSet(className, prefix)
    local count = 0
    local function starts(name) return name:sub(1, #prefix) == prefix end
    local function visit(name)
        local cls = Classes[name]
        if not cls then return end
        for _, c in ipairs(cls.constants) do
            if starts(c[1]) then count = count + 1 end
        end
        for _, base in ipairs(cls.bases) do visit(base) end
    end
    if className then visit(className) end
    for _, global in ipairs(I.globalValues) do
        if type(global.value) == "number" and starts(global.name) then count = count + 1 end
    end
    return count
end

-- The NAMED entry of a key ("Class.method" or a free function's name), its sets checked.
local function namedEntry(key, className)
    local named = NAMED[key]
    if not named then return nil end
    named.used = true
    local sets = {named.result}
    for i = 1, #(named.args or {}) do sets[#sets + 1] = named.kinds and named.kinds[i] end
    for _, set in pairs(sets) do
        if constantsOfSet(className, set) == 0 then refuse(key .. ": no constant begins with '" .. set .. "'") end
    end
    return named
end

local function isNotificationClass(name)
    return Classes[name] ~= nil and notificationArguments(Classes[name].type) ~= nil
end

---------------------------------------------------------------------------------------------------
-- The list.

local out = {}
local function put(line) out[#out + 1] = line or "" end

-- Free functions that answer objects of a class.
local Factories = {}
for _, name in ipairs(I.functions) do
    for _, sig in ipairs(I.functionSignatures[name]) do
        local start = sig.text:find(name .. "(", 1, true)
        local result = start and typeName(sig.text:sub(1, start - 2))
        if result and Classes[result] then
            local list = Factories[result] or {}
            if list[#list] ~= name then list[#list + 1] = name end
            Factories[result] = list
        end
    end
end

local function header()
    put("# The script interface")
    put()
    put("Every class, function, object and value that the engine gives its Lua scripts, as the engine")
    put("registers them. This file is generated: `bash tools/script-interface.sh` writes it again from the")
    put("registered interface (a test fails while it is out of date). Do not edit it by hand.")
    put()
    put("Types: `int` and the other whole-number types take a whole number, `float` and `double` any")
    put("number, `bool` true or false, `string` a Lua string; `any` takes any Lua value (a table, a")
    put("function); a class name takes an engine object of that class or of a class derived from it.")
    put("Each line is one overload, its arguments listed by type; where the types do not say enough the")
    put("arguments are named too (`style: string`). A whole number that takes one of a set of constants")
    put("has the set's name for its type: the start that the names of its constants share. So")
    put("`setTextAlignment(alignment: ETextHorizontalAlignment)` takes `TextEntity.ETextHorizontalAlignmentLeft`")
    put("or another constant of `TextEntity` (or of a base, or a global value) whose name begins with")
    put("`ETextHorizontalAlignment`; a class's constants are listed with it. A type that is no class (`Matrix44`)")
    put("is a value that no script can make. Methods are called")
    put("with `:` (`sprite:setXY(10, 20)`), constructors and free functions by name (`Vector2f(1, 2)`,")
    put("`CreateSpriteEntity(\"Data/Textures/x.png\")`), properties read and written with `.`")
    put("(`entity.name`). A class lists the members it adds; the members of its bases (linked) are")
    put("its own too. A notification is a property whose value is a notification object:")
    put("`entity.onDestroy:add(function(entity) ... end)` connects a handler, which is called with the")
    put("arguments listed for the notification's class (see [Notifications](#notifications)).")
    put("The binding library's own `class`, `super` and `property` (Lua classes) are there too.")
    put()
    put("- [Free functions](#free-functions)")
    put("- [Global objects](#global-objects)")
    put("- [Global values](#global-values)")
    put("- [Classes](#classes)")
    put("- [Notifications](#notifications)")
    put()
end

local function freeFunctions()
    put("## Free functions")
    put()
    for _, name in ipairs(I.functions) do
        local lines = overloads(I.functionSignatures[name], name, name, false, namedEntry(name))
        if #lines == 0 then
            if HOST.isBoundFunction(_G[name]) then
                put("- `" .. name .. "(...)`")
            else
                put("- `" .. name .. "(...)` (a plain Lua C function: its arguments are not registered)")
            end
        end
        for _, line in ipairs(lines) do put("- `" .. line .. "`") end
    end
    put()
end

local function globalObjects()
    put("## Global objects")
    put()
    put("Engine objects that scripts reach by name.")
    put()
    for _, global in ipairs(I.globalObjects) do
        put("- `" .. global.name .. "`: " .. classLink(HOST.classOf(global.value)))
    end
    put()
end

local function globalValues()
    put("## Global values")
    put()
    for _, global in ipairs(I.globalValues) do
        local value = global.value
        if RUN_TIME_VALUES[global.name] then
            put("- `" .. global.name .. "` (" .. type(value) .. "): " .. RUN_TIME_VALUES[global.name])
        elseif type(value) == "string" then
            put("- `" .. global.name .. "` = `\"" .. value .. "\"`")
        elseif type(value) == "number" and value == math.floor(value) then
            put("- `" .. global.name .. "` = " .. string.format("%d", value))
        else
            put("- `" .. global.name .. "` = " .. tostring(value))
        end
    end
    put()
end

-- Whether a base of the class (or a base of a base) has the constant with that value.
local function inheritedConstant(className, constant, value)
    for _, base in ipairs(Classes[className].bases) do
        local b = Classes[base]
        if b then
            for _, c in ipairs(b.constants) do
                if c[1] == constant and c[2] == value then return true end
            end
            if inheritedConstant(base, constant, value) then return true end
        end
    end
    return false
end

-- A class's constants: those of one set together, by value, the others by name.
local function sortedConstants(constants)
    local sets = {}
    for _, named in pairs(NAMED) do
        if named.result then sets[#sets + 1] = named.result end
        for _, set in pairs(named.kinds or {}) do sets[#sets + 1] = set end
    end
    local function setOf(name)
        local best = name
        for _, set in ipairs(sets) do
            if name:sub(1, #set) == set and (best == name or #set > #best) then best = set end
        end
        return best
    end
    local list = {}
    for i, c in ipairs(constants) do list[i] = {c[1], c[2], setOf(c[1])} end
    table.sort(list, function(a, b)
        if a[3] ~= b[3] then return a[3] < b[3] end
        if a[2] ~= b[2] then return a[2] < b[2] end
        return a[1] < b[1]
    end)
    return list
end

local function classSection(name)
    local cls = Classes[name]
    put("### " .. name)
    put()
    local facts = {}
    if #cls.bases > 0 then
        local links = {}
        for _, base in ipairs(cls.bases) do links[#links + 1] = classLink(base) end
        facts[#facts + 1] = "Based on " .. table.concat(links, ", ") .. "."
    end
    if Factories[name] then
        local names = {}
        for _, f in ipairs(Factories[name]) do names[#names + 1] = "`" .. f .. "`" end
        facts[#facts + 1] = "Answered by " .. table.concat(names, ", ") .. "."
    end
    local args = notificationArguments(cls.type)
    if args then
        facts[#facts + 1] = #args == 0 and "Its handlers are called with no arguments."
            or ("Its handlers are called with (" .. table.concat(args, ", ") .. ").")
    end
    if #facts > 0 then
        put(table.concat(facts, " "))
        put()
    end

    local ctors = cls.global and overloads(I.constructorSignatures[name] or {}, "__init", name, false) or {}
    local methods, operators, properties, notifications = {}, {}, {}, {}
    for _, member in ipairs(cls.names) do
        local entry = cls.members[member]
        if member == "__init" or inherited(name, member) then
            -- the constructors come from the class's global; inherited members are the base's
        elseif entry.kind == "method" then
            if member:match("^__") then
                operators[#operators + 1] = member
            else
                methods[#methods + 1] = member
            end
        elseif entry.kind == "property" or entry.kind == "property-rw" then
            local t = propertyType(name, member)
            if isNotificationClass(t) then
                notifications[#notifications + 1] = {member, t}
            else
                properties[#properties + 1] = {member, t, entry.kind == "property-rw"}
            end
        end
    end

    if #ctors > 0 then
        put("Constructors:")
        put()
        for _, line in ipairs(ctors) do put("- `" .. line .. "`") end
        put()
    end
    if #methods > 0 then
        put("Methods:")
        put()
        for _, member in ipairs(methods) do
            local lines = overloads(I.methodSignatures(name, member), member, member, true,
                                    namedEntry(name .. "." .. member, name))
            -- a notification's handler is a function, and notify takes the handler's arguments
            -- (engine objects travel as any value through the binding, so their types are the signature's)
            if args and member == "add" then
                for i, line in ipairs(lines) do lines[i] = line:gsub("^add%(any%)", "add(function)") end
            elseif args and member == "notify" and #lines == 1 then
                lines[1] = "notify(" .. table.concat(args, ", ") .. ")"
            end
            if #lines == 0 then put("- `" .. member .. "(...)`") end
            for _, line in ipairs(lines) do put("- `" .. line .. "`") end
        end
        put()
    end
    if #properties > 0 then
        put("Properties:")
        put()
        for _, p in ipairs(properties) do
            put("- `" .. p[1] .. "`: " .. classLink(p[2]) .. (p[3] and " (read and write)" or " (read only)"))
        end
        put()
    end
    if #notifications > 0 then
        put("Notifications:")
        put()
        for _, n in ipairs(notifications) do
            put("- `" .. n[1] .. "`: " .. classLink(n[2]) .. ", handler (" ..
                table.concat(notificationArguments(Classes[n[2]].type), ", ") .. ")")
        end
        put()
    end
    if #operators > 0 then
        put("Operators:")
        put()
        for _, member in ipairs(operators) do
            local sigs = I.methodSignatures(name, member)
            local lines = {}
            for _, sig in ipairs(sigs) do
                local _, argTypes = overloadText(sig.text, member, member, true)
                if argTypes then
                    local types = {name}
                    for _, t in ipairs(argTypes) do types[#types + 1] = t end
                    local symbol = OPERATORS[member]
                    local text
                    if member == "__unm" then
                        text = "-" .. name
                    elseif symbol and #types == 2 then
                        text = types[1] .. " " .. symbol .. " " .. types[2]
                    elseif member == "__tostring" then
                        text = "tostring(" .. name .. ")"
                    else
                        text = member .. "(" .. table.concat(argTypes, ", ") .. ")"
                    end
                    lines[#lines + 1] = text
                end
            end
            if #lines == 0 then
                lines[1] = member == "__tostring" and ("tostring(" .. name .. ")") or member
            end
            table.sort(lines)
            for _, line in ipairs(lines) do put("- `" .. line .. "`") end
        end
        put()
    end
    -- the constants it adds: the binding library gives a class its bases' constants too
    local own = {}
    for _, c in ipairs(cls.constants) do
        if not inheritedConstant(name, c[1], c[2]) then own[#own + 1] = c end
    end
    if #own > 0 then
        put("Constants (whole numbers):")
        put()
        for _, c in ipairs(sortedConstants(own)) do
            put("- `" .. name .. "." .. c[1] .. "` = " .. string.format("%d", c[2]))
        end
        put()
    end
end

local function classes()
    put("## Classes")
    put()
    for _, name in ipairs(ClassNames) do
        if not isNotificationClass(name) then classSection(name) end
    end
end

local function notifications()
    put("## Notifications")
    put()
    put("Each class below is one handler signature. A script reads a notification from its owner")
    put("(`button.onPress`), connects a Lua function with `add` (which answers a `Connection`; its")
    put("`remove` disconnects it) and removes the scripts' handlers with `removeAll`; `notify` calls")
    put("every handler with the arguments given.")
    put()
    for _, name in ipairs(ClassNames) do
        if isNotificationClass(name) then classSection(name) end
    end
end

function initGame()
    header()
    freeFunctions()
    globalObjects()
    globalValues()
    classes()
    notifications()
    for key, named in pairs(NAMED) do
        if not named.used or not named.fitted then refuse(key .. ": no registered overload fits its names") end
    end
    -- one blank line at most, and one line end at the end of the file
    local text = table.concat(out, "\n"):gsub("\n\n\n+", "\n\n"):gsub("%s+$", "") .. "\n"
    HOST.report(text)
    HOST.finish(0, "")
end

function appFocusLost() end
function appFocusGain() end
