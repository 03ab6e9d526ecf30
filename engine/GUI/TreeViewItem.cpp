/*
 * Builds the rows of a collapsible tree and handles their layout, selection and drag-and-drop.
 * Changes to the hierarchy or to expansion just set flags; the next update, or a query for height
 * or width, places the child rows and sums their sizes. Selection and the running drag are stored
 * on the topmost row, so methods called on a row first climb to it. A press records a position, a
 * slide far enough from it creates a half-transparent copy, and the copy's drag handlers mark the
 * row under the pointer and finally move the original there.
 */
#include "GUI/TreeViewItem.h"

#include <algorithm>
#include <cmath>

#include "Core/Assert.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Input/ScreenFocus.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "Render/Surface.h"

namespace QOREngine {

namespace {

const float kRowWidth = 800.0f;
const float kIndent = 15.0f;
const Colorf kLabelColour(0.0f, 0.0f, 0.0f, 1.0f);
const Colorf kSelectedLabelColour(0.9f, 0.9f, 0.9f, 1.0f);
const Colorf kGrey(0.4f, 0.4f, 0.4f, 1.0f);
const Colorf kDropColour(0.0f, 0.0f, 1.0f, 0.8f);

SpriteEntity* child(RenderedObject* parent, const char* name, float order) {
    SpriteEntity* s = new SpriteEntity();
    s->setName(name);
    s->attachAsPart(parent);
    s->setOrder(order);
    return s;
}

// Both switches move together, so a hidden part does not stay open to the pointer. Showing a part
// also makes it respondable, which showDropIndicator has to undo.
void setShown(Entity* entity, bool shown) {
    entity->setVisible(shown);
    entity->setRespondable(shown);
}

}  // namespace

TreeViewItem::TreeViewItem(const std::string& name) {
    setName(name);

    m_content = new TextEntity();
    m_content->setName("m_content " + name);
    m_content->setText(name);
    m_content->setFontSize(15.0f);
    m_content->setOrder(1.0f);
    m_content->setX(8.0f);
    m_content->setHotSpotType(TextEntity::ETextHotSpotTypeLeft);
    m_content->setTextAlignment(TextEntity::ETextHorizontalAlignmentLeft);
    m_content->attachAsPart(this);
    m_content->setColor(kLabelColour);
    // This order is the one that stands: the label sits between the child holder at 1 and the
    // triangle at 3, with the highlight and drop cursors at 0.
    m_content->setOrder(2.0f);

    // The row's hit area runs from x = 7 to 807 and from y = -7.5 to 7.5, the 15 units of the
    // label's font size. Starting at 7 leaves the strip on the left to the triangle, because
    // findResponderAt prefers this area to the row's children.
    m_rowRect = Rectangle<float>(Vector2<float>(7.0f, -7.5f), Vector2<float>(7.0f, 7.5f),
                                 Vector2<float>(7.0f + kRowWidth, 7.5f), Vector2<float>(7.0f + kRowWidth, -7.5f));
    setBoundingBox(m_rowRect);

    m_triangleCursor = child(this, "m_triangleCursor", 3.0f);
    m_triangleCursor->setSize(Vector2<float>(8.0f, 8.0f));
    m_triangleCursor->setColor(kGrey);
    // The hit box is larger than the 8 x 8 sprite and is not alpha tested, so a press beside the
    // thin folded shape still counts.
    m_triangleCursor->setBoundingBox(Rectangle<float>(10.0f, 10.0f));
    m_triangleCursor->setHitIsAlphaTested(false);
    // The quad folded into a right-pointing triangle: both right-hand corners meet at mid height.
    m_triangleCursor->getSurface(0)->setVertices({{0.f, 0.f}, {0.f, 8.f}, {8.f, 4.f}, {8.f, 4.f}});

    m_childHolder = child(this, "TreeChildHolder ", 1.0f);
    // Only the x offset lasts; resortItems sets y again from the label height.
    m_childHolder->setPosition(Vector2<float>(kIndent, kIndent));

    const float labelHeight = getLabelHeight();
    m_insertCursor = child(this, "m_insertCursor", 0.0f);
    m_insertCursor->setSize(Vector2<float>(kRowWidth + 8.0f, 2.0f));
    m_insertCursor->setX(kRowWidth / 2.0f + 8.0f);
    m_insertCursor->setColor(kDropColour);
    setShown(m_insertCursor, false);

    m_addCursor = child(this, "m_addCursor", 0.0f);
    m_addCursor->setSize(Vector2<float>(kRowWidth + 8.0f, labelHeight));
    m_addCursor->setX(kRowWidth / 2.0f + 8.0f);
    m_addCursor->setColor(kDropColour);
    setShown(m_addCursor, false);

    m_selectBack = child(this, "m_selectBack", 0.0f);
    // A starting size; selectItem fits the highlight to the label each time a row is selected.
    m_selectBack->setSize(Vector2<float>(kRowWidth + 4.0f, labelHeight + 2.0f));
    m_selectBack->setColor(kGrey);
    m_selectBack->setHotSpot(Vector2<float>(-4.0f, 7.5f));
    setShown(m_selectBack, false);

    connectOwnSlot(onClickBegin, [this](Entity*, ScreenFocusInfo* focus) { pressRow(focus); });
    connectOwnSlot(onClickEnd, [this](Entity*, ScreenFocusInfo*) { releaseRow(); });
    connectOwnSlot(onSlide, [this](Entity*, ScreenFocusInfo* focus) { startDragCopy(focus); });
    // A zero press position means "no press", so a slide that comes after the focus is lost cannot
    // start a drag.
    connectOwnSlot(onFocusOut, [this](Entity*, ScreenFocusInfo*) { m_pressPos = Vector2<float>(0.0f, 0.0f); });
    onFocusIn.add([](Entity*, ScreenFocusInfo*) {});
    connectOwnSlot(m_triangleCursor->onClickEnd, [this](Entity*, ScreenFocusInfo*) { toggleExpanded(); });

    m_height = labelHeight;
    showExpanded();
    // A new row starts flagged, so its first update lays it out even if nothing is added to it.
    flagForResort();
}

TreeViewItem::~TreeViewItem() {
    // The root has to be found before the links are cut below, as it holds the selection.
    TreeViewItem* root = getRootItem();
    // A drag of this item, or one held by this item (the root of its tree when it began), ends with
    // it; a drag copy that goes leaves both. The links are kept both ways, whichever tree the rows
    // are in by now (a script may have moved the dragged row, or the root, meanwhile).
    if (m_dragCopy) m_dragCopy->destroyDragCopy();
    if (m_ownDragCopy) m_ownDragCopy->destroyDragCopy();
    // Covers the case where this row is itself a drag copy: its holder and its dragged row must
    // not keep pointing at it.
    unlinkDragCopy();
    // The selection never outlives the rows it points at.
    if (selectionInSubtree()) root->m_selectedItem = nullptr;
    // Child rows are orphaned here, not deleted. The test leaves alone a child that already names
    // another parent.
    for (TreeViewItem* c : m_childItems)
        if (c && c->m_parentItem == this) c->m_parentItem = nullptr;
    m_childItems.clear();
    if (m_parentItem) m_parentItem->removeItem(this);
}

// Climbs from the selected row up to this one, so it gives the right answer only while the subtree
// is still linked to its root.
bool TreeViewItem::selectionInSubtree() const {
    const TreeViewItem* selected = getRootItem()->m_selectedItem;
    return selected && (selected == this || selected->hasAncestor(this));
}

InputResponder* TreeViewItem::findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) {
    InputResponder* result = Entity::findResponderAt(localPoint, query);
    // Kept for pressRow and startDragCopy, which read the pointer's place from here. It is stored
    // on a miss too.
    m_lastHitPosition = localPoint;
    if (insideInclusiveRect(localPoint)) return this;
    return result;
}

// Edges count as inside. The min and max make the test independent of which corner holds the
// smaller y.
bool TreeViewItem::insideInclusiveRect(const Vector2<float>& p) const {
    const float x0 = std::min(m_rowRect.getLeftTop().x, m_rowRect.getRightBottom().x);
    const float x1 = std::max(m_rowRect.getLeftTop().x, m_rowRect.getRightBottom().x);
    const float y0 = std::min(m_rowRect.getLeftTop().y, m_rowRect.getRightBottom().y);
    const float y1 = std::max(m_rowRect.getLeftTop().y, m_rowRect.getRightBottom().y);
    if (x0 == x1 && y0 == y1) return false;  // a zero row (the root's) is never hit
    return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

void TreeViewItem::updateSelf(float) {
    if (m_needsResort) resortItems();
    if (m_layoutChanged) {
        // Cleared before the notification, so a layout change caused by a handler is reported at
        // the next update instead of being lost. Several layout passes between two updates give
        // one notification.
        m_layoutChanged = false;
        onLayoutChanged.notify();
    }
}

// ---- the item hierarchy ----

TreeViewItem* TreeViewItem::getRootItem() const {
    const TreeViewItem* item = this;
    while (item->m_parentItem) item = item->m_parentItem;
    return const_cast<TreeViewItem*>(item);
}

// A row is not its own ancestor, so callers that must also exclude the row itself compare it
// separately.
bool TreeViewItem::hasAncestor(const TreeViewItem* other) const {
    for (const TreeViewItem* p = m_parentItem; p; p = p->m_parentItem)
        if (p == other) return true;
    return false;
}

// Gives 0 for a row without a parent as well as for a first child; check the parent where the
// difference matters.
int TreeViewItem::getIndexInParent() const {
    if (!m_parentItem) return 0;
    const std::vector<TreeViewItem*>& siblings = m_parentItem->m_childItems;
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    return it == siblings.end() ? 0 : static_cast<int>(it - siblings.begin());
}

// Climbing stops at the first flagged row, which relies on the rule that a flagged row's ancestors
// are flagged too. Code that links a flagged row under a new parent must therefore flag that
// parent, as insertItem does.
void TreeViewItem::flagForResort() {
    for (TreeViewItem* item = this; item && !item->m_needsResort; item = item->m_parentItem) item->m_needsResort = true;
}

void TreeViewItem::addItem(TreeViewItem* item) {
    insertItem(item, static_cast<int>(m_childItems.size()));
}

void TreeViewItem::insertItem(TreeViewItem* item, int index) {
    if (!QOR_CHECK(item != NULL)) return;
    // Under itself or its own subtree the item would make a loop of rows.
    if (!QOR_CHECK(item != this && !hasAncestor(item))) return;
    // An item lives under one parent: it leaves the old one first.
    if (item->m_parentItem) {
        TreeViewItem* old = item->m_parentItem;
        // Read before the removal, after which the item has no parent and its index would come
        // back as 0.
        const int oldIndex = item->getIndexInParent();
        old->removeItem(item);
        // The removal moved later siblings down by one. With children A, B, C, moving A to index 3
        // leaves B, C and index 2, giving B, C, A.
        if (old == this && oldIndex < index) --index;
    }
    // Out-of-range positions are clamped, not refused: -1 inserts at the front and 99 at the end
    // of a short list. The removal above may have shortened the list, so this comes after it.
    index = std::max(0, std::min(index, static_cast<int>(m_childItems.size())));
    m_childItems.insert(m_childItems.begin() + index, item);
    item->m_parentItem = this;
    flagForResort();
    // Handlers see the item already linked at its final index, but its entity joins the child
    // holder only when the layout runs.
    getRootItem()->onItemAdded.notify(item, this);
}

void TreeViewItem::removeItem(TreeViewItem* item) {
    if (!item) return;
    const auto it = std::find(m_childItems.begin(), m_childItems.end(), item);
    if (it == m_childItems.end()) return;
    // Must come before the parent link is cut, because the check climbs from the selection through
    // the item to the root. The selection is cleared without notifying onItemSelected.
    if (item->selectionInSubtree()) getRootItem()->selectItem(nullptr);
    item->m_parentItem = nullptr;
    m_childItems.erase(it);
    flagForResort();
}

void TreeViewItem::destroyItem() {
    TreeViewItem* root = getRootItem();
    // The drag ends even for a fixed row, which the next line then keeps in the tree.
    if (m_ownDragCopy && !m_ownDragCopy->willBeDestroyed()) m_ownDragCopy->destroyDragCopy();
    if (m_isFixed) return;
    // Clearing the selection here, while the subtree is still linked, keeps a selected
    // descendant from outliving its row.
    if (selectionInSubtree()) root->selectItem(nullptr);
    for (TreeViewItem* c : m_childItems)
        if (c) c->m_parentItem = nullptr;
    m_childItems.clear();
    // Told once for the whole subtree, not per descendant. The row is still linked to its parent
    // here, so a handler can read its old place, but its child list is already empty.
    root->onItemRemoved.notify(this);
    if (m_parentItem) m_parentItem->removeItem(this);
    // A handler of the notification may already have destroyed the row.
    if (!willBeDestroyed()) destroy();
}

void TreeViewItem::setExpanded(bool expanded, bool alsoAncestors) {
    // With alsoAncestors the walk goes on to the root even past rows already in the wanted state:
    // an open row can sit under a closed parent that still has to open.
    for (TreeViewItem* item = this; item; item = alsoAncestors ? item->m_parentItem : nullptr) {
        // A row already in that state changes nothing: no re-layout, so the tree's change is not
        // told for it (a handler of that change that keeps its rows open, or the selection in
        // view, is not run again frame after frame).
        if (item->m_isExpanded == expanded) continue;
        item->m_isExpanded = expanded;
        item->showExpanded();
        item->flagForResort();
    }
}

void TreeViewItem::showExpanded() {
    setShown(m_childHolder, m_isExpanded);
    m_childHolder->setActive(m_isExpanded);
    // A quarter turn takes the right-pointing triangle to the one for an open row.
    m_triangleCursor->setRotationDeg(m_isExpanded ? 90.0f : 0.0f);
    m_triangleCursor->setTransformChanged(true);
}

float TreeViewItem::getLabelHeight() const { return m_content->getFontSize(); }

// The box may report a negative width, hence the absolute value. A non-finite one counts as 0, so
// it cannot spread into the widths of the ancestors.
float TreeViewItem::getLabelWidth() const {
    const float w = std::fabs(m_content->getBoundingBox().getWidth());
    return std::isfinite(w) ? w : 0.0f;
}

float TreeViewItem::getHeight() {
    if (m_needsResort) resortItems();
    return m_height;
}

float TreeViewItem::getWidth() {
    if (m_needsResort) resortItems();
    return m_width;
}

// Children are laid out before their parent, since its size is built from theirs. Three closed
// children of height 15 go to y = 0, 15 and 30; with a label of 15 the open row is 60 high, the
// closed one 15. A child 100 wide asks for 115 here because of the indent.
void TreeViewItem::resortItems() {
    if (!m_needsResort) return;
    const float labelHeight = getLabelHeight();
    m_childHolder->setY(labelHeight);
    float y = 0.0f;
    float width = 0.0f;
    for (TreeViewItem* c : m_childItems) {
        if (!QOR_CHECK(c != NULL)) continue;
        // Returns at once for an unflagged child, whose cached sizes are then used. Children of a
        // closed row are laid out too, so their positions are ready when it opens.
        c->resortItems();
        QOR_ASSERT(c->m_parentItem == this);
        // The entity tree catches up with the item hierarchy here; insertItem changes only the
        // item links.
        if (c->getParent() != m_childHolder) c->attachTo(m_childHolder);
        c->setPosition(Vector2<float>(0.0f, y));
        y += c->m_height;
        width = std::max(width, c->m_width + kIndent);
    }
    const bool triangle = !m_childItems.empty() && m_showsTriangle;
    setShown(m_triangleCursor, triangle);
    m_triangleCursor->setActive(triangle);
    m_height = labelHeight + (m_isExpanded ? y : 0.0f);
    // A hidden label adds no width, though its height still counts in m_height.
    const float label = m_content->isVisible() ? getLabelWidth() : 0.0f;
    m_width = m_isExpanded ? std::max(label, width) : label;
    m_layoutChanged = true;
    m_needsResort = false;
}

// ---- selection ----

void TreeViewItem::selectItem(TreeViewItem* item) {
    // May be called on any row of the tree; null clears the selection. It only changes state and
    // looks, so callers that want handlers told also call notifyItemSelected.
    TreeViewItem* root = getRootItem();
    // The old highlight goes first, so selecting the same row again leaves it highlighted.
    if (TreeViewItem* old = root->m_selectedItem) {
        setShown(old->m_selectBack, false);
        old->m_content->setColor(kLabelColour);
    }
    root->m_selectedItem = item;
    if (item) {
        item->m_content->setColor(kSelectedLabelColour);
        item->m_selectBack->setSize(Vector2<float>(item->getLabelWidth() + 8.0f, item->getLabelHeight()));
        setShown(item->m_selectBack, true);
    }
}

void TreeViewItem::notifyItemSelected(TreeViewItem* item) { getRootItem()->onItemSelected.notify(item); }

// Steps through the open rows from top to bottom. With A holding a1 and a2, followed by B, an open
// A leads to a1, a2 leads to B, and after B nothing is selected or notified. The root itself does
// not step.
void TreeViewItem::selectNext() {
    if (!m_parentItem) return;
    TreeViewItem* next = nullptr;
    if (m_isExpanded && !m_childItems.empty()) {
        next = m_childItems.front();
    } else {
        // The next sibling of this item or of the nearest ancestor below the root that has one.
        for (const TreeViewItem* item = this; item->m_parentItem && !next; item = item->m_parentItem) {
            const std::vector<TreeViewItem*>& siblings = item->m_parentItem->m_childItems;
            const int i = item->getIndexInParent();
            if (i + 1 < static_cast<int>(siblings.size())) next = siblings[i + 1];
        }
    }
    if (!next) return;
    selectItem(next);
    notifyItemSelected(next);
}

void TreeViewItem::selectPrevious() {
    if (!m_parentItem) return;
    TreeViewItem* previous = nullptr;
    const int i = getIndexInParent();
    if (i > 0) {
        // The row just above is the last open descendant of the previous sibling: from B it is a2
        // when A is open, and A when it is closed.
        previous = m_parentItem->m_childItems[i - 1];
        while (previous->m_isExpanded && !previous->m_childItems.empty()) previous = previous->m_childItems.back();
    } else if (!m_parentItem->m_isFixed && m_parentItem->m_parentItem) {
        // A first child steps up to its parent, unless that is fixed or the root; then the
        // selection stays where it is.
        previous = m_parentItem;
    }
    if (!previous) return;
    selectItem(previous);
    notifyItemSelected(previous);
}

// ---- pointer ----

void TreeViewItem::pressRow(ScreenFocusInfo* focus) {
    // A row that is not draggable records no press, so startDragCopy refuses it; it also ignores
    // the double click.
    if (!m_isDraggable) return;
    m_pressPos = m_lastHitPosition;
    if (focus && focus->getClicksCount() == 2) toggleExpanded();
}

void TreeViewItem::releaseRow() {
    m_pressPos = Vector2<float>(0.0f, 0.0f);
    selectItem(this);
    notifyItemSelected(this);
}

void TreeViewItem::startDragCopy(ScreenFocusInfo* focus) {
    if (!focus || (m_pressPos.x == 0.0f && m_pressPos.y == 0.0f)) return;
    const Vector2<float> d = m_lastHitPosition - m_pressPos;
    // The drag starts once the pointer is more than 2 units from the press, compared as squares:
    // (1, 1) gives 2 and does nothing, (2, 1) gives 5 and starts. The negated form also rejects
    // NaN.
    if (!(d.x * d.x + d.y * d.y > 4.0f) || m_isFixed) return;
    TreeViewItem* root = getRootItem();
    if (root->m_dragCopy) return;  // one drag per tree
    TreeViewItem* copy = new TreeViewItem(getName());
    root->m_dragCopy = copy;
    // The copy has no parent item and is thus its own root, so it needs this link to find the tree
    // that holds it.
    copy->m_dragHolder = root;
    m_ownDragCopy = copy;
    copy->setOrder(100.0f);
    copy->setOpacity(0.5f);
    // Keeps the copy from being hit itself, so the pointer finds the row beneath it.
    copy->setRespondable(false);
    copy->m_draggedOriginal = this;
    m_pressPos = Vector2<float>(0.0f, 0.0f);
    copy->connectOwnSlot(copy->onDragFocusIn, [copy](Entity*, ScreenFocusInfo* f) { copy->dragFocusIn(f); });
    copy->connectOwnSlot(copy->onDragFocusKeep, [copy](Entity*, ScreenFocusInfo* f) { copy->dragFocusKeep(f); });
    copy->connectOwnSlot(copy->onDragFocusOut, [copy](Entity*, ScreenFocusInfo* f) { copy->dragFocusOut(f); });
    copy->connectOwnSlot(copy->onDragFinish, [copy](Entity*, ScreenFocusInfo* f) { copy->dragFinish(f); });
    // An aborted drag removes the marks from the pointed row and moves nothing.
    copy->connectOwnSlot(copy->onDragAbort, [copy](Entity*, ScreenFocusInfo* f) {
        copy->dragFocusOut(f);
        copy->destroyDragCopy();
    });
    copy->setScrPosition(getScrPosition());
    copy->setSendEventsToParent(true);
    focus->startDrag(copy);
}

TreeViewItem* TreeViewItem::dragTarget(ScreenFocusInfo* focus) const {
    if (!focus) return nullptr;
    InputResponder* pointed = focus->getPointedResponder();
    Entity* entity = pointed ? pointed->asEntity() : nullptr;
    // Only rows of the dragged item's own tree take a drop.
    TreeViewItem* item = dynamic_cast<TreeViewItem*>(entity);
    if (!item || !m_draggedOriginal || item == this) return nullptr;
    // The dragged row stands in for the copy here, because the copy is not part of the tree. The
    // dragged row itself can be returned; dropPositionFor refuses it later.
    if (item->getRootItem() != m_draggedOriginal->getRootItem()) return nullptr;
    return item;
}

void TreeViewItem::dragFocusIn(ScreenFocusInfo* focus) {
    if (TreeViewItem* target = dragTarget(focus)) target->setOpacity(0.5f);
}

void TreeViewItem::dragFocusOut(ScreenFocusInfo* focus) {
    if (TreeViewItem* target = dragTarget(focus)) {
        target->setOpacity(1.0f);
        target->hideDropIndicators();
    }
}

void TreeViewItem::dragFocusKeep(ScreenFocusInfo* focus) {
    if (!m_draggedOriginal || !focus) return;  // the dragged row went away: the copy is going too
    const Vector2<float> scale = getScrScale();
    const Vector2<float>& move = focus->getLastMove();
    // The pointer's move is in screen units and the position is local: at scale 2 a move of 10 is
    // a step of 5. A zero scale gives no step instead of a division by zero.
    Vector2<float> step(scale.x != 0.0f ? move.x / scale.x : 0.0f, scale.y != 0.0f ? move.y / scale.y : 0.0f);
    if (std::isfinite(step.x) && std::isfinite(step.y)) setPosition(getPosition() + step);
    TreeViewItem* target = dragTarget(focus);
    if (target && target->dropPositionFor(m_draggedOriginal, focus->getScrPosition().y) != EDropNone)
        target->showDropIndicator(focus->getScrPosition().y);
}

// The middle half of the label takes a child, the outer quarters a sibling. For a label height of
// 15 and a row at screen y 100, up to 96.25 is before, from 103.75 is after, and between them is
// as child. A fixed row always takes a child.
TreeViewItem::EDropPosition TreeViewItem::dropPositionFor(const TreeViewItem* dragged, float pointerScreenY) {
    if (!dragged || this == dragged || hasAncestor(dragged)) return EDropNone;
    const float b = getScrPosition().y;
    const float q = getLabelHeight() / 4.0f;
    if (pointerScreenY <= b - q && !m_isFixed) return EDropBefore;
    if (pointerScreenY >= b + q && !m_isFixed) return EDropAfter;
    return EDropAsChild;
}

void TreeViewItem::showDropIndicator(float pointerScreenY) {
    const float b = getScrPosition().y;
    // These limits must match those in dropPositionFor, or the mark would show another place than
    // the drop uses.
    const float q = getLabelHeight() / 4.0f;
    EDropPosition where = EDropAsChild;
    if (pointerScreenY <= b - q && !m_isFixed)
        where = EDropBefore;
    else if (pointerScreenY >= b + q && !m_isFixed)
        where = EDropAfter;
    if (where == EDropAsChild) {
        setShown(m_addCursor, true);
        setShown(m_insertCursor, false);
    } else {
        m_insertCursor->setY(where == EDropBefore ? -getLabelHeight() / 2.0f : getLabelHeight() / 2.0f);
        setShown(m_insertCursor, true);
        setShown(m_addCursor, false);
    }
    // setShown has just made the visible cursor respondable; left so, it could take the pointer
    // from the row it marks.
    m_insertCursor->setRespondable(false);
    m_addCursor->setRespondable(false);
}

void TreeViewItem::hideDropIndicators() {
    setShown(m_insertCursor, false);
    setShown(m_addCursor, false);
}

bool TreeViewItem::dropItem(TreeViewItem* dragged, float pointerScreenY) {
    // Refusing the row itself and its descendants has to happen before the removal below, since
    // insertItem would reject such a loop only after the dragged row had left its parent.
    const EDropPosition where = dropPositionFor(dragged, pointerScreenY);
    if (where == EDropNone) return false;
    // Removing first means the index below is counted without the dragged row. Dropping A after C
    // in A, B, C leaves B, C; C is at 1, so A goes in at 2. If the selection lies in the dragged
    // subtree, this clears it.
    if (TreeViewItem* old = dragged->m_parentItem) old->removeItem(dragged);
    if (where == EDropAsChild || !m_parentItem) {
        addItem(dragged);
    } else {
        const int index = getIndexInParent() + (where == EDropAfter ? 1 : 0);
        m_parentItem->insertItem(dragged, index);
    }
    return true;
}

namespace {

// Checks the entity ancestors as well, as a row inside something that is going will go with it.
bool leaving(const Entity* entity) {
    for (; entity; entity = entity->getParent())
        if (entity->isGoing()) return true;
    return false;
}

}  // namespace

void TreeViewItem::dragFinish(ScreenFocusInfo* focus) {
    TreeViewItem* dragged = m_draggedOriginal;
    QOR_CHECK(dragged);
    // The row under the pointer and where the dragged row stands, before anyone hears of the drop.
    // A handler of onDrop may move the dragged row, take it out of the tree, destroy it or the row
    // under the pointer: then what the handler did stands and the drop moves nothing. (Rows are
    // deleted at the end of the frame: the pointers stay good in here.)
    TreeViewItem* target = dragTarget(focus);
    TreeViewItem* parentBefore = dragged ? dragged->m_parentItem : nullptr;
    const int indexBefore = dragged ? dragged->getIndexInParent() : 0;
    InputResponder* pointed = focus ? focus->getPointedResponder() : nullptr;
    // Any entity under the pointer hears of the drop, not just rows of this tree, so a row can be
    // dropped on other controls.
    if (Entity* entity = pointed ? pointed->asEntity() : nullptr) {
        if (dragged) entity->onDrop.notify(dragged);
    }
    if (target) {
        target->setOpacity(1.0f);
        target->hideDropIndicators();
    }
    // Destroying the dragged row or the copy in a handler resets m_draggedOriginal, so that
    // comparison notices it; the parent and index comparisons notice a move.
    const bool untouched = dragged && m_draggedOriginal == dragged && dragged->m_parentItem == parentBefore &&
                           dragged->getIndexInParent() == indexBefore && !leaving(dragged);
    if (untouched && target && !leaving(target) && target->getRootItem() == dragged->getRootItem())
        target->dropItem(dragged, focus->getScrPosition().y);
    // The copy goes whether or not the row was moved.
    destroyDragCopy();
}

void TreeViewItem::unlinkDragCopy() {
    // Each back link is cleared only if it still names this copy, so one that already points to
    // another copy survives. Calling this twice does no harm.
    if (m_dragHolder && m_dragHolder->m_dragCopy == this) m_dragHolder->m_dragCopy = nullptr;
    if (m_draggedOriginal && m_draggedOriginal->m_ownDragCopy == this) m_draggedOriginal->m_ownDragCopy = nullptr;
    m_dragHolder = nullptr;
    m_draggedOriginal = nullptr;
}

void TreeViewItem::destroyDragCopy() {
    // The links are cut even when the copy is not destroyed below, so neither the root nor the
    // dragged row keeps a pointer to it.
    unlinkDragCopy();
    // Not while the whole tree is being torn down: the copy goes with it.
    if (!willBeDestroyed() && INSTANCE(EntityManager)->getGameRoot()) destroy();
}

}  // namespace QOREngine
