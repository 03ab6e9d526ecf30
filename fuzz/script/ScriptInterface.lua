-- The script interface as registered, read from the live Lua state of the real script host: every
-- script class with its bases, methods and properties (from the binding library's registry), the
-- free functions, the class globals (constructors), the global engine objects and the global
-- values. Argument and result types come from the binding library's answer to a call that
-- matches no overload ("No matching overload found, candidates: ..."), one line per overload.
--
-- Shared by the script fuzzer's driver (ScriptFuzz.lua) and the interface list
-- (ScriptInterfaceList.lua); script_fuzz_host loads it with FuzzHost.include("ScriptInterface"):
--
--   local Interface = FuzzHost.include("ScriptInterface")(FuzzHost, {initGame = true, ...})
--
-- The second argument names the globals the caller defines itself (never part of the interface).
-- Call it before the caller defines any other global. Everything it answers is sorted by name.
return function(HOST, callerGlobals)
    local I = {}
    local unpack = table.unpack or unpack

    -- The engine's globals: everything a bare Lua state does not have.
    local STANDARD = HOST.standardGlobals()
    local ENGINE_GLOBAL_NAMES = {}
    for name in pairs(_G) do
        if type(name) == "string" and not STANDARD[name] and not (callerGlobals or {})[name] then
            ENGINE_GLOBAL_NAMES[#ENGINE_GLOBAL_NAMES + 1] = name
        end
    end
    table.sort(ENGINE_GLOBAL_NAMES)
    I.standardGlobals = STANDARD
    I.engineGlobalNames = ENGINE_GLOBAL_NAMES

    -- luabind's own class, super and property (Lua classes) are the binding library's, not the engine's.
    local LUABIND_OWN = {class = true, super = true, property = true}
    I.luabindOwn = LUABIND_OWN
    -- name -> {name, type (the C++ type), bases, members = {name -> {kind, value, setter, getter}},
    -- names = sorted, constants = {{name, value}, ...} (the class's own, by name), global = the
    -- class value when a global holds it}
    local Classes = {}
    local ClassNames = {}       -- sorted
    local Functions = {}        -- sorted names of global functions
    local GlobalObjects = {}    -- sorted {name, value}
    local Constants = {numbers = {}, strings = {}}
    local GlobalValues = {}     -- sorted {name, value}: numbers, strings, booleans
    I.classes, I.classNames, I.functions, I.globalObjects = Classes, ClassNames, Functions, GlobalObjects
    I.constants, I.globalValues = Constants, GlobalValues

    -- The host's own classes (FuzzHost*: values the interface takes but never makes) are no part of it.
    for _, info in ipairs(HOST.classes()) do
        if not Classes[info.name] and not info.name:match("^FuzzHost") then
            local members, names = {}, {}
            for _, m in ipairs(info.members) do
                members[m[1]] = {kind = m[2], value = m[3], setter = m[4], getter = m[5]}
                names[#names + 1] = m[1]
            end
            table.sort(names)
            Classes[info.name] = {name = info.name, type = info.type, bases = info.bases, members = members,
                                  names = names, constants = info.constants or {}}
            ClassNames[#ClassNames + 1] = info.name
        end
    end
    table.sort(ClassNames)

    for _, name in ipairs(ENGINE_GLOBAL_NAMES) do
        local value = _G[name]
        local t = type(value)
        if t == "function" then
            if not LUABIND_OWN[name] then Functions[#Functions + 1] = name end
        elseif t == "userdata" and HOST.isClass(value) then
            if Classes[name] then Classes[name].global = value end
        elseif t == "userdata" and HOST.classOf(value) then
            GlobalObjects[#GlobalObjects + 1] = {name = name, value = value}
        elseif t == "number" then
            Constants.numbers[#Constants.numbers + 1] = value
        elseif t == "string" then
            Constants.strings[#Constants.strings + 1] = value
        end
        if t == "number" or t == "string" or t == "boolean" then
            GlobalValues[#GlobalValues + 1] = {name = name, value = value}
        end
    end

    function I.isA(className, target)
        if not className then return false end
        if className == target then return true end
        local cls = Classes[className]
        if not cls then return false end
        for _, base in ipairs(cls.bases) do
            if I.isA(base, target) then return true end
        end
        return false
    end

    -- The class whose table first had a member: the top of the base chain that still has it.
    function I.ownerOf(className, member)
        local cls = Classes[className]
        for _, base in ipairs(cls and cls.bases or {}) do
            local b = Classes[base]
            if b and b.members[member] then return I.ownerOf(base, member) end
        end
        return className
    end

    -- Type names as the binding library prints them, reduced to what a caller makes.
    local NUMBER_TYPES = {
        float = "float", double = "float", ["long double"] = "float",
        int = "int", long = "int", short = "int", ["long long"] = "int", ["signed char"] = "int",
        ["unsigned int"] = "uint", ["unsigned long"] = "uint", ["unsigned short"] = "uint",
        ["unsigned long long"] = "uint", ["unsigned char"] = "uint", char = "int",
    }

    -- One type as printed -> {kind = "string" | "int" | "uint" | "float" | "bool" | "state" | "any" |
    -- "void" | "object" (class, nullable) | "host" | "function" | "unknown", name, raw}.
    function I.parseType(raw)
        local text = raw:gsub("^%s+", ""):gsub("%s+$", "")
        local pointer = text:find("%*%s*$") ~= nil
        local custom = text:match("^custom %[(.-)%]$") or text:match("^custom %[(.-)%]")
        if custom then text = HOST.demangle(custom) end
        text = text:gsub("%s*const%s*", " "):gsub("[&*]", ""):gsub("%s+", " "):gsub("^ ", ""):gsub(" $", "")
        text = text:gsub("QOREngine::", ""):gsub("luabind::adl::", "luabind::")
        local inner = text:match("^LuaCheckedPtr<(.*)>$") or text:match("^std::shared_ptr<(.*)>$")
        if inner then
            text, pointer = inner, true
        end
        if text == "char" and pointer then return {kind = "string", raw = raw} end
        if text:find("basic_string", 1, true) or text == "std::string" then return {kind = "string", raw = raw} end
        if NUMBER_TYPES[text] then return {kind = NUMBER_TYPES[text], name = text, raw = raw} end
        if text == "bool" then return {kind = "bool", raw = raw} end
        if text == "lua_State" then return {kind = "state", raw = raw} end
        if text == "luabind::object" or text == "luabind::argument" or text == "table" then
            return {kind = "any", raw = raw}
        end
        if text == "void" then return {kind = "void", raw = raw} end
        local short = text:match("([%w_]+)$")
        if Classes[text] then return {kind = "object", class = text, nullable = pointer, raw = raw} end
        if text:match("^FuzzHost") then return {kind = "host", name = text, raw = raw} end
        if short and Classes[short] and not text:find("<", 1, true) then
            return {kind = "object", class = short, nullable = pointer, raw = raw}
        end
        if text:find("function", 1, true) then return {kind = "function", raw = raw} end
        return {kind = "unknown", name = text, raw = raw}
    end

    -- The pieces of an argument list, split at the commas outside brackets ("custom [A<B, C>]"),
    -- as they stand (an empty list is one empty piece).
    function I.splitArguments(inside)
        local pieces, depth, start = {}, 0, 1
        for i = 1, #inside do
            local c = inside:sub(i, i)
            if c == "<" or c == "(" or c == "[" then
                depth = depth + 1
            elseif c == ">" or c == ")" or c == "]" then
                depth = depth - 1
            elseif c == "," and depth == 0 then
                pieces[#pieces + 1] = inside:sub(start, i - 1)
                start = i + 1
            end
        end
        pieces[#pieces + 1] = inside:sub(start)
        return pieces
    end

    -- "No matching overload found, candidates:\nvoid f(A,B)\n..." -> {{result=, args={...}, text=}}
    -- (name "<unknown>" for a property's getter or setter).
    function I.parseCandidates(message, name)
        local list = {}
        if type(message) ~= "string" then return list end
        local body = message:match("candidates:%s*\n(.*)$")
        if not body then return list end
        for line in body:gmatch("[^\n]+") do
            local start = line:find(name .. "(", 1, true)
            if start and line:sub(-1) == ")" then
                local result = line:sub(1, start - 2)
                local inside = line:sub(start + #name + 1, -2)
                local args = {}
                if inside ~= "" then
                    for _, piece in ipairs(I.splitArguments(inside)) do
                        local parsed = I.parseType(piece)
                        if parsed.kind ~= "state" then args[#args + 1] = parsed end
                    end
                end
                list[#list + 1] = {result = I.parseType(result), args = args, text = line}
            end
        end
        return list
    end

    local PROBE_ARGS = {}
    for i = 1, 24 do PROBE_ARGS[i] = i end

    -- The error of a call that no overload takes (24 numbers), or nil when the call went through.
    function I.probe(fn, self)
        local ok, err
        if self ~= nil then
            ok, err = pcall(fn, self, unpack(PROBE_ARGS))
        else
            ok, err = pcall(fn, unpack(PROBE_ARGS))
        end
        if ok then return nil end
        return err
    end

    -- Methods: the overloads with the receiver taken off the arguments.
    local MethodSigs = {}   -- "Class.method" -> list
    function I.methodSignatures(className, name)
        local key = className .. "." .. name
        local sigs = MethodSigs[key]
        if sigs then return sigs end
        sigs = {}
        local member = Classes[className].members[name]
        if member and member.kind == "method" and type(member.value) == "function" then
            for _, sig in ipairs(I.parseCandidates(I.probe(member.value, 0), name)) do
                if #sig.args >= 1 then
                    table.remove(sig.args, 1)
                    sigs[#sigs + 1] = sig
                end
            end
        end
        MethodSigs[key] = sigs
        return sigs
    end

    local FunctionSigs = {}
    for _, name in ipairs(Functions) do
        FunctionSigs[name] = I.parseCandidates(I.probe(_G[name]), name)
    end
    I.functionSignatures = FunctionSigs

    -- Constructors: the class called like a function ("void __init(luabind::argument const&,...)").
    local CtorSigs = {}
    for _, name in ipairs(ClassNames) do
        local cls = Classes[name]
        if cls.global then
            local err = I.probe(cls.global)
            local sigs = {}
            for _, sig in ipairs(I.parseCandidates(err, "__init")) do
                if #sig.args >= 1 and sig.args[1].kind == "any" then table.remove(sig.args, 1) end
                sigs[#sigs + 1] = sig
            end
            CtorSigs[name] = sigs
        end
    end
    I.constructorSignatures = CtorSigs

    -- The type a property's setter takes (its probe answers "void <unknown>(Class&,T const&)").
    local SetterTypes = {}
    function I.setterType(className, name)
        local key = className .. "." .. name
        if SetterTypes[key] then return SetterTypes[key] end
        local t = {kind = "any"}
        local member = Classes[className].members[name]
        if member.setter then
            local sigs = I.parseCandidates(I.probe(member.setter, 0), "")
            if #sigs > 0 and #sigs[1].args >= 2 then t = sigs[1].args[2] end
        end
        SetterTypes[key] = t
        return t
    end

    -- The type a property's getter answers (its probe answers "T <unknown>(Class&)"), or nil.
    function I.getterType(className, name)
        local member = Classes[className].members[name]
        if not member or not member.getter then return nil end
        local sigs = I.parseCandidates(I.probe(member.getter, 0), "<unknown>")
        return sigs[1] and sigs[1].result or nil
    end

    return I
end
