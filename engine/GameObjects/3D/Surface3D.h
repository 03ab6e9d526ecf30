#pragma once
// One indexed triangle mesh of a drawn 3D object: packed vertex records (drawn as one interleaved
// array), their bone influences kept aside for skinning, and 16-bit triangle indices.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Core/Math/Vector3.h"
#include "Core/Pointers/RefCounted.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"

namespace QOREngine {

// Position, normal, texture coordinate and two further floats carried from the model file.
struct Vertex3D {
    float position[3] = {0.f, 0.f, 0.f};
    float normal[3] = {0.f, 0.f, 1.f};
    float uv[2] = {0.f, 0.f};
    float extra[2] = {0.f, 0.f};

    Vector3 getPosition() const { return Vector3(position[0], position[1], position[2]); }
    Vector3 getNormal() const { return Vector3(normal[0], normal[1], normal[2]); }
    void setPosition(const Vector3& p) {
        position[0] = p.x;
        position[1] = p.y;
        position[2] = p.z;
    }
    void setNormal(const Vector3& n) {
        normal[0] = n.x;
        normal[1] = n.y;
        normal[2] = n.z;
    }
};
static_assert(std::is_trivially_copyable<Vertex3D>::value && sizeof(Vertex3D) == 40, "packed vertex record");

// One (bone id, weight) pair of a vertex; the id names a bone of the skeleton's id table.
struct BoneInfluence {
    int32_t boneId = 0;
    float weight = 0.f;
};

class Surface3D {
public:
    static constexpr size_t kVertexStride = sizeof(Vertex3D);
    // 16-bit indices address this many vertices at most.
    static constexpr size_t kMaxVertices = 65536;

    // The mesh as last uploaded to GPU buffers by the render system, with the context generation
    // of their names. A copy of a surface starts without buffers; the buffers of a surface that
    // goes away are handed back to the render system.
    struct GpuCopy {
        GpuCopy() = default;
        GpuCopy(const GpuCopy&) {}
        GpuCopy& operator=(const GpuCopy&) { return *this; }
        ~GpuCopy();
        // Drops the names and the uploaded arrays without deleting anything.
        void forget();

        uint32_t generation = 0;
        uint32_t vertexBuffer = 0;
        uint32_t indexBuffer = 0;
        std::vector<Vertex3D> vertices;
        std::vector<uint16_t> indices;
    };

    virtual ~Surface3D() = default;

    uint32_t getVerticesCount() const { return static_cast<uint32_t>(vertices.size()); }
    uint32_t getIndicesCount() const { return static_cast<uint32_t>(indices.size()); }
    // Writes one vertex's position, normal and texture coordinate (the mesh grows as needed).
    void setVertex(uint32_t index, const Vector3& position, const Vector3& normal, float u, float v);
    // Whether the indices make whole triangles of existing vertices.
    bool isDrawable() const;
    // Area-weighted face normals summed per vertex, then made unit length; a vertex that no
    // triangle uses keeps (0, 0, 1).
    void computeNormals();

    // The influences of vertex i: [influences + offsets[i], influences + offsets[i + 1]).
    bool hasInfluences() const { return influenceOffsets.size() == vertices.size() + 1; }

    // Replace the content with the primitive meshes (no texture, no shader is set). The sphere
    // refuses more than 180 bands (its vertices would pass the 16-bit index range): false, the
    // surface stays empty and a row is logged.
    void buildCube();
    bool buildSphere(int bands);

    Ptr<Texture> texture;
    Ptr<Shader> shader;
    std::vector<Vertex3D> vertices;
    std::vector<uint32_t> influenceOffsets;  // vertex count + 1 entries, or empty
    std::vector<BoneInfluence> influences;
    std::vector<uint16_t> indices;
    // Kept by the render system while drawing (a surface is drawn on the main thread only).
    mutable GpuCopy gpu;
};

}  // namespace QOREngine
