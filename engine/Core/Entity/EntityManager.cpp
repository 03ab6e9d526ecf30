#include "Core/Entity/EntityManager.h"

#include <algorithm>
#include <cmath>

#include "Core/Assert.h"
#include "Core/Entity/Effectors/Effector.h"
#include "Core/Entity/GraveEntity.h"
#include "Core/FlagGuard.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Input/ScreenFocus.h"
#include "Core/Log/Log.h"
#include "Core/Pointers/LuaCheckedPtr.h"
#include "GameObjects/RenderedObject.h"

namespace QOREngine {

bool EntityManager::s_isUpdatingNow = false;
bool EntityManager::s_isReattachingNow = false;
bool EntityManager::s_isDestroyingTree = false;
bool EntityManager::s_isWalkingTree = false;

namespace {
// Whether moving child under parent would put the order parent of parent, or of one of its
// ancestors, inside that entity's own subtree, or leave parent drawn through child: an entity
// would then be drawn through itself and drop out of drawing and hit testing. Pending moves
// count. Below a child with nothing below it (leaf), only what is drawn through the child itself
// could be: without any, no walk is needed.
bool drawsThroughMovedSubtree(const Entity* child, bool leaf, const Entity* parent) {
    if (leaf && child->m_renderingOrderChildren.empty()) return false;
    for (const Entity* e = parent; e; e = e->getParent()) {
        for (const Entity* p = e->getOrderParent(); p; p = p->getParent())
            if (p == child) return true;
    }
    // Drawn through its parent, the child would be drawn through itself.
    return !child->getOrderParent() && parent->isDrawnThrough(child);
}

// Whether the subtree of entity (counting pending moves) stays within the tree's depth limit when
// entity itself stands at depth entityDepth. Walked with an explicit stack; stops at the first
// entity past the limit.
bool subtreeFitsDepth(const Entity* entity, int entityDepth) {
    if (entityDepth > Entity::kMaxTreeDepth) return false;
    EntityManager* manager = INSTANCE(EntityManager);
    // A childless entity, the usual attach, needs no walk.
    if (entity->m_children.empty() && !manager->hasScheduledChildren(entity)) return true;
    std::vector<std::pair<const Entity*, int>> pending{{entity, entityDepth}};
    while (!pending.empty()) {
        const auto [e, depth] = pending.back();
        pending.pop_back();
        if (depth > Entity::kMaxTreeDepth) return false;
        for (const Entity* c : e->m_children)
            if (!c->m_scheduledParent || c->m_scheduledParent == e) pending.emplace_back(c, depth + 1);
        if (manager->hasScheduledChildren(e))
            for (const Entity* c : manager->getScheduledChildren(e))
                if (c->m_parent != e) pending.emplace_back(c, depth + 1);
    }
    return true;
}

void reportOrderParentLoop(const char* function) {
    reportAssertion("! entity->getOrderParent()->hasParent(child)", __FILE__, __LINE__, function);
}
}  // namespace

void EntityManager::initSingleton() {
    m_root = new RenderedObject();
    m_root->setName("root");
    Entity* game = new Entity();
    game->setName("game");
    game->attachTo(m_root);
    m_gui = new Entity();
    m_gui->setName("gui");
    m_gui->attachTo(m_root);
    m_top = new Entity();
    m_top->setName("top");
    m_top->attachTo(m_root);
    m_grave = new GraveEntity();
    m_grave->setName("grave");
    m_grave->m_isActive = false;
    reattach();
    m_game = game;
    // The manager keeps the roots: locked for their whole life, scripts cannot unlock them.
    m_root->setPart(true);
    m_game->setPart(true);
    m_gui->setPart(true);
    m_top->setPart(true);
    m_grave->setPart(true);
}

EntityManager::~EntityManager() {
    FlagGuard destroying(s_isDestroyingTree);
    reattach();
    m_root->releasePart();
    m_game->releasePart();
    m_gui->releasePart();
    m_top->releasePart();
    m_grave->releasePart();
    m_game = m_gui = m_top = nullptr;
    if (InputDispatcher::exists()) INSTANCE(InputDispatcher)->cancelRespondingTreeFocuses(m_root);
    delete m_root;
    m_root = nullptr;
    if (m_grave->getParent() != NULL)
        reportAssertion("m_grave->getParent() == NULL", __FILE__, __LINE__, "QOREngine::EntityManager::~EntityManager");
    delete m_grave;
    m_grave = nullptr;
    INSTANCE(Log)->info("EntityManager destroyed.");
}

Entity* EntityManager::getGrave() const { return m_grave; }

bool EntityManager::fitsTreeDepth(const Entity* child, int parentDepth) const {
    return subtreeFitsDepth(child, parentDepth + 1);
}

int EntityManager::getDepthBelowRoot(const Entity* entity) const {
    // Up to the first entity whose depth is known (or past the root), then the answer is kept
    // for every entity on the way: building a chain top down asks one level each time.
    int steps = 0;
    const Entity* known = entity;
    while (known && known->m_depthStamp != m_treeGeneration) {
        known = known->getParent();
        ++steps;
    }
    const int depth = known ? known->m_knownDepth + steps : steps - 1;
    int level = depth;
    for (const Entity* e = entity; e != known; e = e->getParent()) {
        e->m_knownDepth = level--;
        e->m_depthStamp = m_treeGeneration;
    }
    return depth;
}

bool EntityManager::isRootOrBelow(const Entity* entity) const {
    bool answer = false;
    const Entity* known = entity;
    for (; known; known = known->m_parent) {
        if (known == m_root) {
            answer = true;
            break;
        }
        if (known->m_liveStamp == m_treeGeneration) {
            answer = known->m_knownLive;
            break;
        }
    }
    for (const Entity* e = entity; e != known; e = e->m_parent) {
        e->m_knownLive = answer;
        e->m_liveStamp = m_treeGeneration;
    }
    return answer;
}

bool EntityManager::isInLiveTree(const Entity* entity) const {
    if (!entity || !m_root) return false;
    const Entity* parent = entity->m_parent;
    return parent && isRootOrBelow(parent);
}

bool EntityManager::hasNothingBelow(const Entity* entity) const {
    // While the manager carries out its requests, entities on their way still name a parent that
    // no longer lists them; while an entity deletes its children, they name it with its own list
    // already empty.
    return !s_isReattachingNow && !Entity::isDeletingChildren() && entity->m_children.empty() &&
           !hasScheduledChildren(entity);
}

void EntityManager::parentChanged(Entity* entity) {
    // Nothing below a leaf counts its levels or its liveness from it: only its own answers go.
    if (hasNothingBelow(entity)) {
        entity->m_depthStamp = 0;
        entity->m_liveStamp = 0;
    } else {
        forgetTreeAnswers();
    }
}

bool EntityManager::removeAttachRequest(Entity* child) {
    auto it = m_attachIndex.find(child);
    if (it != m_attachIndex.end()) {
        AttachRequest& request = m_attachRequests[it->second];
        auto byParent = m_attachByParent.find(request.second);
        if (byParent != m_attachByParent.end()) {
            auto& list = byParent->second;
            auto found = std::find(list.begin(), list.end(), child);
            if (found != list.end()) list.erase(found);
            if (list.empty()) m_attachByParent.erase(byParent);
        }
        request.first = nullptr;
        m_attachIndex.erase(it);
        return true;
    }
    auto progress = m_attachInProgressIndex.find(child);
    if (progress != m_attachInProgressIndex.end()) {
        m_attachInProgress[progress->second].first = nullptr;
        m_attachInProgressIndex.erase(progress);
        return true;
    }
    return false;
}

void EntityManager::scheduleEntityAttach(Entity* child, Entity* parent) {
    if (!QOR_CHECK(child != NULL && child != m_root && child != m_grave)) return;
    if (!QOR_CHECK(child != parent)) return;
    if (!QOR_CHECK(parent != NULL)) return;
    child->assertValidity();
    parent->assertValidity();
    if (child->isLocked()) {
        INSTANCE(Log)->warning("Trying to reattach locked entity %s.", child->getNamesChain(false).c_str());
        return;
    }
    // An entity with nothing below it (the usual attach: a new one) cannot close a loop, and only
    // what is drawn through it could be drawn through its subtree: its parent's remembered depth
    // is all it needs, without walking to the root.
    const bool leaf = hasNothingBelow(child);
    int parentDepth = -1;  // levels below its root
    if (leaf) {
        parentDepth = getDepthBelowRoot(parent);
    } else {
        // Under its own descendant (counting the pending moves) the entity would close a loop
        // that every tree walk follows forever: refused, and an earlier request stays.
        for (const Entity* p = parent; p; p = p->getParent(), ++parentDepth) {
            if (p == child) {
                reportAssertion("! newParent->hasParent(child)", __FILE__, __LINE__,
                                "QOREngine::EntityManager::scheduleEntityAttach");
                return;
            }
        }
    }
    // Every walk over the tree descends level by level: past the stated depth it is refused.
    if (!fitsTreeDepth(child, parentDepth)) {
        INSTANCE(Log)->error("Entity '%s' (%d) not attached to '%s' (%d): the tree would be deeper than %d levels.",
                             child->getName().c_str(), static_cast<int>(child->getValId()),
                             parent->getName().c_str(), static_cast<int>(parent->getValId()), Entity::kMaxTreeDepth);
        return;
    }
    if (drawsThroughMovedSubtree(child, leaf, parent)) {
        reportOrderParentLoop("QOREngine::EntityManager::scheduleEntityAttach");
        return;
    }
    if (child->m_scheduledParent) {
        removeAttachRequest(child);
        child->m_scheduledParent = nullptr;
        parentChanged(child);
    }
    // Changes that touch the live tree wait for the next deferred-operation point. While the
    // tree update runs, an attachment straight to the root waits as well: it would append to
    // the children the walk is going through. A parent that goes before that point (the tree is
    // being destroyed, or the pass under way deletes it or an ancestor) would drop the request
    // as it goes: a part it made for itself meanwhile (from its own onDestroy, say) would stand
    // nowhere and never be freed. Such a child joins it at once and goes with it, unless the
    // child is on its way out already with another entity.
    const bool parentGoesFirst = (s_isDestroyingTree || parent->isGoingNow()) && !child->isBeingDeleted();
    const bool deferred = !parentGoesFirst && (isInLiveTree(child) || isInLiveTree(parent) ||
                                               (s_isWalkingTree && parent == m_root));
    if (!deferred) {
        // An entity deleting its children deletes only those it had when it began: one taken now
        // would be left with a deleted parent. Until then one taken goes with them, unless it
        // goes with another entity whose deletion has begun (it would be deleted twice).
        if (parent->isBeingDeleted() && (!parent->keepsNewChildren() || child->isBeingDeleted())) {
            INSTANCE(Log)->warning("Trying to attach %s to %s, which is being deleted.",
                                   child->getNamesChain(false).c_str(), parent->getNamesChain(false).c_str());
            return;
        }
        performEntityAttach(child, parent);
        return;
    }
    m_attachIndex[child] = m_attachRequests.size();
    m_attachRequests.emplace_back(child, parent);
    m_attachByParent[parent].push_back(child);
    child->m_scheduledParent = parent;
    parentChanged(child);
}

void EntityManager::performEntityAttach(Entity* reattached, Entity* newParent) {
    if (!QOR_CHECK(reattached != NULL && reattached != m_root && reattached != m_grave && reattached != newParent))
        return;
    reattached->assertValidity();
    newParent->assertValidity();
    // An entity under its own descendant would close a loop that every tree walk follows
    // forever: refused. One with nothing below it (see scheduleEntityAttach) needs neither walk.
    const bool leaf = hasNothingBelow(reattached);
    const bool loop = !leaf && newParent->hasParent(reattached);
    if (loop || drawsThroughMovedSubtree(reattached, leaf, newParent)) {
        if (loop)
            reportAssertion("! newParent->hasParent(child)", __FILE__, __LINE__,
                            "QOREngine::EntityManager::performEntityAttach");
        else
            reportOrderParentLoop("QOREngine::EntityManager::performEntityAttach");
        reattached->m_scheduledParent = nullptr;
        parentChanged(reattached);
        return;
    }
    Entity* oldParent = reattached->m_parent;
    if (oldParent) Entity::removeChild(oldParent, reattached);
    Entity::addChild(newParent, reattached);
    parentChanged(reattached);
    if (oldParent != newParent && InputDispatcher::exists()) {
        // Copy: a focus handler may end a touch meanwhile.
        const std::vector<ScreenFocusInfo*> focuses = INSTANCE(InputDispatcher)->getScreenFocuses();
        for (ScreenFocusInfo* screenFocus : focuses) {
            if (!QOR_CHECK(screenFocus != NULL)) continue;
            if (!screenFocus->isValid()) continue;
            QOR_ASSERT(screenFocus->getPointedResponder() != NULL || screenFocus->m_dragResponder != NULL);
            screenFocus->onResponderReattached(reattached, oldParent, newParent);
        }
    }
    if (reattached->m_scheduledParent) {
        reattached->m_scheduledParent = nullptr;
        parentChanged(reattached);
    }
    reattached->onParentChanged();
}

bool EntityManager::destroyEntity(Entity* entity) {
    if (!QOR_CHECK(entity != NULL && entity != m_root && entity != m_grave)) return false;
    entity->assertValidity();
    if (entity->isLocked()) {
        INSTANCE(Log)->warning("Trying to destroy locked entity %s.", entity->getNamesChain(false).c_str());
        return false;
    }
    // Already requested (by destroy() or directly): one entry per entity, one delete.
    if (entity->m_willBeDestroyed || entity->m_queuedForDestruction) return true;
    entity->m_isActive = false;
    if (entity->m_checkData) {
        LogBuffer buffer;
        const bool printed = InputDispatcher::getHost()->printScriptCallStack();
        if (!printed)
            INSTANCE(Log)->info("Entity %s [%d] destroy automatically requested.",
                                entity->getNamesChain(false).c_str(), static_cast<int>(entity->m_valId));
        entity->m_checkData->m_deletionCause = buffer.getContent();
    }
    // Whoever asked (a script through Entity::destroy or the engine directly), the entity reads
    // as going from now on, also to its own onDestroy handlers: nothing may take it as a part.
    entity->m_willBeDestroyed = true;
    entity->m_queuedForDestruction = true;
    m_entitiesToDestroy.push_back(entity);
    return true;
}

void EntityManager::attachEffectorTo(Effector* effector, Entity* parent, bool move) {
    if (!QOR_CHECK(effector != NULL && parent != NULL)) return;
    effector->assertValidity();
    parent->assertValidity();
    QOR_ASSERT(! parent->willBeDestroyed());
    QOR_ASSERT(! effector->m_isDestroying);
    if (!move && effector->m_target && effector->m_target != m_grave) {
        // A plain effector moves only from nowhere or from the grave to an entity.
        reportAssertion("success", __FILE__, __LINE__, "QOREngine::EntityManager::attachEffectorTo");
        return;
    }
    m_effectorAttachments[effector] = parent;
    if (move) m_effectorMoves.insert(effector);
    else m_effectorMoves.erase(effector);
}

void EntityManager::destroyEffector(Effector* effector) {
    if (!QOR_CHECK(effector != NULL)) return;
    effector->assertValidity();
    QOR_ASSERT(m_effectorsToDestroy.find(effector) == m_effectorsToDestroy.end());
    m_effectorsToDestroy.insert(effector);
}

void EntityManager::cancelEffectorAttachment(Effector* effector) {
    m_effectorAttachments.erase(effector);
    m_effectorMoves.erase(effector);
}

void EntityManager::destroyEffectorsReattachedToEntity(Entity* entity) {
    if (!QOR_CHECK(entity != NULL)) return;
    entity->assertValidity();
    std::vector<Effector*> pending;
    for (const auto& item : m_effectorAttachments)
        if (item.second == entity) pending.push_back(item.first);
    for (Effector* e : pending) e->destroy();
}

void EntityManager::changeEntityActivity(Entity* entity, bool active) {
    if (!QOR_CHECK(entity != NULL && entity != m_grave)) return;
    entity->assertValidity();
    m_activityChanges[entity] = active;
}

void EntityManager::scheduleRenderingOrderSort(Entity* entity) {
    if (entity->m_renderingOrderDirty) return;
    const bool queued = entity->m_childrenOrderDirty;
    entity->m_renderingOrderDirty = true;
    if (!queued) m_entitiesToSort.push_back(entity);
}

void EntityManager::scheduleSort(Entity* entity) { m_entitiesToSort.push_back(entity); }

Entity* EntityManager::findAttachmentDestination(const Entity* entity) const {
    if (!QOR_CHECK(entity != NULL)) return nullptr;
    auto it = m_attachIndex.find(entity);
    return it == m_attachIndex.end() ? nullptr : m_attachRequests[it->second].second;
}

Entity* EntityManager::getNewParent(Effector* effector) const {
    if (!QOR_CHECK(effector != NULL)) return nullptr;
    auto it = m_effectorAttachments.find(effector);
    return it == m_effectorAttachments.end() ? nullptr : it->second;
}

bool EntityManager::getPendingActivity(const Entity* entity, bool* active) const {
    if (m_activityChanges.empty()) return false;
    auto it = m_activityChanges.find(const_cast<Entity*>(entity));
    if (it == m_activityChanges.end()) return false;
    *active = it->second;
    return true;
}

std::vector<Entity*> EntityManager::getScheduledChildren(const Entity* parent) const {
    auto it = m_attachByParent.find(parent);
    return it == m_attachByParent.end() ? std::vector<Entity*>() : it->second;
}

bool EntityManager::hasScheduledChildren(const Entity* parent) const {
    return !m_attachByParent.empty() && m_attachByParent.count(parent) != 0;
}

std::vector<Entity*> EntityManager::getNextFrameChildren(const Entity* parent) const {
    std::vector<Entity*> children;
    for (Entity* child : parent->getChilds())
        if (child->getParent() == parent) children.push_back(child);
    if (hasScheduledChildren(parent))
        for (Entity* child : getScheduledChildren(parent))
            if (std::find(children.begin(), children.end(), child) == children.end()) children.push_back(child);
    return children;
}

void EntityManager::cancelAllRequestsForEntity(Entity* entity) {
    if (!QOR_CHECK(entity != NULL)) return;
    // An effector that was on its way to the entity stays where it is; one that has no place yet
    // waits in the grave, as a new effector that was never attached does (nothing would ever
    // delete it otherwise).
    for (auto it = m_effectorAttachments.begin(); it != m_effectorAttachments.end();) {
        if (it->second != entity) {
            ++it;
            continue;
        }
        m_effectorMoves.erase(it->first);
        if (!it->first->m_target && m_grave && entity != m_grave) {
            it->second = m_grave;
            ++it;
        } else {
            it = m_effectorAttachments.erase(it);
        }
    }
    for (auto it = m_effectorsToDestroy.begin(); it != m_effectorsToDestroy.end();)
        it = (*it)->m_target == entity ? m_effectorsToDestroy.erase(it) : std::next(it);
    removeAttachRequest(entity);
    auto byParent = m_attachByParent.find(entity);
    if (byParent != m_attachByParent.end()) {
        for (Entity* child : byParent->second) {
            auto index = m_attachIndex.find(child);
            if (index != m_attachIndex.end()) {
                m_attachRequests[index->second].first = nullptr;
                m_attachIndex.erase(index);
            }
            child->m_scheduledParent = nullptr;
        }
        m_attachByParent.erase(byParent);
    }
    for (AttachRequest& request : m_attachInProgress) {
        if (request.second == entity && request.first) {
            m_attachInProgressIndex.erase(request.first);
            request.first->m_scheduledParent = nullptr;
            request.first = nullptr;
        }
    }
    m_activityChanges.erase(entity);
    if (entity->m_childrenOrderDirty || entity->m_renderingOrderDirty) {
        m_entitiesToSort.erase(std::remove(m_entitiesToSort.begin(), m_entitiesToSort.end(), entity),
                               m_entitiesToSort.end());
        entity->m_childrenOrderDirty = entity->m_renderingOrderDirty = false;
    }
    if (entity->m_queuedForDestruction) {
        m_entitiesToDestroy.erase(std::remove(m_entitiesToDestroy.begin(), m_entitiesToDestroy.end(), entity),
                                  m_entitiesToDestroy.end());
        entity->m_queuedForDestruction = false;
    }
}

void EntityManager::cancelAllRequestsForEffector(Effector* effector) {
    if (!QOR_CHECK(effector != NULL)) return;
    cancelEffectorAttachment(effector);
    m_effectorsToDestroy.erase(effector);
}

void EntityManager::applyActivityChanges() {
    std::map<Entity*, bool> changes;
    changes.swap(m_activityChanges);
    for (const auto& item : changes) item.first->m_isActive = item.second;
}

void EntityManager::reattach() {
    // A pass while the tree walk runs (a handler calling it) would change the sequences the
    // walk is going through: it waits for the frame's own point after the walk.
    if (s_isWalkingTree) {
        reportAssertion("! isWalkingTree", __FILE__, __LINE__, "QOREngine::EntityManager::reattach");
        return;
    }
    if (s_isReattachingNow) {
        // A nested pass would change the containers the running one walks through.
        reportAssertion("! isReattachingNow", __FILE__, __LINE__, "QOREngine::EntityManager::reattach");
        return;
    }
    FlagGuard guard(s_isReattachingNow);

    // 1. Effector destruction; destructions requested by onDestroy handlers meanwhile are
    // carried out in the same step.
    while (!m_effectorsToDestroy.empty()) {
        std::set<Effector*> batch;
        batch.swap(m_effectorsToDestroy);
        for (Effector* e : batch) {
            e->assertValidity();
            m_effectorAttachments.erase(e);
            if (e->m_target) e->m_target->removeEffector(e);
            Effector::deleteAfterOnDestroy(e);
        }
    }

    // 2. Effector attachment.
    {
        std::map<Effector*, Entity*> attachments;
        attachments.swap(m_effectorAttachments);
        std::set<Effector*> moves;
        moves.swap(m_effectorMoves);
        for (const auto& item : attachments) {
            Effector* effector = item.first;
            if (effector->m_isDestroying) continue;
            const bool move = moves.count(effector) != 0;
            if (!move) QOR_ASSERT(effector->m_target == NULL || effector->m_target == getGrave());
            // A re-attachment to the entity it is on leaves it where it is in that entity's list.
            if (effector->m_target == item.second) continue;
            if (effector->m_target) effector->m_target->removeEffector(effector);
            item.second->addEffector(effector);
        }
    }

    // 3. Entity attachment, in request order; requests made meanwhile wait for the next pass.
    m_attachInProgress.clear();
    m_attachInProgress.swap(m_attachRequests);
    m_attachInProgressIndex.clear();
    m_attachInProgressIndex.swap(m_attachIndex);
    m_attachByParent.clear();
    for (size_t i = 0; i < m_attachInProgress.size(); ++i) {
        const AttachRequest item = m_attachInProgress[i];
        if (!item.first) continue;  // cancelled
        m_attachInProgressIndex.erase(item.first);
        if (!QOR_CHECK(item.first != NULL && item.second != NULL)) continue;
        performEntityAttach(item.first, item.second);
    }
    m_attachInProgress.clear();
    m_attachInProgressIndex.clear();

    // 4. Activity.
    applyActivityChanges();

    // 5. Sorting.
    while (!m_entitiesToSort.empty()) {
        Entity* e = m_entitiesToSort.front();
        m_entitiesToSort.pop_front();
        e->assertValidity();
        Entity::sortChildren(e);
        Entity::sortRenderingOrderChildren(e);
    }

    // 6. Entity destruction, in request order (also what onDestroy handlers request meanwhile).
    while (!m_entitiesToDestroy.empty()) {
        Entity* e = m_entitiesToDestroy.front();
        m_entitiesToDestroy.pop_front();
        e->assertValidity();
        e->m_queuedForDestruction = false;
        if (InputDispatcher::exists()) INSTANCE(InputDispatcher)->cancelRespondingTreeFocuses(e);
        if (e->m_parent) {
            Entity::removeChild(e->m_parent, e);
            e->m_parent = nullptr;
            e->m_inputParent = nullptr;
            parentChanged(e);
        }
        Entity::deleteAfterOnDestroy(e);
    }
}

void EntityManager::update(float dt) {
    if (s_isUpdatingNow) {
        reportAssertion("! isUpdatingNow", __FILE__, __LINE__, "QOREngine::EntityManager::update");
        return;
    }
    FlagGuard guard(s_isUpdatingNow);
    applyActivityChanges();
    reattach();
    {
        FlagGuard walking(s_isWalkingTree);
        m_root->update(dt);
    }
    reattach();
}

InputResponder* EntityManager::findResponderAt(const Vector2<float>& screenPoint, InputResponder* excluded) {
    RenderedObject* root = getRoot();
    if (!root) return nullptr;
    HitTestQuery query;
    query.screenPosition = screenPoint;
    query.excluded = excluded;
    InputResponder* found = root->findResponderAt(root->parentToLocal(screenPoint), query);
    return found ? found : root;
}

void EntityManager::updateRootPosition() {
    RenderedObject* root = getRoot();
    if (!root) return;
    InputHost* host = InputDispatcher::getHost();
    if (host->isBaseWorldAtOrigin()) return;
    const Vector2<float> origin = host->getBaseWorldOrigin();
    const Vector2<float> rounded(std::floor(origin.x + 0.5f), std::floor(origin.y + 0.5f));
    root->setPosition(rounded);
    m_grave->setPosition(rounded);
}

void EntityManager::logContent() {
    RenderedObject* root = getRoot();
    if (!root) return;
    LogBuffer buffer;
    root->logContent(0);
}

}  // namespace QOREngine
