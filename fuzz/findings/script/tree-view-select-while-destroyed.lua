-- A tree view's root item selected from an onDestroy handler of the part that holds it (its clip
-- sprite) while the tree view is destroyed: the root item hands the selection to the tree view,
-- whose own notification has gone with its class (UBSan: member call on an object that is not a
-- Notification, in the tree view's selection handler).
local tree = createTreeView(Rectanglef(0, 0, 300, 200), nil)
local root = tree:getRootItem()
root:addItem(CreateTreeViewItem("row"))
tree:attachTo(getGameRoot())
root:getParent().onDestroy:add(function() root:select() end)
tree:destroy()
function reproFrame(frame)
    return frame >= 3
end
