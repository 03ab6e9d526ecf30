/*
 * Builds a scrollable tree view out of a frame, a clipping sprite, a hidden root row and two
 * scroll bars, and keeps them in step. Scrolling moves the root inside the clip: a bar reports a
 * ratio, and the matching scroll method turns it into a root offset from the rest position. In the
 * other direction, a layout change in the tree makes updateScrollBars resize the bars and work the
 * vertical ratio out from where the root now stands. Keys act on the root's selected item, while
 * the wheel only sets the vertical bar's position.
 */
#include "GUI/TreeViewEntity.h"

#include <cmath>

#include "Core/Assert.h"
#include "GUI/ScrollBarEntity.h"
#include "GUI/TreeViewItem.h"
#include "GameObjects/Rect3dEntity.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"

namespace QOREngine {

namespace {

// A ratio whose denominator is too small to mean anything is the start.
float guardedRatio(float numerator, float denominator) {
    // Written as a negated comparison so that NaN also ends here, together with zero and negative
    // denominators. A tree 100 high in a view 300 high gives -200 and so ratio 0.
    if (!(denominator > 0.001f)) return 0.0f;
    const float r = numerator / denominator;
    return std::isfinite(r) ? r : 0.0f;
}

}  // namespace

TreeViewEntity::TreeViewEntity(float w, float h) : m_rootPosition(-w / 2.0f - 7.0f, -h / 2.0f - 5.0f), m_w(w), m_h(h) {
    setName("TreeViewEntity");
    setBoundingBox(Rectangle<float>(w, h));

    m_background = new Rect3dEntity();
    m_background->setName("background rect3d");
    m_background->attachAsPart(this);
    m_background->setOrder(0.0f);
    m_background->setSize(Vector2<float>(w, h));
    m_background->getBackground()->setColor(Colorf(0.85f, 0.85f, 0.85f, 1.0f));
    m_background->getBorder()->setDoubleLine(true);
    m_background->getBorder()->setRaised(true);
    m_background->setRespondable(true);

    m_clipSprite = new SpriteEntity();
    m_clipSprite->setName("scissorsSprite");
    m_clipSprite->setOrder(1.0f);
    m_clipSprite->attachAsPart(this);
    // Stops 35 short of the right edge, clear of the vertical bar. The same 35 returns in
    // scrollHorizontally, updateScrollBars and the horizontal bar's visibility test, so change
    // them together.
    m_clipSprite->setScissorBox(Vector2<float>(std::trunc(-w / 2.0f), std::trunc(-h / 2.0f)),
                                Vector2<float>(std::trunc(w / 2.0f - 35.0f), std::trunc(h / 2.0f)));

    m_rootItem = new TreeViewItem("RootItem");
    m_rootItem->setOrder(10.0f);
    m_rootItem->attachAsPart(m_clipSprite);
    m_rootItem->setPosition(m_rootPosition);
    m_rootItem->m_showsTriangle = false;
    m_rootItem->getLabel()->setVisible(false);
    m_rootItem->getLabel()->setRespondable(false);
    // handleItemRemoved checks this flag so that the selection never falls back to the hidden
    // root.
    m_rootItem->m_isFixed = true;
    m_rootItem->m_rowRect = Rectangle<float>();
    m_rootItem->setBoundingBox(Rectangle<float>());
    m_rootItem->setExpanded(true, false);

    connectOwnSlot(m_rootItem->onItemSelected, [this](TreeViewItem* item) { onItemSelected.notify(item); });
    // updateScrollBars uses both bars, so the tree must not report a layout change before they are
    // created below.
    connectOwnSlot(m_rootItem->onLayoutChanged, [this]() { updateScrollBars(); });
    connectOwnSlot(m_rootItem->onItemAdded, [this](TreeViewItem* a, TreeViewItem* p) { onItemAdd(a, p); });
    connectOwnSlot(m_rootItem->onItemRemoved, [this](TreeViewItem* item) { handleItemRemoved(item); });

    m_scrollBar = new ScrollBarEntity(static_cast<int>(h));
    m_scrollBar->setName("m_scrollBar");
    m_scrollBar->setX(w / 2.0f - 5.0f);
    m_scrollBar->attachAsPart(this);
    m_scrollBar->setOrder(6.0f);
    connectOwnSlot(m_scrollBar->onScrollPositionChange, [this](Entity*, float ratio) { scrollVertically(ratio); });

    m_horizontalBar = new ScrollBarEntity(static_cast<int>(w - 16.0f));
    m_horizontalBar->setHorizontal();
    // The shift left is half of the 16 taken off the length, which leaves the gap at the right
    // end, beside the vertical bar.
    m_horizontalBar->setPosition(Vector2<float>(-8.0f, h / 2.0f - 5.0f));
    m_horizontalBar->attachAsPart(this);
    m_horizontalBar->setOrder(5.0f);
    connectOwnSlot(m_horizontalBar->onScrollPositionChange, [this](Entity*, float ratio) { scrollHorizontally(ratio); });
    updateScrollBars();
}

TreeViewEntity::~TreeViewEntity() = default;

void TreeViewEntity::onItemAdd(TreeViewItem* added, TreeViewItem* newParent) {
    QOR_ASSERT(added != NULL);
    QOR_ASSERT(newParent != NULL);
    onItemAdded.notify(added, newParent);
}

void TreeViewEntity::scrollVertically(float ratio) {
    if (!std::isfinite(ratio)) ratio = 0.0f;
    // Equals content size minus view size as updateScrollBars gives them to the bar, so the 8 must
    // match there. For a tree 500 high in a view 200 high the range is 308, and ratio 0.5 puts the
    // root 154 above its rest position.
    float range = m_rootItem->getHeight() - m_h + 8.0f;
    if (!std::isfinite(range) || range < 0.0f) range = 0.0f;
    m_rootItem->setY(m_rootPosition.y - range * ratio);
    m_rootItem->setTransformChanged(true);
}

void TreeViewEntity::scrollHorizontally(float ratio) {
    if (!std::isfinite(ratio)) ratio = 0.0f;
    float range = m_rootItem->getWidth() - m_w + 35.0f;
    if (!std::isfinite(range) || range < 0.0f) range = 0.0f;
    m_rootItem->setX(m_rootPosition.x - range * ratio);
}

void TreeViewEntity::updateScrollBars() {
    const float height = m_rootItem->getHeight();
    const float width = m_rootItem->getWidth();
    m_scrollBar->setContentSize(height, m_h - 8.0f);
    m_horizontalBar->setContentSize(width, m_w - 35.0f);
    m_horizontalBar->setVisible(m_w - 35.0f < width);
    // Taken from the root's actual offset, so the place is kept when rows open or close. If the
    // tree shrinks to 300 in a 200 high view while scrolled by 154, the ratio is 1.54 and the root
    // is pulled back to the end below.
    const float ratio = guardedRatio(m_rootPosition.y - m_rootItem->getY(), height - m_h);
    m_scrollBar->setScrollPosition(ratio);
    onTreeChanged.notify();
    if (ratio > 1.0f) scrollVertically(1.0f);
    // A tree that fits rests at its unscrolled place.
    if (!m_scrollBar->isBarActive()) scrollVertically(0.0f);
}

void TreeViewEntity::handleItemRemoved(TreeViewItem* item) {
    onItemRemoved.notify(item);
    TreeViewItem* parent = item ? item->getParentItem() : nullptr;
    if (!parent) return;
    const std::vector<TreeViewItem*>& siblings = parent->getChildItems();
    // Needs the item to be still listed under its parent. Of three children, removing index 1
    // selects index 2, and removing index 2 selects index 1. An only child hands over to its
    // parent, or leaves the selection alone if that parent is the root.
    const int i = item->getIndexInParent();
    const int last = static_cast<int>(siblings.size()) - 1;
    TreeViewItem* next = nullptr;
    if (i < last)
        next = siblings[i + 1];
    else if (i >= 1)
        next = siblings[i - 1];
    else if (!parent->m_isFixed)
        next = parent;
    if (!next) return;
    m_rootItem->selectItem(next);
    m_rootItem->notifyItemSelected(next);
}

void TreeViewEntity::followSelection() {
    TreeViewItem* selected = m_rootItem->m_selectedItem;
    if (!selected) return;
    const float dy = selected->getScrPosition().y - getScrPosition().y;
    // The view's origin is its centre, so a row further than half the height from it is out of
    // sight. Nearer rows cause no scrolling.
    if (std::fabs(dy) > m_h / 2.0f) scrollToSelectedItem();
}

void TreeViewEntity::scrollToSelectedItem() {
    TreeViewItem* selected = m_rootItem->m_selectedItem;
    if (!selected) return;
    // Done before measuring, because opening the parent can change the layout and the tree's
    // height.
    if (TreeViewItem* parent = selected->getParentItem()) parent->setExpanded(true, true);
    // The selected row's offset from the top of the whole tree, in the root's units.
    const float rowTop = selected->getScrPosition().y - m_rootItem->getScrPosition().y;
    // Aims to bring the row to the middle of the view. With a view 200 high and a tree 500 high, a
    // row at 250 gives 150 / 300 = 0.5.
    const float ratio = guardedRatio(rowTop - m_h / 2.0f, m_rootItem->getHeight() - m_h);
    m_scrollBar->setScrollPosition(ratio);
}

void TreeViewEntity::onKeyEvent(QORKey key, int count, int character) {
    // Delete and Escape act on the first press only, while the arrows also accept held keys. A
    // matched key is consumed even with nothing selected; the rest go to the base class.
    const bool first = Hotkey_Raw(key).matches(key);
    const bool held = Hotkey_Raw(key).matchesHeld(key);
    TreeViewItem* selected = m_rootItem->m_selectedItem;
    bool matched = true;
    switch (key) {
        case KeyDelete:
            matched = first;
            if (matched && selected) selected->destroyItem();
            break;
        case KeyRight:
            matched = held;
            if (matched && selected) selected->setExpanded(true, false);
            break;
        case KeyLeft:
            matched = held;
            if (matched && selected) selected->setExpanded(false, false);
            break;
        case KeyDown:
            matched = held;
            if (matched && selected) {
                selected->selectNext();
                followSelection();
            }
            break;
        case KeyUp:
            matched = held;
            if (matched && selected) {
                selected->selectPrevious();
                followSelection();
            }
            break;
        case KeyEscape:
            matched = first;
            if (matched && selected) m_rootItem->selectItem(nullptr);
            break;
        default:
            matched = false;
            break;
    }
    (void)count;
    if (!matched) ControlEntity::onKeyEvent(key, count, character);
}

void TreeViewEntity::onScroll(float delta) {
    const float range = m_scrollBar->m_contentSize - m_scrollBar->m_viewSize;
    // One wheel step is worth 10 content units whatever the tree's length: with a range of 300,
    // delta 1 lowers the ratio by about 0.033. When everything fits, the guarded ratio is 0 and
    // the position stays.
    if (std::isfinite(delta)) m_scrollBar->setScrollPosition(m_scrollBar->getScrollPosition() - guardedRatio(delta * 10.0f, range));
    if (!isLeaving()) onScrolling.notify(delta);
}

TreeViewEntity* createTreeView(const Rectangle<float>& rect, Entity* parent) {
    // Absolute values accept a rectangle whose corners are given in either order. With a null
    // parent the view is returned unattached.
    const float w = std::fabs(rect.getWidth());
    const float h = std::fabs(rect.getHeight());
    TreeViewEntity* view = new TreeViewEntity(w, h);
    if (parent) view->attachTo(parent);
    const Vector2<float> centre = rect.getCenter();
    view->setPosition(centre);
    return view;
}

}  // namespace QOREngine
