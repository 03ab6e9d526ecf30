#pragma once
// Owner of the scene graph: the named roots, the deferred-operation points of the frame, the
// tree update, hit tests from the root and the tree dump.
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Entity/Entity.h"
#include "Core/Singleton.h"

namespace QOREngine {

class Effector;
class RenderedObject;
class GraveEntity;

class EntityManager : public Singleton<EntityManager> {
public:
    void initSingleton() override;

    // The root for what reads the tree (hit tests, drawing, the dump, placing it): none while the
    // manager takes the tree down, as the roots are half gone then (like "game", "gui" and "top").
    RenderedObject* getRoot() const { return s_isDestroyingTree ? nullptr : m_root; }
    Entity* getGameRoot() const { return m_game; }
    Entity* getGuiRoot() const { return m_gui; }
    Entity* getTopRoot() const { return m_top; }
    Entity* getGrave() const;

    // Requests.
    void scheduleEntityAttach(Entity* child, Entity* newParent);
    // Queues the destruction; false when refused (a locked entity or an invalid request).
    bool destroyEntity(Entity* entity);
    // An effector goes from nowhere or from the grave to an entity; with `move` it may also leave
    // the entity it belongs to (the animation effectors' re-attachment), else that is refused.
    void attachEffectorTo(Effector* effector, Entity* parent, bool move = false);
    void destroyEffector(Effector* effector);
    // Drops the effector's pending attachment, if any.
    void cancelEffectorAttachment(Effector* effector);
    void destroyEffectorsReattachedToEntity(Entity* entity);
    void changeEntityActivity(Entity* entity, bool active);
    void scheduleRenderingOrderSort(Entity* entity);
    // Queues an entity whose children order became dirty (see Entity::setChildrenOrderDirty).
    void scheduleSort(Entity* entity);

    // Queries.
    Entity* findAttachmentDestination(const Entity* entity) const;
    Entity* getNewParent(Effector* effector) const;
    // The pending activity value: true and *active set when there is one.
    bool getPendingActivity(const Entity* entity, bool* active) const;
    // The entities waiting to be attached to the parent, in request order.
    std::vector<Entity*> getScheduledChildren(const Entity* parent) const;
    bool hasScheduledChildren(const Entity* parent) const;
    // The children the parent will have after the next deferred operations: its own that stay
    // (those on their way to another parent left out), then those waiting to join it, each once.
    // A copy, so a walk over it may change the tree.
    std::vector<Entity*> getNextFrameChildren(const Entity* parent) const;
    // Whether child's subtree (pending moves counted) stays within Entity::kMaxTreeDepth when child
    // goes under a parent that stands parentDepth levels below its root.
    bool fitsTreeDepth(const Entity* child, int parentDepth) const;
    // The levels the entity stands below its root (a root stands at 0), pending moves counted.
    int getDepthBelowRoot(const Entity* entity) const;
    // Forgets every remembered depth and live-tree answer (the tree changed above some entity).
    void forgetTreeAnswers() { ++m_treeGeneration; }

    // The entity goes: every request that names it is dropped. The tree answers are left to the
    // caller to forget (the entity's destructor does, once its requests are gone).
    void cancelAllRequestsForEntity(Entity* entity);
    void cancelAllRequestsForEffector(Effector* effector);

    // Frame operations.
    void reattach();
    void update(float dt);
    InputResponder* findResponderAt(const Vector2<float>& screenPoint, InputResponder* excluded);
    void updateRootPosition();
    void logContent();

    static bool isUpdatingNow() { return s_isUpdatingNow; }
    static bool isReattachingNow() { return s_isReattachingNow; }
    // True while the manager's destructor takes the tree down (the entities' onDestroy handlers
    // run then): what is made from now on never joins the tree.
    static bool isDestroyingTree() { return s_isDestroyingTree; }

protected:
    EntityManager() = default;
    ~EntityManager() override;

private:
    typedef std::pair<Entity*, Entity*> AttachRequest;

    void performEntityAttach(Entity* child, Entity* newParent);
    void applyActivityChanges();
    bool removeAttachRequest(Entity* child);
    bool isInLiveTree(const Entity* entity) const;
    // Whether the entity is m_root or stands under it now (pending moves not counted).
    bool isRootOrBelow(const Entity* entity) const;
    // True when nothing stands below the entity, now or after the pending moves: no child, no
    // child on its way to it, and no pass or deletion under way that could hide one.
    bool hasNothingBelow(const Entity* entity) const;
    // The entity's parent or pending parent changed: the answers remembered for it (for a leaf) or
    // for the whole tree go.
    void parentChanged(Entity* entity);

    RenderedObject* m_root = nullptr;
    Entity* m_game = nullptr;
    Entity* m_gui = nullptr;
    Entity* m_top = nullptr;
    GraveEntity* m_grave = nullptr;

    // Pending re-parenting requests in request order (null child: cancelled), with an index by
    // child and by new parent so that lookups do not scan the list.
    std::vector<AttachRequest> m_attachRequests;
    std::unordered_map<const Entity*, size_t> m_attachIndex;
    std::unordered_map<const Entity*, std::vector<Entity*>> m_attachByParent;
    // The requests being carried out by the attachment step (handlers may cancel them).
    std::vector<AttachRequest> m_attachInProgress;
    std::unordered_map<const Entity*, size_t> m_attachInProgressIndex;

    std::deque<Entity*> m_entitiesToSort;
    std::deque<Entity*> m_entitiesToDestroy;
    std::map<Effector*, Entity*> m_effectorAttachments;
    std::set<Effector*> m_effectorsToDestroy;
    // Pending attachments that move an effector off an entity (re-attachment).
    std::set<Effector*> m_effectorMoves;
    std::map<Entity*, bool> m_activityChanges;

    // Stamp of the remembered depth and live-tree answers (see Entity::m_depthStamp); never 0.
    uint64_t m_treeGeneration = 1;

    static bool s_isUpdatingNow;
    static bool s_isReattachingNow;
    static bool s_isDestroyingTree;
    static bool s_isWalkingTree;
};

}  // namespace QOREngine
