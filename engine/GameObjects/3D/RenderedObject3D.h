#pragma once
// The drawable 3D entity: surfaces drawn with one colour, an optional skeleton that deforms the
// first surface on the processor, and a pick test that makes it an input responder. Surfaces
// and skeletons are shared, so moving them between objects frees nothing twice.
#include <memory>
#include <vector>

#include "Core/Math/Colorf.h"
#include "GameObjects/3D/Entity3D.h"
#include "GameObjects/3D/Surface3D.h"

namespace QOREngine {

class Skeleton;
class Texture;

class RenderedObject3D : public Entity3D {
public:
    RenderedObject3D();
    ~RenderedObject3D() override;

    InputResponder* findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) override;
    void render() override;
    void updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) override;
    bool isOfKind(int kind) const override { return Entity3D::isOfKind(kind) || kind == QORKindRenderedObject3D; }
    void updateSelf(float dt) override;
    bool isChanged() const override { return m_transformDirty || m_changed; }

    virtual void renderMeshes();
    virtual void afterRender() {}
    virtual RenderedObject3D* findParentObject3D() const;
    // Casts the ray under the point (relative to the extended world) against the first surface;
    // true with the nearest hit's world position written to *position.
    virtual bool pick(const Vector2<float>& point, Vector3* position);

    // Appends the surface (null is refused); it may be shared with other objects.
    void addSurface(std::shared_ptr<Surface3D> surface);
    // Null (logged) outside the list.
    std::shared_ptr<Surface3D> getSurface(int index) const;
    int getSurfaceCount() const { return static_cast<int>(m_surfaces.size()); }
    Surface3D* createCube();
    // Null when the band count is refused (more than 180).
    Surface3D* createSphere(int bands);

    void setColor(const Colorf& color);
    void setColor(float r, float g, float b, float a) { setColor(Colorf(r, g, b, a)); }
    Colorf getColor() const { return m_color; }
    // The first surface's texture; refused (logged) without a surface.
    void setTexture(Texture* texture);
    // Takes the bind pose from the first surface; refused (logged) without one. Null clears.
    void setSkeleton(std::shared_ptr<Skeleton> skeleton);
    Skeleton* getSkeleton() const { return m_skeleton.get(); }
    const std::shared_ptr<Skeleton>& getSharedSkeleton() const { return m_skeleton; }

    void play();
    void stop();
    void setMode(int mode);
    void setFPS(float fps);
    float getFPS() const;
    void setFrame(int frame);
    const Vector3& getPickPosition() const { return m_pickPosition; }

    // Moves the first surface's vertices to the skeleton's current pose.
    void skin();

    Colorf m_color = Colorf(1.f, 1.f, 1.f, 1.f);
    std::shared_ptr<Skeleton> m_skeleton;
    std::vector<std::shared_ptr<Surface3D>> m_surfaces;
    // The bind pose of the first surface, taken by setSkeleton: the source of skinning.
    std::vector<Vertex3D> m_bindVertices;
    std::vector<uint32_t> m_bindInfluenceOffsets;
    std::vector<BoneInfluence> m_bindInfluences;
    Vector3 m_pickPosition;
    bool m_forceSkin = false;

private:
    bool requireSkeleton() const;
};

}  // namespace QOREngine
