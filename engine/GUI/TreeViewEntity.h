#pragma once
// The tree view control: a framed, clipped rectangle showing a tree of TreeViewItem rows with a
// vertical and a horizontal scroll bar, keyboard navigation and wheel scrolling. It owns the
// root item (fixed, expanded, never drawn) and forwards the root's notifications.
#include "GUI/ControlEntity.h"

namespace QOREngine {

class Rect3dEntity;
class ScrollBarEntity;
class SpriteEntity;
class TreeViewItem;

class TreeViewEntity : public ControlEntity {
public:
    TreeViewEntity(float w, float h);
    ~TreeViewEntity() override;

    void onKeyEvent(QORKey key, int count, int character) override;
    void onScroll(float delta) override;

    TreeViewItem* getRootItem() const { return m_rootItem; }
    ScrollBarEntity* getScrollBar() const { return m_scrollBar; }
    ScrollBarEntity* getHorizontalScrollBar() const { return m_horizontalBar; }
    SpriteEntity* getClipSprite() const { return m_clipSprite; }
    const Vector2<float>& getRootPosition() const { return m_rootPosition; }
    float getViewWidth() const { return m_w; }
    float getViewHeight() const { return m_h; }

    void scrollVertically(float ratio);
    void scrollHorizontally(float ratio);
    void updateScrollBars();
    void scrollToSelectedItem();

    Notification<void(TreeViewItem*)> onItemSelected;
    Notification<void(TreeViewItem*, TreeViewItem*)> onItemAdded;
    Notification<void(TreeViewItem*)> onItemRemoved;
    Notification<void()> onTreeChanged;

private:
    void onItemAdd(TreeViewItem* added, TreeViewItem* newParent);
    void handleItemRemoved(TreeViewItem* item);
    void followSelection();

    Vector2<float> m_rootPosition;
    float m_w;
    float m_h;
    TreeViewItem* m_rootItem = nullptr;
    Rect3dEntity* m_background = nullptr;
    SpriteEntity* m_clipSprite = nullptr;
    ScrollBarEntity* m_scrollBar = nullptr;
    ScrollBarEntity* m_horizontalBar = nullptr;
};

// A view of the rectangle's size, attached to the parent and centred on the rectangle.
TreeViewEntity* createTreeView(const Rectangle<float>& rect, Entity* parent);

}  // namespace QOREngine
