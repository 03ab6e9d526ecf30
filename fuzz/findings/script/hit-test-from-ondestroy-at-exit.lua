-- findResponderAtScrPos from an onDestroy handler while the entity tree is destroyed at exit: the
-- scene root's hit test runs after the root's RenderedObject part has gone (UBSan: member call on
-- an object that is not a RenderedObject, in EntityManager::findResponderAt).
local entity = CreateEntity()
entity:attachTo(getGameRoot())
entity.onDestroy:add(function()
    WriteInfo("hit test at exit: " .. tostring(findResponderAtScrPos(Vector2f(10, 10))))
end)
