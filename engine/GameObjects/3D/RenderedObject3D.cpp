/*
 * Draws, skins and picks an object made of surfaces. In the update a playing skeleton moves first,
 * then skin writes the posed vertices into the first surface; the pre-render pass sets world
 * matrix and opacity, and render draws the object, then its children. Skinning starts from bind
 * data copied by setSkeleton, not from the last pose, so rounding errors do not build up. Picking
 * reads the same first surface and so meets the posed shape.
 */
#include "GameObjects/3D/RenderedObject3D.h"

#include <cmath>

#include "Core/Log/Log.h"
#include "GameObjects/3D/Camera.h"
#include "GameObjects/3D/Skeleton.h"
#include "Render/RenderSystem.h"
#include "ResourceManager/Texture.h"

namespace QOREngine {

RenderedObject3D::RenderedObject3D() {
    setName("RenderedObject3D");
    m_worldMatrix.setIdentity();
    setRespondable(true);
}

RenderedObject3D::~RenderedObject3D() = default;

void RenderedObject3D::updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) {
    // Unlike the other 3D classes, a drawn 3D object composes with a 2D parent's matrix.
    updateVisibleState(parentWorld, parentOpacity, parentChanged);
}

void RenderedObject3D::render() {
    const float alpha = m_color.a;
    // The world opacity goes into the colour just for the drawing: 0.5 x 0.5 gives 0.25. The old
    // alpha is put back at the end, or the object would fade further with each frame.
    m_color.a = m_worldOpacity * alpha;
    if (m_visible3D && m_color.a > 0.01f) {
        renderMeshes();
        // A colour alpha near 0 hides the children too, although it does not enter their own
        // opacity.
        Entity::renderChildren();
        afterRender();
    }
    m_color.a = alpha;
}

void RenderedObject3D::renderMeshes() {
    if (RenderSystem* renderSystem = GetRenderSystem()) renderSystem->render3D(this);
}

RenderedObject3D* RenderedObject3D::findParentObject3D() const {
    for (Entity* parent = getParent(); parent; parent = parent->getParent())
        if (auto* object = dynamic_cast<RenderedObject3D*>(parent)) return object;
    return nullptr;
}

void RenderedObject3D::updateSelf(float dt) {
    if (m_skeleton && (m_skeleton->isPlaying() || m_forceSkin)) {
        // When update answers false the whole step ends: the base class does not advance an
        // animation track either, and m_forceSkin stays set for the next call.
        if (!m_skeleton->update(dt, m_forceSkin)) return;
        m_forceSkin = false;
        skin();
    }
    Entity3D::updateSelf(dt);
}

void RenderedObject3D::skin() {
    if (!m_skeleton || m_surfaces.empty()) return;
    Surface3D& surface = *m_surfaces[0];
    const size_t count = std::min(m_bindVertices.size(), surface.vertices.size());
    // The offsets hold one entry more than the vertices: 0, 2, 3 means that vertex 0 has
    // influences 0 and 1, and vertex 1 has influence 2.
    const bool weighted = m_bindInfluenceOffsets.size() == m_bindVertices.size() + 1;
    const Skeleton& skeleton = *m_skeleton;
    const Vertex3D* bindVertices = m_bindVertices.data();
    Vertex3D* vertices = surface.vertices.data();
    if (!weighted) {
        // No weights: every vertex goes to the origin.
        for (size_t v = 0; v < count; ++v) vertices[v].setPosition(Vector3());
        return;
    }
    const uint32_t* offsets = m_bindInfluenceOffsets.data();
    const BoneInfluence* influences = m_bindInfluences.data();
    const uint32_t influenceCount = static_cast<uint32_t>(m_bindInfluences.size());
    // The sum of weight x (bind position x bone matrix), term by term in the order of the
    // influences and with the operations in the order of Matrix44::transformPoint, so that
    // every position is the same to the bit as through the vector classes.
    for (size_t v = 0; v < count; ++v) {
        const float* p = bindVertices[v].position;
        const float x = p[0], y = p[1], z = p[2];
        float sx = 0.f, sy = 0.f, sz = 0.f;
        // The clamp keeps offsets that reach past the influences from reading outside them; a
        // vertex left with no influence lands on the origin.
        const uint32_t end = std::min(offsets[v + 1], influenceCount);
        for (uint32_t k = offsets[v]; k < end; ++k) {
            const float* m = skeleton.getBoneMatrix(influences[k].boneId).m;
            const float w = influences[k].weight;
            // Weights are not normalised and the translation is weighted too, so they should sum
            // to 1: a sum of 0.5 pulls the vertex half way to the origin.
            sx = sx + (x * m[0] + y * m[4] + z * m[8] + m[12]) * w;
            sy = sy + (x * m[1] + y * m[5] + z * m[9] + m[13]) * w;
            sz = sz + (x * m[2] + y * m[6] + z * m[10] + m[14]) * w;
        }
        float* out = vertices[v].position;
        out[0] = sx;
        out[1] = sy;
        out[2] = sz;
    }
}

void RenderedObject3D::addSurface(std::shared_ptr<Surface3D> surface) {
    if (!surface) {
        QOR_LOG_ERROR("RenderedObject3D::addSurface: no surface given.");
        return;
    }
    m_surfaces.push_back(std::move(surface));
}

std::shared_ptr<Surface3D> RenderedObject3D::getSurface(int index) const {
    if (index < 0 || index >= getSurfaceCount()) {
        QOR_LOG_ERROR("RenderedObject3D::getSurface: index %d is outside the %d surfaces of '%s'.", index,
                      getSurfaceCount(), getName().c_str());
        return nullptr;
    }
    return m_surfaces[static_cast<size_t>(index)];
}

Surface3D* RenderedObject3D::createCube() {
    auto surface = std::make_shared<Surface3D>();
    m_surfaces.push_back(surface);
    surface->buildCube();
    return surface.get();
}

Surface3D* RenderedObject3D::createSphere(int bands) {
    auto surface = std::make_shared<Surface3D>();
    // Added before it is built, so the surface stays in the list even when buildSphere fails and
    // null is returned.
    m_surfaces.push_back(surface);
    return surface->buildSphere(bands) ? surface.get() : nullptr;
}

void RenderedObject3D::setColor(const Colorf& color) {
    setChanged(true);
    m_color = color;
}

void RenderedObject3D::setTexture(Texture* texture) {
    if (m_surfaces.empty()) {
        QOR_LOG_ERROR("RenderedObject3D::setTexture: '%s' has no surface.", getName().c_str());
        return;
    }
    m_surfaces[0]->texture = Ptr<Texture>(texture);
}

void RenderedObject3D::setSkeleton(std::shared_ptr<Skeleton> skeleton) {
    if (!skeleton) {
        m_skeleton.reset();
        return;
    }
    if (m_surfaces.empty()) {
        QOR_LOG_ERROR("RenderedObject3D::setSkeleton: '%s' has no surface to skin.", getName().c_str());
        return;
    }
    m_skeleton = std::move(skeleton);
    updateTransform(nullptr);
    const Surface3D& surface = *m_surfaces[0];
    // The bind pose for skin is the surface as it stands, so the surface has to be complete and
    // unposed at this moment; vertices replaced later are not picked up.
    m_bindVertices = surface.vertices;
    m_bindInfluenceOffsets = surface.influenceOffsets;
    m_bindInfluences = surface.influences;
}

bool RenderedObject3D::requireSkeleton() const {
    if (m_skeleton) return true;
    QOR_LOG_ERROR("Sceleton don't set!");
    return false;
}

void RenderedObject3D::play() {
    if (requireSkeleton()) m_skeleton->play();
}

void RenderedObject3D::stop() {
    if (requireSkeleton()) m_skeleton->stop();
}

void RenderedObject3D::setMode(int mode) {
    if (requireSkeleton()) m_skeleton->setMode(mode);
}

void RenderedObject3D::setFPS(float fps) {
    if (requireSkeleton()) m_skeleton->setFPS(fps);
}

float RenderedObject3D::getFPS() const { return m_skeleton ? m_skeleton->getFPS() : 0.f; }

void RenderedObject3D::setFrame(int frame) {
    if (!requireSkeleton()) return;
    m_skeleton->setFrame(frame);
    // Lets updateSelf skin even when the skeleton is not playing, so that the chosen frame shows.
    m_forceSkin = true;
}

InputResponder* RenderedObject3D::findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) {
    RenderSystem* renderSystem = RenderSystem::getInstance();
    // localPoint is not used: picking takes the screen position, measured from the origin of the
    // 3D world.
    const Vector2<float> origin = renderSystem ? renderSystem->getWorldOrigin3D() : Vector2<float>(0.f, 0.f);
    Vector3 hit;
    if (!pick(query.screenPosition - origin, &hit)) return nullptr;
    m_pickPosition = hit;
    return this;
}

bool RenderedObject3D::pick(const Vector2<float>& point, Vector3* position) {
    if (position) *position = Vector3();
    RenderSystem* renderSystem = RenderSystem::getInstance();
    Camera* camera = renderSystem ? renderSystem->getCurrentCamera() : nullptr;
    if (!camera || m_surfaces.empty()) return false;
    const Matrix44& p = camera->getProjMatrix();
    const Vector2<float> size = renderSystem->getExtendedWorldSize3D();
    if (size.x <= 0.f || size.y <= 0.f || p.m[0] == 0.f || p.m[5] == 0.f) return false;
    // Undoes the projection for a view-space point at z = -1. The middle of the window gives 0;
    // three quarters of the width gives 2 x 0.75 - 1 = 0.5, divided by m[0]. The minus in vy turns
    // the downward window y upwards.
    const float vx = (2.f * point.x / size.x - 1.f) / p.m[0];
    const float vy = -(2.f * point.y / size.y - 1.f) / p.m[5];
    const Matrix44 modelView = m_worldMatrix * camera->getViewMatrix();
    const float determinant = modelView.determinant();
    // An object scaled to nothing has no inverse, so it cannot be hit.
    if (determinant == 0.f || !std::isfinite(determinant)) return false;
    // The inverse brings the ray into object space, where the vertices can be used as stored. Its
    // last row is the eye, and the direction is (vx, vy, -1) taken through the upper three rows.
    const Matrix44 n = modelView.inversed();
    const Vector3 origin(n.m[12], n.m[13], n.m[14]);
    Vector3 direction(vx * n.m[0] + vy * n.m[4] - n.m[8], vx * n.m[1] + vy * n.m[5] - n.m[9],
                      vx * n.m[2] + vy * n.m[6] - n.m[10]);
    const float length = direction.length();
    if (!(length > 0.f) || !std::isfinite(length)) return false;
    direction /= length;

    const Surface3D& surface = *m_surfaces[0];
    const size_t count = surface.vertices.size();
    float best = 0.f;
    bool first = true;
    bool written = false;
    for (size_t t = 0; t + 2 < surface.indices.size(); t += 3) {
        const uint16_t i0 = surface.indices[t], i1 = surface.indices[t + 1], i2 = surface.indices[t + 2];
        // An index outside the vertex list drops its triangle, as the loop bound drops an
        // incomplete last one.
        if (i0 >= count || i1 >= count || i2 >= count) continue;
        const Vector3 v0 = surface.vertices[i0].getPosition();
        const Vector3 e1 = surface.vertices[i1].getPosition() - v0;
        const Vector3 e2 = surface.vertices[i2].getPosition() - v0;
        const Vector3 pv = direction.cross(e2);
        const float det = e1.dot(pv);
        // A det near 0 means the ray runs almost parallel to the triangle. The sign is not tested,
        // so both faces can be hit.
        if (det > -0.0001f && det < 0.0001f) continue;
        const float inverse = 1.f / det;
        const Vector3 tv = origin - v0;
        // u and v are the weights of the second and third corner; both must be at least 0 and
        // their sum at most 1. The pair 0.25 and 0.5 passes, 0.7 and 0.6 does not.
        const float u = tv.dot(pv) * inverse;
        if (u < 0.f || u > 1.f) continue;
        const Vector3 qv = tv.cross(e1);
        const float v = direction.dot(qv) * inverse;
        if (v < 0.f || u + v > 1.f) continue;
        const float distance = e2.dot(qv) * inverse;
        if (!(std::fabs(distance) < std::fabs(best)) && !first) continue;
        best = distance;
        first = false;
        if (distance > 0.f) {
            // Ray and distance are in object space, while the caller gets a world position.
            if (position) *position = m_worldMatrix.transformPoint(origin + direction * distance);
            written = true;
        } else {
            best = 0.f;
            first = true;
        }
    }
    return written;
}

}  // namespace QOREngine
