-- renderToFile from an onDestroy handler while the entity tree is destroyed at exit: it reads the
-- scene root's position after the root's RenderedObject part has gone (UBSan: member call on an
-- object that is not a RenderedObject, in ScriptFunctions::renderToFile).
local entity = CreateEntity()
entity:attachTo(getGameRoot())
entity.onDestroy:add(function(dying)
    WriteInfo("render at exit: " .. tostring(renderToFile(dying, "fuzz.png", Vector2f(8, 8))))
end)
