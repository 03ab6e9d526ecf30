// The tree view: "TreeViewEntity" with createTreeView, and "TreeViewItem" with
// CreateTreeViewItem, enough for a script to build, expand and read a tree of rows.
#include <stdexcept>

#include "Core/Entity/EntityManager.h"
#include "GUI/TreeViewEntity.h"
#include "GUI/TreeViewItem.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

// The size check, the parent check and the creation all run inside the lambda, in that order, so a
// refused call builds no view.
LuaCheckedPtr<TreeViewEntity> createView(const Rectanglef& rect, Entity* parent) {
    return madeForScript<TreeViewEntity>("createTreeView", [&] {
        // Sizes are judged by magnitude, so a rectangle of width -200 counts as 200 wide. The
        // rectangle itself goes on to createTreeView unchanged.
        const float w = rect.getWidth() < 0 ? -rect.getWidth() : rect.getWidth();
        const float h = rect.getHeight() < 0 ? -rect.getHeight() : rect.getHeight();
        // Written as a negated "all in range" test so that NaN is refused too: each comparison
        // with NaN is false, which makes the whole condition true. 64 by 16 passes, 63.9 by 16
        // throws.
        if (!(w >= 64.0f && h >= 16.0f && w <= 100000.0f && h <= 100000.0f))
            throw std::runtime_error("createTreeView: the rectangle must be 64..100000 wide and 16..100000 high");
        // Looks at the parent the script gave, before nil is replaced by the game root on the next
        // line.
        requireNotGoing(parent, "createTreeView");
        return createTreeView(rect, parent ? parent : INSTANCE(EntityManager)->getGameRoot());
    });
}
LuaCheckedPtr<TreeViewItem> rootItem(const TreeViewEntity& v) { return LuaCheckedPtr<TreeViewItem>(v.getRootItem()); }
// The selection is kept on the tree's root item, so it is read from there and not from the view.
LuaCheckedPtr<TreeViewItem> selectedItem(const TreeViewEntity& v) {
    return LuaCheckedPtr<TreeViewItem>(v.getRootItem()->m_selectedItem);
}
void scrollToSelected(TreeViewEntity& v) { v.scrollToSelectedItem(); }

// The new item belongs to no tree yet; addItem or insertItem gives it a parent.
LuaCheckedPtr<TreeViewItem> createItem(const std::string& name) {
    return madeForScript<TreeViewItem>("CreateTreeViewItem", [&] { return new TreeViewItem(name); });
}
// The item is a pointer so that nil arrives here as null and gets a clear message instead of
// failing to match the function.
void addItem(TreeViewItem& parent, TreeViewItem* item) {
    if (!item) throw std::runtime_error("addItem: the item is nil");
    requirePart(&parent, item, "addItem");  // a tree view's root item stays its own
    parent.addItem(item);
}
void insertItem(TreeViewItem& parent, TreeViewItem* item, int index) {
    if (!item) throw std::runtime_error("insertItem: the item is nil");
    requirePart(&parent, item, "insertItem");
    parent.insertItem(item, index);
}
void removeItem(TreeViewItem& parent, TreeViewItem* item) { parent.removeItem(item); }
void destroyItem(TreeViewItem& item) { item.destroyItem(); }
void setExpanded(TreeViewItem& item, bool expanded) { item.setExpanded(expanded, false); }
bool isExpanded(const TreeViewItem& item) { return item.isExpanded(); }
void selectItem(TreeViewItem& item) {
    // The selection is made first and announced second, so the notice goes out after the change.
    item.selectItem(&item);
    item.notifyItemSelected(&item);
}
LuaCheckedPtr<TreeViewItem> parentItem(const TreeViewItem& item) { return LuaCheckedPtr<TreeViewItem>(item.getParentItem()); }
int childCount(const TreeViewItem& item) { return static_cast<int>(item.getChildItems().size()); }
// Indexes start at 0, unlike Lua tables. With three children, 2 is the last; -1 and 3 give a null
// checked pointer instead of an error.
LuaCheckedPtr<TreeViewItem> childAt(const TreeViewItem& item, int index) {
    const std::vector<TreeViewItem*>& c = item.getChildItems();
    if (index < 0 || index >= static_cast<int>(c.size())) return LuaCheckedPtr<TreeViewItem>(nullptr);
    return LuaCheckedPtr<TreeViewItem>(c[index]);
}

}  // namespace

void registerTreeViewBindings(lua_State* L) {
    using namespace luabind;
    // ControlEntity and RenderedObject are named as bases here, so both must be registered before
    // this call.
    module(L)[
        class_<TreeViewEntity, bases<ControlEntity>, LuaCheckedPtr<TreeViewEntity>>("TreeViewEntity")
            .property("onTreeChanged", &checkedMember<&TreeViewEntity::onTreeChanged>)
            .def("getRootItem", &rootItem)
            .def("getSelectedItem", &selectedItem)
            .def("scrollToSelectedItem", &scrollToSelected),
        def("createTreeView", &createView),
        class_<TreeViewItem, bases<RenderedObject>, LuaCheckedPtr<TreeViewItem>>("TreeViewItem")
            .def("addItem", &addItem)
            .def("insertItem", &insertItem)
            .def("removeItem", &removeItem)
            .def("destroyItem", &destroyItem)
            .def("setExpanded", &setExpanded)
            .def("isExpanded", &isExpanded)
            .def("select", &selectItem)
            .def("getParentItem", &parentItem)
            .def("getChildItemsCount", &childCount)
            .def("getChildItem", &childAt),
        def("CreateTreeViewItem", &createItem)
    ];
    // Both classes are held by checked pointers; a further class of that kind with a base needs
    // its own line here.
    registerCheckedType<TreeViewEntity>();
    registerCheckedType<TreeViewItem>();
}

}  // namespace QOREngine
