#pragma once
// The node of the scene graph. Structural changes (re-parenting, destruction, effector
// attachment, activity) are requests that the entity manager carries out at fixed points of
// the frame; the walks over the tree (update, drawing, hit testing, search, dump) live in
// EntityTraversals.cpp.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Input/InputResponder.h"
#include "Core/Math/Matrix44.h"
#include "Core/Notification/LazyNotification.h"

namespace QOREngine {

class Effector;

// Kind codes answered by isOfKind: a class answers true for its own code and its bases'.
enum QORKind {
    QORKindEntity = 0,
    QORKindRenderedObject = 1,
    QORKindSprite = 2,
    QORKindText = 3,
    QORKindRTTObject = 4,
    QORKindCompositionElement = 5,
    QORKindCompositionContainer = 6,
    QORKindVideo = 7,
    QORKindAudioTrack = 8,
    QORKindEntity3D = 9,
    QORKindRenderedObject3D = 10,
    QORKindLight = 11,
    QORKindCamera = 12,
};

// A script value held by the engine (the entity's "properties"). The script host supplies the
// implementation; deleting the holder releases the script reference.
class ScriptValueHolder {
public:
    virtual ~ScriptValueHolder() = default;
};

class Entity : public InputResponder {
public:
    // The deepest level an entity may stand at below its root (a root stands at 0). Every walk over
    // the tree (update, drawing, hit testing, search, dump, destruction) descends one call level per
    // tree level: attachments and order parents that would go deeper are refused with a log row.
    static constexpr int kMaxTreeDepth = 1000;

    Entity();
    ~Entity() override;

    Entity* asEntity() override { return this; }
    InputResponder* findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) override;
    virtual void logContent(int depth);
    virtual void onParentChanged() {}
    virtual void render();
    virtual void renderChildren();
    virtual void renderExternalChildren();
    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return m_isVisible; }
    virtual void show();
    virtual void hide();
    virtual void updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged);
    virtual void setActive(bool active);
    virtual bool isOfKind(int kind) const { return kind == QORKindEntity; }
    virtual void updateSelf(float dt) {}
    virtual void setChanged(bool changed) {}
    virtual bool isChanged() const { return false; }
    virtual Vector2<float> parentToLocal(const Vector2<float>& point) const { return point; }

    // Tree requests, carried out by the entity manager.
    void attachTo(Entity* newParent);
    // Requests the destruction; false when the manager refused it (a locked entity).
    bool destroy();
    void destroyChilds();
    void destroyEffectors();
    void setLocked(bool locked) { m_isLocked = locked; }
    bool isLocked() const { return m_isLocked; }
    // Parts: the entities a control (or another engine object) is built from and keeps a pointer
    // to. A part is locked, so destruction and re-attachment requests are refused with a warning,
    // and scripts cannot unlock it; it dies with its owner. attachAsPart clears a lock that a
    // script set, attaches the entity and locks it as a part; releasePart makes it an ordinary,
    // unlocked entity again (before the owner drops or destroys it).
    void attachAsPart(Entity* parent);
    void setPart(bool part) { m_isPart = m_isLocked = part; }
    void releasePart() { setPart(false); }
    bool isPart() const { return m_isPart; }
    // Whether the entity may become a part of owner (null: of an object still being made): it is
    // neither the owner nor one of its ancestors, not on its way to destruction (isGoing), and no
    // part of another object (a part of owner itself may move to another of owner's places).
    bool canBecomePartOf(const Entity* owner) const;
    bool willBeDestroyed() const { return m_willBeDestroyed; }
    // Whether the entity goes before anything asked of it from now on could take it elsewhere:
    // its deletion (or an ancestor's, which takes it along) has begun, so its onDestroy runs or
    // ran and nothing is told of its end any more; or the manager is carrying out its requests
    // and it, or an ancestor, is to be destroyed in that pass.
    bool isGoingNow() const;
    // Whether the entity is on its way to destruction: its destroy was requested, or it goes now.
    // Nothing may be handed such an entity to keep (a holder would be left with a freed one).
    bool isGoing() const { return m_willBeDestroyed || m_queuedForDestruction || isGoingNow(); }
    // Whether the deletion of the entity, or of an ancestor (which takes it along), has begun.
    bool isBeingDeleted() const;
    // Whether a child given to the entity now still goes with it: false once its deletion has
    // taken the children it had (a later one would be left with a deleted parent).
    bool keepsNewChildren() const { return !m_childrenTaken; }

    // Queries that see pending requests.
    Entity* getParent() const { return m_scheduledParent ? m_scheduledParent : m_parent; }
    Entity* getCurrentParent() const { return m_parent; }
    Entity* getScheduledParent() const { return m_scheduledParent; }
    bool isActive() const;
    bool isGlobalActive() const;
    bool isGlobalVisible() const;
    bool hasParent(const Entity* entity) const;
    bool hasDescendant(const Entity* entity) const;
    // Whether entity is on the chain this one is drawn through (its order parent, else its
    // parent, and so on up, pending moves counted), this one included.
    bool isDrawnThrough(const Entity* entity) const;
    const std::vector<Entity*>& getChilds() const { return m_children; }
    const std::vector<Entity*>& getRenderingOrderChildren() const { return m_renderingOrderChildren; }
    const std::vector<Effector*>& getEffectors() const { return m_effectors; }
    float getOrder() const { return m_order; }
    Entity* getOrderParent() const { return m_orderParent; }
    bool hasEffectors() const { return !m_effectors.empty(); }
    int getExternalChildrenCount() const { return m_externalChildrenCount; }

    // Ordering.
    void setOrder(float order);
    void setMaxOrder();
    void setMinOrder();
    void setOrderParent(Entity* orderParent);

    // Effectors (immediate; scripts normally use Effector::attachTo).
    void addEffector(Effector* effector);
    void removeEffector(Effector* effector);

    void notifyActivityToDescendants(bool active);
    void notifyVisibilityToDescendants(bool visible);

    // Tree walks.
    void update(float dt);
    InputResponder* findExternalResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query);
    Vector2<float> screenToLocal(const Vector2<float>& screenPoint) const;
    Entity* getEntityNamed(const std::string& name);
    // The dump row of this entity alone (without its subtree).
    std::string getContentRow(int depth) const;
    // The class name shown in the dump ("SpriteEntity").
    std::string getClassName() const;

    // The script value "properties" (null: nil).
    ScriptValueHolder* getProperties() const { return m_properties.get(); }
    void setProperties(std::unique_ptr<ScriptValueHolder> properties) { m_properties = std::move(properties); }

    // Bookkeeping used by the entity manager and subclasses.
    static void addChild(Entity* parent, Entity* child);
    static void removeChild(Entity* parent, Entity* child);
    static void addRenderingChild(Entity* owner, Entity* child);
    static void removeRenderingChild(Entity* owner, Entity* child);
    static void sortChildren(Entity* entity);
    static void sortRenderingOrderChildren(Entity* entity);
    // Deletes the entity after its last onDestroy (reading as being deleted from then on).
    static void deleteAfterOnDestroy(Entity* entity);
    void setChildrenOrderDirty();

    // Connects a slot of the entity's own class (a handler that calls into the class) to a
    // notification that outlives the class: one of the entity's own (onClickBegin, onUpdate...) or
    // one of its parts'. The entity keeps the connection and cuts it when its destruction comes
    // down to this base, before its children and effectors go: their onDestroy handlers may fire
    // the notification (a part asked to act, a notification a script kept), and by then the class
    // the slot calls into is gone. For slots connected once (as the class is built): a cut slot
    // stays listed until the entity goes.
    template <class Target, class Slot>
    Connection connectOwnSlot(Target& notification, Slot&& slot) {
        Connection connection = notification.add(std::forward<Slot>(slot));
        m_ownSlots.push_back(connection);
        return connection;
    }

    LazyNotification<void(Entity*, float)> onUpdate;
    LazyNotification<void(Entity*)> onDestroy;
    LazyNotification<void(Entity*)> onDrop;
    LazyNotification<void(bool)> onChangeActivity;
    LazyNotification<void(bool)> onChangeVisibility;

    bool m_isActive = true;
    Entity* m_parent = nullptr;
    Entity* m_scheduledParent = nullptr;
    Entity* m_orderParent = nullptr;
    float m_order = 0.0f;
    bool m_isVisible = true;
    std::vector<Entity*> m_children;
    std::vector<Entity*> m_renderingOrderChildren;
    // The entities drawn through an order parent (external children) whose order parent is this
    // entity or stands below it. The count goes up the parent links only: an entity's count is
    // part of its parent's while it stands among the parent's children (m_inParentChildren), so a
    // moved subtree takes its count along wherever its entities are drawn, and no chain of order
    // parents is ever followed. The drawing and the hit test skip what has none.
    int32_t m_externalChildrenCount = 0;
    bool m_childrenOrderDirty = false;
    bool m_renderingOrderDirty = false;
    bool m_willBeDestroyed = false;
    bool m_isLocked = false;
    bool m_isPart = false;
    // The entity stands in the manager's destruction list (so it is queued once only).
    bool m_queuedForDestruction = false;
    // Its deletion has begun: its onDestroy is being announced, or its destructor runs.
    bool m_isBeingDeleted = false;
    // Its destructor has taken its children to delete them (see keepsNewChildren).
    bool m_childrenTaken = false;
    // Membership records that keep the bookkeeping checks constant-time: whether the entity
    // stands in its parent's children, and whose rendering list holds it.
    bool m_inParentChildren = false;
    Entity* m_renderingOwner = nullptr;
    std::vector<Effector*> m_effectors;
    // The entity manager's remembered answers for this entity: its level below its root (pending
    // moves counted) and whether it stands in the live tree. Each holds while its stamp equals the
    // manager's tree generation, so a request under a deep parent need not walk to the root.
    mutable uint64_t m_depthStamp = 0;
    mutable uint64_t m_liveStamp = 0;
    mutable int32_t m_knownDepth = 0;
    mutable bool m_knownLive = false;

    // Whether some entity is deleting its children right now: they still name it as their parent
    // while its own list is already empty.
    static bool isDeletingChildren() { return s_deletingChildren != 0; }

protected:
    // Adds the class's own pieces to its dump row (drawn objects: visibility, opacity, position).
    virtual void appendDumpDetails(std::string& row) const {}

private:
    // Whether the deletion of the entity or of an ancestor has begun; with destroyedInPass, also
    // whether the manager's pass under way destroys it or an ancestor (isGoingNow).
    bool isGoingWithAncestors(bool destroyedInPass) const;
    // Leaves its parent's children (while it stands among them) and its order parent's rendering
    // list.
    void leaveParentLists();
    // The hit test over the children in drawing order; externalOnly enters only what is drawn
    // here from elsewhere.
    InputResponder* findChildResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query,
                                         bool externalOnly);

    // Adds amount to the external-children count of from and of each ancestor that counts it.
    static void addExternalCount(Entity* from, int amount, const char* function);
    // The child joins or leaves parent's children: its count joins or leaves the parent's chain.
    static void enterParentCount(Entity* parent, Entity* child);
    static void leaveParentCount(Entity* parent, Entity* child);

    std::unique_ptr<ScriptValueHolder> m_properties;
    std::vector<Connection> m_ownSlots;  // connectOwnSlot
    static int s_deletingChildren;
};

}  // namespace QOREngine
