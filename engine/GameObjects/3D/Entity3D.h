#pragma once
// The part of the 3D layer the renderer relies on: 3D entities with a world matrix, drawn 3D
// objects with their meshes, the camera and the lights. New 3D entities hang under "gui".
#include <cstdint>
#include <vector>

#include "Core/Entity/Entity.h"
#include "Core/Math/Colorf.h"
#include "Core/Math/Matrix44.h"
#include "Core/Math/Vector3.h"
#include "Core/Pointers/RefCounted.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"

namespace QOREngine {

class Entity3D : public Entity {
public:
    Entity3D();
    void onParentChanged() override { m_worldMatrixDirty = true; }
    bool isOfKind(int kind) const override { return kind == QORKindEntity || kind == QORKindEntity3D; }

    const Matrix44& getWorldMatrix() const { return m_worldMatrix; }
    void setWorldMatrix(const Matrix44& matrix) {
        m_worldMatrix = matrix;
        m_worldMatrixDirty = false;
    }
    bool isWorldMatrixDirty() const { return m_worldMatrixDirty; }

protected:
    Matrix44 m_worldMatrix;
    bool m_worldMatrixDirty = true;
};

// One mesh of a drawn 3D object: 88-byte vertices (position at byte 0, normal at 12, texture
// coordinate at 24; the rest is skinning data) and 16-bit triangle indices.
struct Surface3D {
    static constexpr size_t kVertexStride = 88;

    Ptr<Texture> texture;
    Ptr<Shader> shader;
    std::vector<uint8_t> vertices;  // vertex count x 88 bytes
    std::vector<uint16_t> indices;

    uint32_t getVerticesCount() const { return static_cast<uint32_t>(vertices.size() / kVertexStride); }
    uint32_t getIndicesCount() const { return static_cast<uint32_t>(indices.size()); }
    // Writes one vertex's position, normal and texture coordinate (the mesh grows as needed).
    void setVertex(uint32_t index, const Vector3& position, const Vector3& normal, float u, float v);
    // Whether the indices make whole triangles of existing vertices.
    bool isDrawable() const;
};

class RenderedObject3D : public Entity3D {
public:
    RenderedObject3D() { m_name = "RenderedObject3D"; }
    bool isOfKind(int kind) const override { return Entity3D::isOfKind(kind) || kind == QORKindRenderedObject3D; }
    void render() override;

    Colorf m_color = Colorf(1.f, 1.f, 1.f, 1.f);
    std::vector<Surface3D> m_surfaces;
};

class Light : public Entity3D {
public:
    enum ELightType { ELightTypePoint = 0, ELightTypeDirectional = 1, ELightTypeSpot = 2 };

    // Registers with the render system (which may refuse it and request its destruction).
    Light();
    ~Light() override;
    bool isOfKind(int kind) const override { return Entity3D::isOfKind(kind) || kind == QORKindLight; }

    ELightType m_type = ELightTypePoint;
    Colorf m_diffuse = Colorf(1.f, 1.f, 1.f, 1.f);
    Colorf m_specular = Colorf(0.f, 0.f, 0.f, 1.f);
    Colorf m_ambient = Colorf(0.f, 0.f, 0.f, 1.f);
    Vector3 m_position;
};

class Camera : public Entity3D {
public:
    // Becomes the render system's current camera; stops being it when destroyed.
    Camera();
    ~Camera() override;
    bool isOfKind(int kind) const override { return Entity3D::isOfKind(kind) || kind == QORKindCamera; }

    Matrix44 m_projectionMatrix;
    Matrix44 m_viewMatrix;
};

}  // namespace QOREngine
