#pragma once
// One row of a collapsible tree: a label, an expand triangle, a selection highlight and a
// holder for the child rows, with drag-and-drop reordering and re-parenting. Items keep their
// own hierarchy (parent item and ordered child items) on top of the entity tree; the topmost
// item, the root, holds the tree-wide state (selection, drag copy) and fires the notifications.
//
// Layout is incremental: a change flags the item and its ancestors, and the next update lays
// out only the flagged items. Each item caches its height and width, so a layout pass costs the
// flagged items' child lists, never a walk of the whole tree.
#include <vector>

#include "Core/Notification/Notification.h"
#include "GameObjects/RenderedObject.h"

namespace QOREngine {

class SpriteEntity;
class TextEntity;

class TreeViewItem : public RenderedObject {
public:
    enum EDropPosition { EDropNone = 0, EDropBefore, EDropAfter, EDropAsChild };

    explicit TreeViewItem(const std::string& name);
    ~TreeViewItem() override;

    InputResponder* findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) override;
    void updateSelf(float dt) override;

    // Takes the item out of a previous parent first.
    void addItem(TreeViewItem* item);
    void insertItem(TreeViewItem* item, int index);
    // Clears the tree's selection when it lies in the item's subtree.
    void removeItem(TreeViewItem* item);
    void destroyItem();
    void setExpanded(bool expanded, bool alsoAncestors);
    void toggleExpanded() { setExpanded(!m_isExpanded, false); }
    bool isExpanded() const { return m_isExpanded; }

    void selectItem(TreeViewItem* item);
    void notifyItemSelected(TreeViewItem* item);
    TreeViewItem* getSelectedItem() const { return getRootItem()->m_selectedItem; }
    void selectNext();
    void selectPrevious();

    TreeViewItem* getRootItem() const;
    bool hasAncestor(const TreeViewItem* other) const;
    int getIndexInParent() const;
    TreeViewItem* getParentItem() const { return m_parentItem; }
    const std::vector<TreeViewItem*>& getChildItems() const { return m_childItems; }
    // Lays out pending changes first; cached otherwise.
    float getHeight();
    float getWidth();
    float getLabelHeight() const;
    float getLabelWidth() const;
    void resortItems();
    bool needsResort() const { return m_needsResort; }

    // Where a drop at the pointer's screen y lands on this row (never before or after a fixed
    // row); EDropNone when the row cannot take the dragged item (itself or its own subtree).
    EDropPosition dropPositionFor(const TreeViewItem* dragged, float pointerScreenY);
    // Moves the dragged item as a drop at that screen y would; false when nothing moved.
    bool dropItem(TreeViewItem* dragged, float pointerScreenY);

    TextEntity* getLabel() const { return m_content; }
    SpriteEntity* getTriangle() const { return m_triangleCursor; }
    SpriteEntity* getChildHolder() const { return m_childHolder; }
    SpriteEntity* getInsertCursor() const { return m_insertCursor; }
    SpriteEntity* getAddCursor() const { return m_addCursor; }
    SpriteEntity* getSelectBack() const { return m_selectBack; }
    TreeViewItem* getDragCopy() const { return getRootItem()->m_dragCopy; }
    TreeViewItem* getDraggedOriginal() const { return m_draggedOriginal; }

    Notification<void(TreeViewItem*, TreeViewItem*)> onItemAdded;
    Notification<void(TreeViewItem*)> onItemSelected;
    Notification<void()> onLayoutChanged;
    Notification<void(TreeViewItem*)> onItemRemoved;

    TreeViewItem* m_draggedOriginal = nullptr;
    SpriteEntity* m_triangleCursor = nullptr;
    TextEntity* m_content = nullptr;
    SpriteEntity* m_childHolder = nullptr;
    TreeViewItem* m_parentItem = nullptr;
    SpriteEntity* m_insertCursor = nullptr;
    SpriteEntity* m_addCursor = nullptr;
    SpriteEntity* m_selectBack = nullptr;
    TreeViewItem* m_selectedItem = nullptr;
    TreeViewItem* m_dragCopy = nullptr;
    // On a drag copy: the root that holds it as m_dragCopy. On a dragged row: its drag copy.
    TreeViewItem* m_dragHolder = nullptr;
    TreeViewItem* m_ownDragCopy = nullptr;
    bool m_needsResort = false;
    bool m_layoutChanged = false;
    bool m_isExpanded = false;
    bool m_isFixed = false;
    Rectangle<float> m_rowRect;
    Vector2<float> m_pressPos;
    bool m_showsTriangle = true;
    bool m_isDraggable = true;
    std::vector<TreeViewItem*> m_childItems;

private:
    // The child holder and the triangle as m_isExpanded says.
    void showExpanded();
    void flagForResort();
    bool insideInclusiveRect(const Vector2<float>& p) const;
    bool selectionInSubtree() const;
    void pressRow(ScreenFocusInfo* focus);
    void releaseRow();
    void startDragCopy(ScreenFocusInfo* focus);
    // The drag copy's handlers.
    TreeViewItem* dragTarget(ScreenFocusInfo* focus) const;
    void dragFocusIn(ScreenFocusInfo* focus);
    void dragFocusOut(ScreenFocusInfo* focus);
    void dragFocusKeep(ScreenFocusInfo* focus);
    void dragFinish(ScreenFocusInfo* focus);
    void showDropIndicator(float pointerScreenY);
    void hideDropIndicators();
    void destroyDragCopy();
    // A drag copy leaves its holder and its dragged row (and they it).
    void unlinkDragCopy();

    float m_height = 15.0f;  // cached by resortItems
    float m_width = 0.0f;
};

}  // namespace QOREngine
