#include "Core/Entity/Entity.h"

#include <algorithm>
#include <optional>

#include "Core/Assert.h"
#include "Core/Entity/Effectors/Effector.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "Core/Pointers/LuaCheckedPtr.h"

namespace QOREngine {

int Entity::s_deletingChildren = 0;

Entity::Entity() {
    m_name = "Entity";
    // The first entity made creates the manager and its roots; the roots themselves are made
    // while "game" is not published yet and stay detached.
    Entity* game = INSTANCE(EntityManager)->getGameRoot();
    if (game) attachTo(game);
}

Entity::~Entity() {
    assertValidity();
    m_isBeingDeleted = true;  // (an entity deleted directly, without its onDestroy)

    // Tell scripts that still hold this entity why it went, when an ancestor knows.
    if (m_checkData && m_checkData->m_deletionCause.empty()) {
        const Entity* ancestor = getParent();
        while (ancestor && (!ancestor->m_checkData || ancestor->m_checkData->m_deletionCause.empty()))
            ancestor = ancestor->getParent();
        if (ancestor) {
            const Entity* parent = getParent();
            LogBuffer buffer;
            INSTANCE(Log)->info("Entity '%s' [%d] deleted from parent [%d].", m_name.c_str(),
                                static_cast<int>(m_valId), static_cast<int>(parent->m_valId));
            INSTANCE(Log)->info("Reason:\n%s", ancestor->m_checkData->m_deletionCause.c_str());
            m_checkData->m_deletionCause = buffer.getContent();
        }
    }

    // Still listed by a parent (an onDestroy handler moved it under a detached entity while
    // its old parent was being deleted, or it was deleted directly): leave that list, so the
    // parent never walks a deleted child, and the order parent's.
    leaveParentLists();

    // External children go back to their own parents' rendering lists.
    std::vector<Entity*> external;
    for (Entity* c : m_renderingOrderChildren)
        if (c->m_orderParent == this && c->m_parent != this) external.push_back(c);
    for (Entity* c : external) c->setOrderParent(nullptr);

    // The entity's own class is gone already (a control with the pointers to its parts): a
    // script that reaches it while the children and the effectors go, from their onDestroy
    // through a kept value, getParent or getTarget, finds it deleted instead of calling into what
    // is left. Without children or watched effectors no script runs here. Nor does a part that a
    // handler asks to act (a tree view's root item selected, its scroll bar moved), or a
    // notification of the entity that a script kept, reach the class any more: the slots it
    // connected to them (connectOwnSlot) are cut first.
    for (Connection& slot : m_ownSlots) slot.remove();
    m_ownSlots.clear();
    std::optional<DeadForScripts> deadForScripts;
    if (!m_children.empty() ||
        std::any_of(m_effectors.begin(), m_effectors.end(), [](const Effector* e) { return e->onDestroy.hasSignal(); }))
        deadForScripts.emplace(this);

    // Children are deleted in order, each after its own onDestroy. The list is taken first so
    // that nothing a handler does can disturb the walk. They all leave it at once: the rendering
    // list soon holds deleted ones, so a child that a handler or a deleted order parent gives
    // back to its parent meanwhile must not join it (nor count in this entity any more). A child
    // that an earlier sibling's onDestroy moved under another (detached) entity still goes, and
    // leaves that entity's lists itself.
    std::vector<Entity*> children;
    m_childrenTaken = true;
    children.swap(m_children);
    for (Entity* c : children)
        if (c->m_parent == this && c->m_inParentChildren) leaveParentCount(this, c);
    if (!children.empty()) {
        ++s_deletingChildren;
        for (Entity* c : children) deleteAfterOnDestroy(c);
        --s_deletingChildren;
    }
    // A child's onDestroy may have moved this entity under a detached one, or given it an order
    // parent again: it leaves those lists too, or they would keep a deleted entity.
    leaveParentLists();
    // What is left in the rendering list were the children just deleted (the external ones
    // went back to their parents above; nothing can be drawn through an entity whose deletion
    // has begun).
    m_renderingOrderChildren.clear();

    if (m_externalChildrenCount != 0)
        reportAssertion("m_externalChildrenCount == 0", __FILE__, __LINE__, "QOREngine::Entity::~Entity");

    // The effectors leave the entity before they go (with no target in their onDestroy).
    std::vector<Effector*> effectors;
    effectors.swap(m_effectors);
    for (Effector* e : effectors) Effector::deleteAfterOnDestroy(e);
    deadForScripts.reset();

    if (EntityManager::exists()) {
        EntityManager* manager = INSTANCE(EntityManager);
        manager->cancelAllRequestsForEntity(this);
        manager->forgetTreeAnswers();
    }
    m_properties.reset();
}

void Entity::leaveParentLists() {
    if (m_parent && m_inParentChildren) {
        m_parent->assertValidity();
        removeChild(m_parent, this);
    }
    if (m_orderParent) {
        m_orderParent->assertValidity();
        removeRenderingChild(m_orderParent, this);
        m_orderParent = nullptr;
    }
}

void Entity::deleteAfterOnDestroy(Entity* entity) {
    entity->m_isBeingDeleted = true;
    entity->onDestroy.notifyLast(entity);
    delete entity;
}

void Entity::attachTo(Entity* newParent) {
    assertValidity();
    if (!QOR_CHECK(newParent != NULL)) return;
    newParent->assertValidity();
    INSTANCE(EntityManager)->scheduleEntityAttach(this, newParent);
}

void Entity::attachAsPart(Entity* parent) {
    setLocked(false);
    attachTo(parent);
    setPart(true);
}

bool Entity::isGoingNow() const {
    // While the manager carries out its requests (a handler of a destruction runs), a move asked
    // for now waits for the next pass: inside an entity that this pass deletes, the entity goes
    // with it first.
    return isGoingWithAncestors(true);
}

bool Entity::isBeingDeleted() const { return isGoingWithAncestors(false); }

bool Entity::isGoingWithAncestors(bool destroyedInPass) const {
    if (m_isBeingDeleted) return true;
    const bool inPass = EntityManager::isReattachingNow();
    // An ancestor is deleted only in the manager's pass or while some entity deletes its
    // children: outside both nothing above can be going now, and no walk is needed (a script
    // building a deep chain asks this once per level).
    if (!inPass && !isDeletingChildren()) return false;
    const bool countRequests = destroyedInPass && inPass;
    for (const Entity* e = this; e; e = e->m_parent) {
        if (e->m_isBeingDeleted) return true;
        if (countRequests && (e->m_willBeDestroyed || e->m_queuedForDestruction)) return true;
    }
    return false;
}

bool Entity::canBecomePartOf(const Entity* owner) const {
    if (isGoing()) return false;
    for (const Entity* e = owner; e; e = e->getParent())  // pending moves count
        if (e == this) return false;
    return !m_isPart || (owner && getParent() == owner);
}

bool Entity::destroy() {
    assertValidity();
    if (m_willBeDestroyed) return true;
    // A refused request (a locked entity) leaves the flag clear: the entity stays findable.
    return INSTANCE(EntityManager)->destroyEntity(this);
}

void Entity::destroyChilds() {
    assertValidity();
    const std::vector<Entity*> children = m_children;
    for (Entity* c : children)
        if (!c->m_willBeDestroyed) c->destroy();
}

void Entity::destroyEffectors() {
    assertValidity();
    const std::vector<Effector*> effectors = m_effectors;
    for (Effector* e : effectors) e->destroy();
    INSTANCE(EntityManager)->destroyEffectorsReattachedToEntity(this);
}

void Entity::setActive(bool active) {
    assertValidity();
    INSTANCE(EntityManager)->changeEntityActivity(this, active);
    onChangeActivity.notify(active);
    notifyActivityToDescendants(active);
}

bool Entity::isActive() const {
    bool pending = false;
    if (EntityManager::exists() && INSTANCE(EntityManager)->getPendingActivity(this, &pending)) return pending;
    return m_isActive;
}

bool Entity::isGlobalActive() const {
    if (!isActive()) return false;
    const Entity* parent = getParent();
    return parent ? parent->isGlobalActive() : true;
}

bool Entity::isGlobalVisible() const {
    if (!isVisible()) return false;
    const Entity* parent = getParent();
    return parent ? parent->isGlobalVisible() : true;
}

bool Entity::hasParent(const Entity* entity) const {
    for (const Entity* p = m_parent; p; p = p->m_parent)
        if (p == entity) return true;
    return false;
}

bool Entity::isDrawnThrough(const Entity* entity) const {
    // Without a loop every entity is met once and the chain is no longer than the tree is deep
    // (an entity drawn through an order parent counts its depth from there); a longer chain can
    // only be a loop left by an earlier change, which counts as the entity met.
    int steps = 0;
    for (const Entity* e = this; e; e = e->m_orderParent ? e->m_orderParent : e->getParent()) {
        if (e == entity || ++steps > 8 * kMaxTreeDepth) return true;
    }
    return false;
}

bool Entity::hasDescendant(const Entity* entity) const {
    if (!entity) return false;
    // Walking up from the candidate is cheaper than searching the subtree.
    for (const Entity* e = entity; e; e = e->m_parent)
        if (e == this) return true;
    return false;
}

void Entity::setVisible(bool visible) {
    assertValidity();
    setChanged(true);
    m_isVisible = visible;
}

void Entity::show() {
    setVisible(true);
    setRespondable(true);
}

void Entity::hide() {
    setVisible(false);
    setRespondable(false);
}

void Entity::setChildrenOrderDirty() {
    if (m_childrenOrderDirty) return;
    const bool queued = m_renderingOrderDirty;
    m_childrenOrderDirty = true;
    if (!queued && EntityManager::exists()) INSTANCE(EntityManager)->scheduleSort(this);
}

void Entity::setOrder(float order) {
    assertValidity();
    if (order == m_order) return;
    m_order = order;
    if (!m_parent) return;
    INSTANCE(EntityManager)->scheduleRenderingOrderSort(m_orderParent ? m_orderParent : m_parent);
    m_parent->setChildrenOrderDirty();
}

void Entity::setMaxOrder() {
    assertValidity();
    Entity* owner = m_orderParent ? m_orderParent : getParent();
    if (!owner || owner->m_children.size() < 2) return;
    const std::vector<Entity*> siblings = owner->m_children;
    for (Entity* s : siblings)
        if (s != this && s->m_order >= m_order) setOrder(s->m_order + 1.0f);
}

void Entity::setMinOrder() {
    assertValidity();
    Entity* owner = m_orderParent ? m_orderParent : getParent();
    if (!owner || owner->m_children.size() < 2) return;
    const std::vector<Entity*> siblings = owner->m_children;
    for (Entity* s : siblings)
        if (s != this && s->m_order <= m_order) setOrder(s->m_order - 1.0f);
}

void Entity::setOrderParent(Entity* orderParent) {
    assertValidity();
    if (orderParent == m_orderParent) return;
    if (m_orderParent) m_orderParent->assertValidity();
    if (orderParent) orderParent->assertValidity();
    // Drawn through itself, through one of its own descendants or through an entity that is
    // drawn through it, the entity would be drawn and hit-tested in an endless loop, or never:
    // refused.
    int orderParentDepth = -1;  // levels below its root
    bool loop = orderParent && orderParent->isDrawnThrough(this);
    for (const Entity* e = orderParent; e && !loop; e = e->getParent(), ++orderParentDepth) loop = e == this;
    if (loop) {
        reportAssertion("orderParent != this && ! orderParent->hasParent(this)", __FILE__, __LINE__,
                        __PRETTY_FUNCTION__);
        return;
    }
    // Drawn and hit-tested through its order parent, the subtree counts from there.
    if (orderParent && !INSTANCE(EntityManager)->fitsTreeDepth(this, orderParentDepth)) {
        INSTANCE(Log)->error("Entity '%s' (%d) not drawn through '%s' (%d): the tree would be deeper than %d levels.",
                             getName().c_str(), static_cast<int>(getValId()), orderParent->getName().c_str(),
                             static_cast<int>(orderParent->getValId()), kMaxTreeDepth);
        return;
    }
    // An entity whose deletion has begun has given its external children back already: one
    // taken now would keep a deleted order parent.
    if (orderParent && orderParent->isBeingDeleted()) {
        INSTANCE(Log)->error("Entity '%s' (%d) not drawn through '%s' (%d): that entity is being deleted.",
                             getName().c_str(), static_cast<int>(getValId()), orderParent->getName().c_str(),
                             static_cast<int>(orderParent->getValId()));
        return;
    }
    // The lists it leaves and joins: its order parent's, else its parent's while that parent
    // lists it (not while the parent deletes its children, or once it left a parent it is
    // deleted from).
    if (m_renderingOwner) removeRenderingChild(m_renderingOwner, this);
    m_orderParent = orderParent;
    Entity* newOwner = m_orderParent ? m_orderParent : (m_inParentChildren ? m_parent : nullptr);
    if (newOwner) addRenderingChild(newOwner, this);
}

void Entity::addEffector(Effector* effector) {
    assertValidity();
    if (!QOR_CHECK(effector != NULL)) return;
    effector->assertValidity();
    using std::find;
    if (!QOR_CHECK(find(m_effectors.begin(), m_effectors.end(), effector) == m_effectors.end())) return;
    // An effector belongs to one entity at a time: one that another entity holds stays there
    // (the animation effectors move through attachTo). The grave only keeps the effectors that
    // wait for an entity: one taken from there leaves it, and so does its request to go there.
    EntityManager* manager = EntityManager::exists() ? INSTANCE(EntityManager) : nullptr;
    Entity* grave = manager ? manager->getGrave() : nullptr;
    if (effector->m_target && effector->m_target != grave) {
        reportAssertion("effector->m_target == NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__);
        return;
    }
    if (effector->m_target) effector->m_target->removeEffector(effector);
    if (manager && grave && manager->getNewParent(effector) == grave) manager->cancelEffectorAttachment(effector);
    effector->m_target = this;
    m_effectors.push_back(effector);
}

void Entity::removeEffector(Effector* effector) {
    if (!QOR_CHECK(effector != NULL)) return;
    QOR_ASSERT(effector->m_target == this);
    auto it = std::find(m_effectors.begin(), m_effectors.end(), effector);
    if (it == m_effectors.end()) {
        reportAssertion("find(m_effectors.begin(), m_effectors.end(), effector) != m_effectors.end()", __FILE__,
                        __LINE__, __PRETTY_FUNCTION__);
        return;
    }
    m_effectors.erase(it);
    effector->m_target = nullptr;
}

void Entity::notifyActivityToDescendants(bool active) {
    const std::vector<Entity*> children = m_children;
    for (Entity* c : children) {
        if (c->m_scheduledParent) continue;
        c->onChangeActivity.notify(active);
        c->notifyActivityToDescendants(active);
    }
    if (!EntityManager::exists()) return;
    for (Entity* c : INSTANCE(EntityManager)->getScheduledChildren(this)) {
        c->onChangeActivity.notify(active);
        c->notifyActivityToDescendants(active);
    }
}

void Entity::notifyVisibilityToDescendants(bool visible) {
    const std::vector<Entity*> children = m_children;
    for (Entity* c : children) {
        if (c->isOfKind(QORKindRenderedObject)) c->onChangeVisibility.notify(visible);
        c->notifyVisibilityToDescendants(visible);
    }
}

void Entity::addChild(Entity* parent, Entity* child) {
    if (!child->m_inParentChildren || child->m_parent != parent) {
        child->m_parent = parent;
        child->m_inParentChildren = true;
        enterParentCount(parent, child);
        // Appending behind children of lower or equal order keeps the sequence sorted: the
        // sorting step has nothing to do for it.
        const bool staysSorted = !parent->m_childrenOrderDirty &&
                                 (parent->m_children.empty() || parent->m_children.back()->m_order <= child->m_order);
        parent->m_children.push_back(child);
        child->m_inputParent = parent;
        if (!staysSorted) parent->setChildrenOrderDirty();
    }
    if (!child->m_orderParent) addRenderingChild(parent, child);
}

void Entity::removeChild(Entity* parent, Entity* child) {
    auto& children = parent->m_children;
    // Recently added children sit at the end: search from there.
    auto it = std::find(children.rbegin(), children.rend(), child);
    if (it != children.rend()) children.erase(std::next(it).base());
    if (child->m_inParentChildren) leaveParentCount(parent, child);
    // (A child whose parent deletes its children may have left that rendering list already.)
    if (!child->m_orderParent && child->m_renderingOwner == parent) removeRenderingChild(parent, child);
}

namespace {
// The rendering list's owner is the child's order parent, or its parent when it has none.
void assertOrderParentIs(const Entity* owner, const Entity* child, const char* function) {
    if (child->m_orderParent != NULL && child->m_orderParent != owner)
        reportAssertion("child->m_orderParent == NULL || child->m_orderParent == this", __FILE__, __LINE__, function);
}

}  // namespace

void Entity::addExternalCount(Entity* from, int amount, const char* function) {
    if (amount == 0) return;
    // Up the parent links while each entity stands among its parent's children: past one that
    // does not, its count is not part of its parent's (see m_externalChildrenCount).
    for (Entity* e = from; e; e = e->m_inParentChildren ? e->m_parent : nullptr) {
        e->m_externalChildrenCount += amount;
        if (e->m_externalChildrenCount < 0)
            reportAssertion("entity->m_externalChildrenCount >= 0", __FILE__, __LINE__, function);
    }
}

void Entity::enterParentCount(Entity* parent, Entity* child) {
    addExternalCount(parent, child->m_externalChildrenCount, "QOREngine::Entity::addChild");
}

void Entity::leaveParentCount(Entity* parent, Entity* child) {
    child->m_inParentChildren = false;
    addExternalCount(parent, -child->m_externalChildrenCount, "QOREngine::Entity::removeChild");
}

void Entity::addRenderingChild(Entity* owner, Entity* child) {
    owner->assertValidity();
    if (!QOR_CHECK(child->m_renderingOwner != owner)) return;
    auto& list = owner->m_renderingOrderChildren;
    const bool staysSorted = !owner->m_renderingOrderDirty && (list.empty() || list.back()->m_order <= child->m_order);
    list.push_back(child);
    child->m_renderingOwner = owner;
    if (!staysSorted) INSTANCE(EntityManager)->scheduleRenderingOrderSort(owner);
    assertOrderParentIs(owner, child, __PRETTY_FUNCTION__);
    // An entity drawn here through its order parent counts here; what is drawn through its own
    // subtree counts along its parent's chain.
    if (child->m_orderParent == owner) addExternalCount(owner, 1, "QOREngine::Entity::addRenderingChild");
}

void Entity::removeRenderingChild(Entity* owner, Entity* child) {
    if (!QOR_CHECK(child->m_renderingOwner == owner)) return;
    auto& list = owner->m_renderingOrderChildren;
    auto it = std::find(list.rbegin(), list.rend(), child);
    if (it != list.rend()) list.erase(std::next(it).base());
    child->m_renderingOwner = nullptr;
    assertOrderParentIs(owner, child, __PRETTY_FUNCTION__);
    if (child->m_orderParent == owner) addExternalCount(owner, -1, "QOREngine::Entity::removeRenderingChild");
}

namespace {
bool orderLess(const Entity* a, const Entity* b) { return a->m_order < b->m_order; }
}  // namespace

void Entity::sortChildren(Entity* entity) {
    if (!entity->m_childrenOrderDirty) return;
    entity->m_childrenOrderDirty = false;
    if (!std::is_sorted(entity->m_children.begin(), entity->m_children.end(), orderLess))
        std::stable_sort(entity->m_children.begin(), entity->m_children.end(), orderLess);
}

void Entity::sortRenderingOrderChildren(Entity* entity) {
    if (!entity->m_renderingOrderDirty) return;
    entity->m_renderingOrderDirty = false;
    auto& list = entity->m_renderingOrderChildren;
    if (!std::is_sorted(list.begin(), list.end(), orderLess)) std::stable_sort(list.begin(), list.end(), orderLess);
}

}  // namespace QOREngine
