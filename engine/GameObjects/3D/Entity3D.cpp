/*
 * Keeps a 3D node's local transform and turns it into a world matrix when needed. Setters record
 * the value and mark the node dirty; the pre-render pass enters at updateGlobalState, rebuilds the
 * matrix if the node or its parent changed, and hands matrix, opacity and changed state to the
 * children, so parents are updated before their children. Separately, updateSelf can write
 * key-frame matrices straight over the world matrix.
 */
#include "GameObjects/3D/Entity3D.h"

#include "Core/Entity/EntityManager.h"
#include "GameObjects/3D/Animation.h"
#include "GameObjects/3D/Camera.h"
#include "Render/RenderSystem.h"

namespace QOREngine {

Entity3D::Entity3D() {
    setName("Entity3D");
    if (EntityManager::exists()) {
        if (Entity* gui = INSTANCE(EntityManager)->getGuiRoot()) attachTo(gui);
    }
}

Entity3D::~Entity3D() = default;

void Entity3D::setVisible(bool visible) {
    // Marked even when the flag stays the same: the pass over a hidden node returns before it
    // records parentChanged, so the node has to rebuild when it is shown again.
    markChanged();
    m_visible3D = visible;
}

const Matrix44* Entity3D::parentMatrixFor3D(const Matrix44* parentWorld) const {
    Entity* parent = getParent();
    if (parent && parent->isOfKind(QORKindRenderedObject)) return nullptr;
    return parentWorld;
}

void Entity3D::updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) {
    updateVisibleState(parentMatrixFor3D(parentWorld), parentOpacity, parentChanged);
}

void Entity3D::updateVisibleState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) {
    // Opacities multiply down the tree: 0.5 under 0.01 gives 0.005, and the pass then skips this
    // node's matrix and its children.
    m_worldOpacity = m_opacity * parentOpacity;
    if (!m_visible3D || m_worldOpacity <= 0.01f) return;
    m_transformDirty = m_transformDirty || parentChanged;
    // Taken before updateTransform clears the flag, or the children would keep matrices built on
    // the old parent.
    const bool childrenChanged = m_transformDirty;
    updateTransform(parentWorld);
    Entity::updateGlobalState(&m_worldMatrix, m_worldOpacity, childrenChanged);
}

void Entity3D::updateRigidState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) {
    m_transformDirty = m_transformDirty || parentChanged;
    const bool childrenChanged = m_transformDirty;
    updateTransform(parentMatrixFor3D(parentWorld));
    Entity::updateGlobalState(&m_worldMatrix, parentOpacity, childrenChanged);
}

void Entity3D::updateTransform(const Matrix44* parentWorld) {
    if (!m_transformDirty) return;
    Matrix44 world;
    if (m_scale != 1.f) world.scale3D(m_scale);
    // A copy, so that the half turn below does not reach the stored rotation.
    Vector3 rotation = m_rotation;
    // Under an orthographic camera y grows downwards as in the 2D scene: turned half round z.
    RenderSystem* renderSystem = RenderSystem::getInstance();
    Camera* camera = renderSystem ? renderSystem->getCurrentCamera() : nullptr;
    if (camera && camera->isOrtho()) rotation.z += 180.f;
    world.rotateDeg3D(rotation);
    if (m_position != 0.f) world.translate3D(m_position);
    // Points are row vectors, so the parent's matrix is multiplied on the right, after the local
    // steps.
    if (parentWorld) world *= *parentWorld;
    m_worldMatrix = world;
    m_transformDirty = false;
}

Matrix44 Entity3D::rigidTransform(const Matrix44* parentWorld) const {
    Matrix44 world;
    if (m_rotation != 0.f) world.rotateDeg3D(m_rotation);
    if (m_position != 0.f) world.translate3D(m_position);
    if (parentWorld) world *= *parentWorld;
    return world;
}

void Entity3D::updateSelf(float dt) {
    m_animationTime += dt;
    if (!m_animationTrack || m_animationTime < m_frameDuration) return;
    // The remainder is kept and one call steps one frame at most: after 0.1 s about 0.067 s is
    // left, and the next calls catch up.
    m_animationTime -= m_frameDuration;
    // A track without key frames gives nothing to copy.
    if (AnimationFrame* frame = m_animationTrack->nextFrame()) m_worldMatrix = frame->m_matrix;
}

// The elapsed time and the track's own index are not reset, so the replay goes on from where the
// track stands.
void Entity3D::setAnimationTrack(std::shared_ptr<AnimationTrack> track) { m_animationTrack = std::move(track); }

void Entity3D::setPosition(const Vector3& position) {
    if (position == m_position) return;
    markChanged();
    m_position = position;
}

// Shared body of the component setters; setting the value already held does not mark the node,
// which spares a rebuild.
#define QOR_ENTITY3D_COMPONENT_SETTER(name, field) \
    void Entity3D::name(float value) {             \
        if (value == field) return;                \
        markChanged();                             \
        field = value;                             \
    }
QOR_ENTITY3D_COMPONENT_SETTER(setX, m_position.x)
QOR_ENTITY3D_COMPONENT_SETTER(setY, m_position.y)
QOR_ENTITY3D_COMPONENT_SETTER(setZ, m_position.z)
QOR_ENTITY3D_COMPONENT_SETTER(setScaleX, m_scale.x)
QOR_ENTITY3D_COMPONENT_SETTER(setScaleY, m_scale.y)
QOR_ENTITY3D_COMPONENT_SETTER(setScaleZ, m_scale.z)
QOR_ENTITY3D_COMPONENT_SETTER(setRotationX, m_rotation.x)
QOR_ENTITY3D_COMPONENT_SETTER(setRotationY, m_rotation.y)
QOR_ENTITY3D_COMPONENT_SETTER(setRotationZ, m_rotation.z)
#undef QOR_ENTITY3D_COMPONENT_SETTER

void Entity3D::setScale(const Vector3& scale) {
    if (scale == m_scale) return;
    markChanged();
    m_scale = scale;
}

void Entity3D::setRotation(const Vector3& degrees) {
    if (degrees == m_rotation) return;
    markChanged();
    m_rotation = degrees;
}

void Entity3D::setOpacity(float opacity) {
    markChanged();
    // 1.5 becomes 1 and -0.2 becomes 0; NaN fails both comparisons and also becomes 0.
    m_opacity = opacity > 1.f ? 1.f : (opacity > 0.f ? opacity : 0.f);
}

}  // namespace QOREngine
