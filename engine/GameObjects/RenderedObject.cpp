/*
 * Places, draws and hit-tests the visible nodes of the entity tree. Setters only store a value and
 * mark the object; updateGlobalState then walks down the tree, multiplying opacities and
 * rebuilding the marked world matrices, and render draws from those cached results. Code that
 * needs a screen value between two such passes goes through directUpdateWorldMatrix, which works
 * up the chain of rendered ancestors first. Bounding boxes are also cached and are computed from
 * the vertices of the first surface on demand. Masks and their users point at each other, and both
 * sides must be kept in step.
 */
#include "GameObjects/RenderedObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Core/Assert.h"
#include "Core/FlagGuard.h"
#include "Core/Log/Log.h"
#include "Render/RenderSystem.h"
#include "Render/Surface.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"

namespace QOREngine {

namespace {

const float kPi = 3.1415927f;

// The few matrix and rectangle operations the tree needs, in one place.
float el(const Matrix44& m, int i) { return m.m[i]; }
Vector2<float> rectMin(const Rectangle<float>& r) { return r.getLeftTop(); }
Vector2<float> rectMax(const Rectangle<float>& r) { return r.getRightBottom(); }
// The corners run left-top, left-bottom, right-bottom, right-top, the order in which insideConvex
// finds the interior on its accepted side.
Rectangle<float> makeRect(const Vector2<float>& lo, const Vector2<float>& hi) {
    return Rectangle<float>(lo, Vector2<float>(lo.x, hi.y), hi, Vector2<float>(hi.x, lo.y));
}
bool insideInclusive(const Vector2<float>& p, const Vector2<float>& lo, const Vector2<float>& hi) {
    return lo.x <= p.x && p.x <= hi.x && lo.y <= p.y && p.y <= hi.y;
}

}  // namespace

bool RenderedObject::s_cullingEnabled = false;
bool RenderedObject::s_debugBorderActive = false;
// The window that isOnScreen tests against, in world coordinates; it has no effect while culling
// is off.
Vector2<float> RenderedObject::s_worldOrigin(0.0f, 0.0f);
Vector2<float> RenderedObject::s_worldSize(1366.0f, 768.0f);

RenderedObject::RenderedObject() : m_scale(1.0f, 1.0f), m_color(1.0f, 1.0f, 1.0f, 1.0f) {
    m_name = "RenderedObject";
    setSurfacesCount(1);
}

RenderedObject::~RenderedObject() {
    // Users of this object as a mask forget it; this object leaves its own mask's user list.
    for (RenderedObject* user : m_maskUsers)
        if (user->m_maskObject == this) user->m_maskObject = nullptr;
    m_maskUsers.clear();
    if (m_maskObject) {
        auto& users = m_maskObject->m_maskUsers;
        users.erase(std::remove(users.begin(), users.end(), this), users.end());
        m_maskObject = nullptr;
    }
    // Never left among the render system's targets (a capture this object started and that
    // nothing ended, or one it is destroyed in the middle of).
    if (RenderSystem* renderSystem = RenderSystem::getInstance()) renderSystem->forgetRenderTarget(this);
    for (Surface* surface : m_surfaces) delete surface;
    m_surfaces.clear();
}

// Asking again for the present non-zero count keeps the Surface objects and only clears them, so
// pointers from getSurface stay valid. Any other count deletes them all and such pointers dangle.
// A count of 0 leaves no surface, and the texture and shader getters then answer null.
void RenderedObject::setSurfacesCount(uint16_t count) {
    if (count == m_surfaces.size() && count != 0) {
        clearSurfaces();
        return;
    }
    for (Surface* surface : m_surfaces) delete surface;
    m_surfaces.clear();
    for (uint16_t i = 0; i < count; ++i) {
        Surface* surface = new Surface();
        surface->setOwner(this);
        m_surfaces.push_back(surface);
    }
    m_boundingBoxDirty = true;
}

void RenderedObject::clearSurfaces() {
    for (Surface* surface : m_surfaces) surface->clear();
    m_boundingBoxDirty = true;
}

Surface* RenderedObject::getSurface(uint32_t index) const {
    return index < m_surfaces.size() ? m_surfaces[index] : nullptr;
}

Texture* RenderedObject::getTexture() const {
    return m_surfaces.empty() ? nullptr : m_surfaces[0]->getTexture();
}

Shader* RenderedObject::getShader() const {
    return m_surfaces.empty() ? nullptr : m_surfaces[0]->getShader();
}

void RenderedObject::setShader(Shader* shader) {
    // An unchanged shader returns early, so setting the same one repeatedly does not mark the
    // object as changed.
    if (m_surfaces.empty() || m_surfaces[0]->getShader() == shader) return;
    m_surfaces[0]->setShader(shader);
    setChanged(true);
}

const Vector2<float>* RenderedObject::getHitOutline(size_t* count) const {
    if (m_surfaces.empty() || !m_surfaces[0]->getVertices()) {
        *count = 0;
        return nullptr;
    }
    *count = m_surfaces[0]->getVerticesCount();
    return m_surfaces[0]->getVertices();
}

void RenderedObject::drawSelf() {
    if (RenderSystem* renderSystem = GetRenderSystem()) renderSystem->render(this);
}

void RenderedObject::drawDebugBorder() {
    RenderSystem* renderSystem = GetRenderSystem();
    if (!renderSystem) return;
    const Rectangle<float>& box = getBoundingBox();
    const Vector2<float> corners[4] = {box.getLeftTop(), box.getLeftBottom(), box.getRightBottom(), box.getRightTop()};
    renderSystem->drawRectOutline(m_worldMatrix, corners, Colorf(0.0f, 1.0f, 1.0f, 0.5f));
    renderSystem->drawPoint(m_worldMatrix, 2.0f, Colorf(1.0f, 0.0f, 0.0f, 0.8f));
}

namespace {
// Whether p lies inside the convex polygon v (corners in order, interior on the non-positive side).
bool insideConvex(const Vector2<float>* v, size_t n, const Vector2<float>& p) {
    for (size_t i = 0; i < n; ++i) {
        const Vector2<float>& a = v[i];
        const Vector2<float>& b = v[(i + 1) % n];
        // The sign of the cross product tells the side of the edge. For the edge (0,0) to (0,10),
        // the point (5,5) gives -50 and passes, while (-5,5) gives 50 and is outside. A point
        // exactly on an edge gives 0 and counts as inside.
        if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) > 0.0f) return false;
    }
    return true;
}
bool segmentsCross(const Vector2<float>& a, const Vector2<float>& b, const Vector2<float>& c, const Vector2<float>& d) {
    auto cross = [](const Vector2<float>& o, const Vector2<float>& p, const Vector2<float>& q) {
        return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
    };
    // The segments cross when the ends of each lie on different sides of the other. Zero is
    // counted with the negative side, so two segments on one line do not cross.
    const float d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}
}  // namespace

bool RenderedObject::isOnScreen() {
    if (!s_cullingEnabled) return true;
    const Rectangle<float>& box = getBoundingBox();
    // The box is carried through the world matrix as four separate corners, because a rotated box
    // no longer has edges parallel to the window's. The matrix must already be up to date, as it
    // is after updateGlobalState.
    const Vector2<float> quad[4] = {m_worldMatrix.transformPoint(box.getLeftTop()),
                                    m_worldMatrix.transformPoint(box.getLeftBottom()),
                                    m_worldMatrix.transformPoint(box.getRightBottom()),
                                    m_worldMatrix.transformPoint(box.getRightTop())};
    const Vector2<float> lo = s_worldOrigin, hi = s_worldOrigin + s_worldSize;
    const Vector2<float> window[4] = {lo, Vector2<float>(lo.x, hi.y), hi, Vector2<float>(hi.x, lo.y)};
    for (const Vector2<float>& corner : quad)
        if (insideInclusive(corner, lo, hi)) return true;
    // The quad's winding depends on the transform; test the window corners against both.
    const Vector2<float> reversed[4] = {quad[3], quad[2], quad[1], quad[0]};
    for (const Vector2<float>& corner : window)
        if (insideConvex(quad, 4, corner) || insideConvex(reversed, 4, corner)) return true;
    // Catches shapes that overlap without either holding a corner of the other. A bar from x =
    // -300 to 1700 and y = 380 to 390 crosses the default window this way, with all of its corners
    // outside.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (segmentsCross(quad[i], quad[(i + 1) % 4], window[j], window[(j + 1) % 4])) return true;
    return false;
}

namespace {
// The name of a two-valued enumeration; "unknown" (after the assertion) out of range.
const char* enumName(const char* const (&names)[2], int mode, const char* function) {
    if (0 <= mode && mode < 2) return names[mode];
    reportAssertion("0 <= mode && mode < sizeof(names)/sizeof(names[0])", __FILE__, __LINE__, function);
    return "unknown";
}
}  // namespace

const char* GetEnumName(ETextureWrapMode mode) {
    static const char* const names[] = {"ETextureWrapModeClamp", "ETextureWrapModeRepeat"};
    return enumName(names, static_cast<int>(mode), __PRETTY_FUNCTION__);
}

const char* GetEnumName(ETextureMinFilteringMode mode) {
    static const char* const names[] = {"ETextureFilteringMinNearest", "ETextureFilteringMinLinear"};
    return enumName(names, static_cast<int>(mode), __PRETTY_FUNCTION__);
}

const char* GetEnumName(ETextureMagFilteringMode mode) {
    static const char* const names[] = {"ETextureFilteringMagNearest", "ETextureFilteringMagLinear"};
    return enumName(names, static_cast<int>(mode), __PRETTY_FUNCTION__);
}

RenderedObject* RenderedObject::getRenderParent() const {
    // Plain entities on the way up are skipped, so they add nothing to the scale, rotation and
    // opacity gathered through this chain.
    for (Entity* p = getParent(); p; p = p->getParent())
        if (p->isOfKind(QORKindRenderedObject)) return static_cast<RenderedObject*>(p);
    return nullptr;
}

void RenderedObject::updateWorldMatrix(const Matrix44* parentWorld) {
    // The mark is both the condition and the thing consumed: it is cleared at the end, so a caller
    // whose parent matrix has moved must set it before calling, or the old matrix stays.
    if (!m_transformChanged) return;
    // Scale, then rotation, then translation, written out directly (row vectors).
    Matrix44 local;
    // With a scale of (2, 1) and a rotation of 90 degrees, m[0] is 0 and m[1] is 2, so the local
    // point (1, 0) is stretched to (2, 0) and then turned to (0, 2).
    if (m_rotation != 0.0f) {
        const float r = m_rotation * kPi / 180.0f;
        const float c = std::cos(r), sn = std::sin(r);
        local.m[0] = m_scale.x * c;
        local.m[1] = m_scale.x * sn;
        local.m[4] = -(m_scale.y * sn);
        local.m[5] = m_scale.y * c;
    } else {
        local.m[0] = m_scale.x;
        local.m[5] = m_scale.y;
    }
    local.m[12] = m_position.x;
    local.m[13] = m_position.y;
    // Points are row vectors multiplied from the left, so the local transform has to be the left
    // factor to act before the parent's.
    m_worldMatrix = parentWorld ? local * *parentWorld : local;
    m_transformChanged = false;
}

void RenderedObject::directUpdateWorldMatrix() {
    // Remembered because updateWorldMatrix clears the mark. It is set again at the end so that the
    // next updateGlobalState still sees the change and hands it on to the descendants, whose
    // matrices are not rebuilt here.
    const bool wasChanged = m_transformChanged;
    RenderedObject* parent = getRenderParent();
    if (parent) {
        // Marking the parent before the recursion forces its matrix to be rebuilt, and the same
        // happens at each rendered ancestor up to the top. The cost of a call therefore grows with
        // the depth of the object.
        parent->setTransformChanged(true);
        parent->directUpdateWorldMatrix();
        updateWorldMatrix(&parent->m_worldMatrix);
    } else {
        updateWorldMatrix(nullptr);
    }
    if (wasChanged) setTransformChanged(true);
}

void RenderedObject::updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) {
    m_screenOpacity = m_opacity * parentOpacity;
    // A hidden object still gets its opacity, but its matrix and its subtree are left as they
    // were. Its transform mark stays set, so the work is made up for once it is visible again.
    if (!isVisible()) return;
    m_transformChanged = m_transformChanged || parentChanged;
    // Copied before updateWorldMatrix clears the mark; read afterwards it would be false and the
    // children would keep matrices built on the old parent.
    const bool changed = m_transformChanged;
    updateWorldMatrix(parentWorld);
    Entity::updateGlobalState(&m_worldMatrix, m_screenOpacity, changed);
}

// Undoes the local transform in reverse order, from the object's own fields and without the world
// matrix. With position (100, 50), rotation 90 and scale 2, the parent point (100, 54) turns back
// to (104, 50), becomes (4, 0) relative to the position and ends as (2, 0).
Vector2<float> RenderedObject::parentToLocal(const Vector2<float>& point) const {
    Vector2<float> p = point;
    if (m_rotation != 0.0f) {
        const float r = -m_rotation * kPi / 180.0f;
        const float c = std::cos(r), s = std::sin(r);
        const Vector2<float> d = p - m_position;
        // Row-vector rotation (x, y) x [[c, s], [-s, c]], as the world matrix turns points.
        p = Vector2<float>(d.x * c - d.y * s, d.x * s + d.y * c) + m_position;
    }
    p = p - m_position;
    if (m_scale.x != 1.0f || m_scale.y != 1.0f) p = Vector2<float>(p.x / m_scale.x, p.y / m_scale.y);
    return p;
}

Vector2<float> RenderedObject::screenToLocal(const Vector2<float>& point) {
    directUpdateWorldMatrix();
    const Matrix44& m = m_worldMatrix;
    // Inverse of the 2D affine part.
    const float a = el(m, 0), b = el(m, 1), c = el(m, 4), d = el(m, 5), tx = el(m, 12), ty = el(m, 13);
    // The translation is taken off first and the 2 by 2 part is then inverted through its
    // determinant. With a scale of 2 and a translation of (10, 20), det is 4 and the screen point
    // (14, 26) gives (4 * 2 / 4, 6 * 2 / 4) = (2, 3).
    const float det = a * d - b * c;
    const float px = point.x - tx, py = point.y - ty;
    return Vector2<float>((px * d - py * c) / det, (py * a - px * b) / det);
}

Vector2<float> RenderedObject::localToScreen(const Vector2<float>& point) {
    directUpdateWorldMatrix();
    const Matrix44& m = m_worldMatrix;
    return Vector2<float>(point.x * el(m, 0) + point.y * el(m, 4) + el(m, 12),
                          point.x * el(m, 1) + point.y * el(m, 5) + el(m, 13));
}

const Rectangle<float>& RenderedObject::getBoundingBox() {
    if (m_boundingBoxDirty) {
        m_boundingBoxDirty = false;
        size_t count = 0;
        const Vector2<float>* outline = getHitOutline(&count);
        Vector2<float> lo(0.0f, 0.0f), hi(0.0f, 0.0f);
        for (size_t i = 0; i < count; ++i) {
            // Starting from the first vertex rather than from zero keeps the origin out of the box
            // unless the outline reaches it. Without vertices the box is empty and sits at the
            // origin.
            if (i == 0) lo = hi = outline[0];
            lo = Vector2<float>(std::min(lo.x, outline[i].x), std::min(lo.y, outline[i].y));
            hi = Vector2<float>(std::max(hi.x, outline[i].x), std::max(hi.y, outline[i].y));
        }
        m_boundingBox = makeRect(lo, hi);
    }
    return m_boundingBox;
}

// Clearing the mark makes the given box win over the outline until something marks it again, such
// as a new surface count or a moved hot spot.
void RenderedObject::setBoundingBox(const Rectangle<float>& box) {
    m_boundingBox = box;
    m_boundingBoxDirty = false;
}

void RenderedObject::calculateBoundingBoxFromChildren() {
    Vector2<float> lo(0.0f, 0.0f), hi(0.0f, 0.0f);
    for (Entity* c : m_children) {
        if (!c->isOfKind(QORKindRenderedObject)) continue;
        const Rectangle<float>& box = static_cast<RenderedObject*>(c)->getBoundingBox();
        const Vector2<float> cl = rectMin(box), ch = rectMax(box);
        lo = Vector2<float>(std::min(lo.x, cl.x), std::min(lo.y, cl.y));
        hi = Vector2<float>(std::max(hi.x, ch.x), std::max(hi.y, ch.y));
    }
    m_boundingBox = makeRect(lo, hi);
    // The box stands until the object's own outline changes (a new object's box is still marked
    // for computing from its empty outline).
    m_boundingBoxDirty = false;
}

// Only the accumulated scale is applied. Position and rotation are left out, so the corners are
// relative to the object's own origin.
Rectangle<float> RenderedObject::getScrBoundingBox() {
    const Rectangle<float>& box = getBoundingBox();
    const Vector2<float> s = getScrScale();
    return Rectangle<float>(box.getLeftTop() * s, box.getLeftBottom() * s, box.getRightBottom() * s,
                            box.getRightTop() * s);
}

void RenderedObject::setHotSpot(const Vector2<float>& hotSpot) {
    // The vertices move by the difference from the old hot spot, which puts the new one at the
    // local origin. Going from (0, 0) to (10, 5) moves a vertex at (0, 0) to (-10, -5). Only the
    // first surface is shifted.
    const Vector2<float> d = hotSpot - m_hotSpot;
    if (d.x == 0.0f && d.y == 0.0f) return;
    m_hotSpot = hotSpot;
    if (Surface* surface = getSurface(0)) {
        Vector2<float>* vertices = surface->getVertices();
        for (uint32_t i = 0; vertices && i < surface->getVerticesCount(); ++i) vertices[i] -= d;
    }
    m_boundingBoxDirty = true;
    getBoundingBox();
}

void RenderedObject::setMaskObject(RenderedObject* mask) {
    auto leave = [this]() {
        if (!m_maskObject) return;
        auto& users = m_maskObject->m_maskUsers;
        users.erase(std::remove(users.begin(), users.end(), this), users.end());
    };
    if (mask) {
        if (mask == this) return;
        // Leaving the old mask first means that setting the same mask twice still lists this
        // object once. The listing is what lets the mask's destructor clear m_maskObject here, and
        // without it the pointer would dangle.
        leave();
        m_maskObject = mask;
        mask->m_maskUsers.push_back(this);
        mask->setIsMask(true);
    } else if (m_maskObject) {
        m_maskObject->setIsMask(false);
        leave();
        m_maskObject = nullptr;
    }
}

bool RenderedObject::isGlobalChanged() {
    if (isChanged()) return true;
    RenderedObject* parent = getRenderParent();
    return parent ? parent->isGlobalChanged() : false;
}

void RenderedObject::setVisible(bool visible) {
    assertValidity();
    // Matrices below a hidden object are not updated, so they may be out of date when it is shown.
    // The mark makes the next updateGlobalState rebuild this one and pass the change down.
    m_transformChanged = true;
    setChanged(true);
    m_isVisible = visible;
}

void RenderedObject::render() {
    // The object counts as hidden when its own flag is off or when the opacities multiplied down
    // the tree leave 0.01 or less. Listeners are told here, at the first render after the state
    // has flipped, and not at the moment a setter is called.
    const bool visibleNow = m_isVisible && m_screenOpacity > 0.01f;
    if (visibleNow != m_lastVisibility) {
        m_lastVisibility = visibleNow;
        onChangeVisibility.notify(visibleNow);
        notifyVisibilityToDescendants(visibleNow);
    }
    if (!visibleNow) {
        renderExternalChildren();
        return;
    }
    // Without a render system (not created yet) the tree is still walked; scissor boxes and
    // masks need one.
    RenderSystem* renderSystem = RenderSystem::getInstance();
    const float savedAlpha = m_color.a;
    // The colour carries the screen opacity while the object is drawn, so drawing code can read
    // the final alpha from it: 0.5 at a screen opacity of 0.5 becomes 0.25. The saved value is put
    // back on the last line, so an early return added in between would fade the object further at
    // each frame.
    m_color.a *= m_screenOpacity;
    const float effectiveAlpha = m_color.a;

    const bool scissor = renderSystem && hasScissorBox();
    Vector2<float> scrScale, translation;
    if (scissor) {
        scrScale = getScrScale();
        translation = Vector2<float>(m_worldMatrix.m[12], m_worldMatrix.m[13]);
        // The corners are local, so a box from (0, 0) to (20, 10) on an object at (100, 50) with
        // scale 2 clips from (100, 50) to (140, 70). The absolute scale keeps a mirrored object's
        // box on the same side. Rotation does not turn the box.
        const Vector2<float> absScale(std::fabs(scrScale.x), std::fabs(scrScale.y));
        renderSystem->enableScissorBox(translation + absScale * m_scissorCorner1,
                                       translation + absScale * m_scissorCorner2);
    }
    RenderedObject* mask = renderSystem ? m_maskObject : nullptr;  // cleared by the mask's destructor
    // A mask already being drawn means that this call comes from inside that drawing. Using it
    // again would recurse without end, so this object is drawn as if it had no mask, and the log
    // row is written once per mask.
    if (mask && mask->m_drawingAsMask) {
        if (!mask->m_maskLoopReported) {
            mask->m_maskLoopReported = true;
            INSTANCE(Log)->warning("Mask %s is reached again while it is drawn (it holds an object it masks): it is "
                                   "drawn once.",
                                   mask->getNamesChain(false).c_str());
        }
        mask = nullptr;
    }
    if (mask) {
        renderSystem->enableStencil();
        {
            // The braces end the flag before this object's own content is drawn; otherwise other
            // users of the mask found among its children would take it for a loop and be drawn
            // unmasked.
            const FlagGuard drawing(mask->m_drawingAsMask);
            // The mask's parts are called one by one because its render() draws neither itself nor
            // its children while it is marked as a mask.
            mask->drawSelf();
            if (mask->isVisible()) mask->renderChildren();
            // Ends what drawSelf began (a render-to-texture mask's capture, whose texture then
            // marks the stencil).
            mask->drawAfterChildren();
        }
        renderSystem->useStencilMask(m_maskInside);
    }
    if (!m_isMask) {
        // Culling drops only the object's own drawing. Its box says nothing about the children,
        // which may still reach into the window.
        if (effectiveAlpha > 0.01f && isOnScreen()) drawSelf();
        Entity::renderChildren();
        if (effectiveAlpha > 0.01f) drawAfterChildren();
        if (s_debugBorderActive) drawDebugBorder();
    }
    if (mask) renderSystem->disableStencil();
    if (scissor) {
        renderSystem->disableScissorBox();
        if (s_debugBorderActive) {
            renderSystem->setColor(Colorf(1.0f, 1.0f, 0.0f, 1.0f));
            renderSystem->drawRect(translation + scrScale * m_scissorCorner1, translation + scrScale * m_scissorCorner2);
        }
    }
    m_color.a = savedAlpha;
}

InputResponder* RenderedObject::findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) {
    if (hasScissorBox()) {
        // The two corners may be given in any order, so they are sorted before the test. A point
        // outside the scissor box also misses the children, since they are clipped by it when
        // drawn.
        const Vector2<float> lo(std::min(m_scissorCorner1.x, m_scissorCorner2.x),
                                std::min(m_scissorCorner1.y, m_scissorCorner2.y));
        const Vector2<float> hi(std::max(m_scissorCorner1.x, m_scissorCorner2.x),
                                std::max(m_scissorCorner1.y, m_scissorCorner2.y));
        if (!insideInclusive(localPoint, lo, hi)) return nullptr;
    }
    InputResponder* result = Entity::findResponderAt(localPoint, query);
    if (!result) {
        // The object's own box is tried only after the inherited search has found nothing, so a
        // responder found there takes precedence and may lie outside this box.
        const Rectangle<float>& box = getBoundingBox();
        if (!insideInclusive(localPoint, rectMin(box), rectMax(box))) return nullptr;
        if (m_polygonHitTest) {
            size_t n = 0;
            const Vector2<float>* v = getHitOutline(&n);
            return n >= 3 && insideConvex(v, n, localPoint) ? this : nullptr;
        }
        result = this;
    }
    m_lastHitPosition = localPoint;
    return result;
}

void RenderedObject::setPosition(const Vector2<float>& position) {
    if (position == m_position) return;
    m_transformChanged = true;
    setChanged(true);
    m_position = position;
}

void RenderedObject::setX(float x) {
    m_transformChanged = true;
    setChanged(true);
    m_position.x = x;
}

void RenderedObject::setY(float y) {
    m_transformChanged = true;
    setChanged(true);
    m_position.y = y;
}

Vector2<float> RenderedObject::getScrPosition() {
    // Without a rendered ancestor the position is already the screen position, and the matrix is
    // not needed. Otherwise the cached translation is used, and it is refreshed only when this
    // object or an ancestor is marked as changed.
    if (!getRenderParent()) return m_position;
    if (isGlobalChanged()) directUpdateWorldMatrix();
    return Vector2<float>(el(m_worldMatrix, 12), el(m_worldMatrix, 13));
}

void RenderedObject::setScrPosition(const Vector2<float>& position) {
    Entity* parent = getParent();
    // The stored position is in the parent's coordinates. Under a parent at (100, 0) with scale 2,
    // the screen point (140, 0) is stored as (20, 0).
    m_position = parent ? parent->screenToLocal(position) : position;
    m_transformChanged = true;
    setChanged(true);
}

// Under a rotated parent a move along screen x changes both local coordinates, so the whole point
// is converted with the present screen y.
void RenderedObject::setScrX(float x) { setScrPosition(Vector2<float>(x, getScrPosition().y)); }

void RenderedObject::setScrY(float y) { setScrPosition(Vector2<float>(getScrPosition().x, y)); }

void RenderedObject::setRotationDeg(float degrees) {
    m_transformChanged = true;
    setChanged(true);
    m_rotation = degrees;
}

float RenderedObject::getScrRotationDeg() const {
    RenderedObject* parent = getRenderParent();
    return m_rotation + (parent ? parent->getScrRotationDeg() : 0.0f);
}

void RenderedObject::setScrRotationDeg(float degrees) {
    RenderedObject* parent = getRenderParent();
    // Rotations add up along the chain: under a parent turned by 30 degrees, a screen rotation of
    // 90 is stored as 60.
    m_rotation = parent ? degrees - parent->getScrRotationDeg() : degrees;
    m_transformChanged = true;
    setChanged(true);
}

void RenderedObject::setScale(const Vector2<float>& scale) {
    m_transformChanged = true;
    m_scale = scale;
}

Vector2<float> RenderedObject::getScrScale() const {
    RenderedObject* parent = getRenderParent();
    // Scales are multiplied axis by axis, and rotations between the levels are not taken into
    // account.
    return parent ? m_scale * parent->getScrScale() : m_scale;
}

void RenderedObject::setScrScale(const Vector2<float>& scale) {
    RenderedObject* parent = getRenderParent();
    if (parent) {
        const Vector2<float> parentScale = parent->getScrScale();
        m_scale = Vector2<float>(scale.x / parentScale.x, scale.y / parentScale.y);
    } else {
        m_scale = scale;
    }
    m_transformChanged = true;
}

void RenderedObject::setOpacity(float opacity) {
    m_transformChanged = true;
    setChanged(true);
    m_opacity = std::max(0.0f, std::min(1.0f, opacity));
}

float RenderedObject::getScrOpacity() const {
    RenderedObject* parent = getRenderParent();
    return parent ? m_opacity * parent->getScrOpacity() : m_opacity;
}

void RenderedObject::setScrOpacity(float opacity) {
    float value = std::max(0.0f, std::min(1.0f, opacity));
    // The parent's share is divided out and setOpacity clamps the result. Under a parent at 0.5, a
    // request for 0.8 becomes 1.6 and then 1, so the object shows at 0.5: it cannot be more opaque
    // than its parent.
    if (RenderedObject* parent = getRenderParent()) value /= parent->getScrOpacity();
    setOpacity(value);
}

void RenderedObject::setColor(const Colorf& color) {
    setChanged(true);
    m_color = color;
}

void RenderedObject::setBlend(EBlendMode mode) {
    setChanged(true);
    m_blendMode = mode;
}

void RenderedObject::setScissorBox(const Vector2<float>& corner1, const Vector2<float>& corner2) {
    // A corner that is not a finite number has no place on the screen: the box stays as it was.
    if (!std::isfinite(corner1.x) || !std::isfinite(corner1.y) || !std::isfinite(corner2.x) ||
        !std::isfinite(corner2.y)) {
        QOR_LOG_WARNING("RenderedObject::setScissorBox: (%f, %f) - (%f, %f) refused; the corners must be finite.",
                        corner1.x, corner1.y, corner2.x, corner2.y);
        return;
    }
    m_scissorCorner1 = corner1;
    m_scissorCorner2 = corner2;
}

bool RenderedObject::hasScissorBox() const {
    // Four zeros stand for no box, so setScissorBox with two zero corners switches clipping off.
    return m_scissorCorner1.x != 0.0f || m_scissorCorner1.y != 0.0f || m_scissorCorner2.x != 0.0f ||
           m_scissorCorner2.y != 0.0f;
}

void RenderedObject::appendDumpDetails(std::string& row) const {
    char buffer[160];
    if (!isVisible())
        row += "  NO_VIS";
    else if (!isGlobalVisible())
        row += "  no_vis";
    RenderedObject* parent = getRenderParent();
    // Uses the parent's opacity as the last updateGlobalState left it, so the row shows the state
    // of that pass.
    const float opacity = m_opacity * (parent ? parent->m_screenOpacity : 1.0f);
    if (opacity != 1.0f) {
        std::snprintf(buffer, sizeof(buffer), "  op = %.2f", opacity);
        row += buffer;
    }
    // The cast is needed because getScrPosition may rebuild the cached matrices on the way. The
    // row gives the screen value first and the local one in brackets, both cut to whole numbers.
    RenderedObject* self = const_cast<RenderedObject*>(this);
    const Vector2<float> scr = self->getScrPosition();
    std::snprintf(buffer, sizeof(buffer), "  x = %d (%d), y = %d (%d)", static_cast<int>(scr.x),
                  static_cast<int>(m_position.x), static_cast<int>(scr.y), static_cast<int>(m_position.y));
    row += buffer;
    appendDumpSize(row);
    if (m_scale.x != 1.0f || m_scale.y != 1.0f) {
        std::snprintf(buffer, sizeof(buffer), "  sx = %.2f, sy = %.2f", m_scale.x, m_scale.y);
        row += buffer;
    }
    if (m_rotation != 0.0f) {
        std::snprintf(buffer, sizeof(buffer), "  rotation = %.2f", m_rotation);
        row += buffer;
    }
}

}  // namespace QOREngine
