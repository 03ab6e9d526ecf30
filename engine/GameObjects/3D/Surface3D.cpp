/*
 * Builds and checks the triangle meshes that 3D objects draw, and hands their GPU buffers back
 * when a surface goes away. Vertices and indices can be filled by hand through setVertex() or
 * replaced as a whole by the cube and sphere builders, which also drop the old bone influences.
 * Indices are not checked on the way in, so isDrawable() and computeNormals() each test them
 * against the vertex count.
 */
#include "GameObjects/3D/Surface3D.h"

#include <cmath>

#include "Core/Log/Log.h"
#include "Render/MeshBufferRelease.h"

namespace QOREngine {

Surface3D::GpuCopy::~GpuCopy() {
    ReleaseMeshBuffers(generation, vertexBuffer, indexBuffer);
}

void Surface3D::GpuCopy::forget() {
    vertexBuffer = indexBuffer = 0;
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<Vertex3D>().swap(vertices);
    std::vector<uint16_t>().swap(indices);
}

void Surface3D::setVertex(uint32_t index, const Vector3& position, const Vector3& normal, float u, float v) {
    // Writing index 5 of an empty mesh makes six vertices, the first five with default values. The
    // influence offsets do not grow along, so hasInfluences() turns false for a mesh that had
    // them.
    if (vertices.size() <= index) vertices.resize(static_cast<size_t>(index) + 1);
    Vertex3D& vertex = vertices[index];
    vertex.setPosition(position);
    vertex.setNormal(normal);
    vertex.uv[0] = u;
    vertex.uv[1] = v;
}

bool Surface3D::isDrawable() const {
    if (indices.empty() || indices.size() % 3 != 0) return false;
    const size_t count = vertices.size();
    for (uint16_t index : indices)
        if (index >= count) return false;
    return true;
}

void Surface3D::computeNormals() {
    std::vector<Vector3> sums(vertices.size());
    const size_t count = vertices.size();
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const uint16_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        if (i0 >= count || i1 >= count || i2 >= count) continue;
        const Vector3 p0 = vertices[i0].getPosition();
        // The cross product is left at its full length, twice the triangle's area, which does the
        // weighting: a right triangle with legs of 2 adds a length of 4, one with legs of 1 adds
        // 1.
        const Vector3 n = (vertices[i1].getPosition() - p0).cross(vertices[i2].getPosition() - p0);
        sums[i0] += n;
        sums[i1] += n;
        sums[i2] += n;
    }
    for (size_t i = 0; i < count; ++i) {
        // The sum is also zero when faces cancel out or have no area; dividing by zero or by an
        // infinite length would put NaN into the normal.
        const float length = sums[i].length();
        vertices[i].setNormal(length > 0.f && std::isfinite(length) ? sums[i] / length : Vector3(0.f, 0.f, 1.f));
    }
}

void Surface3D::buildCube() {
    struct Row {
        float p[3], n[3], uv[2];
    };
    // Corners are repeated for each face, 24 instead of 8, because the three faces that meet there
    // need their own normal and texture coordinate.
    static const Row kCube[24] = {
        {{-1, -1, -1}, {0, 0, -1}, {0, 0}}, {{-1, 1, -1}, {0, 0, -1}, {1, 0}}, {{1, 1, -1}, {0, 0, -1}, {1, 1}},
        {{1, -1, -1}, {0, 0, -1}, {0, 1}},  {{1, -1, -1}, {1, 0, 0}, {0, 0}},   {{1, 1, -1}, {1, 0, 0}, {1, 0}},
        {{1, 1, 1}, {1, 0, 0}, {1, 1}},     {{1, -1, 1}, {1, 0, 0}, {0, 1}},    {{1, -1, 1}, {0, 0, 1}, {0, 0}},
        {{1, 1, 1}, {0, 0, 1}, {1, 0}},     {{-1, 1, 1}, {0, 0, 1}, {1, 1}},    {{-1, -1, 1}, {0, 0, 1}, {0, 1}},
        {{-1, -1, 1}, {-1, 0, 0}, {0, 0}},  {{-1, 1, 1}, {-1, 0, 0}, {1, 0}},   {{-1, 1, -1}, {-1, 0, 0}, {1, 1}},
        {{-1, -1, -1}, {-1, 0, 0}, {0, 1}}, {{-1, 1, -1}, {0, 1, 0}, {0, 0}},   {{-1, 1, 1}, {0, 1, 0}, {1, 0}},
        {{1, 1, 1}, {0, 1, 0}, {1, 1}},     {{1, 1, -1}, {0, 1, 0}, {0, 1}},    {{-1, -1, 1}, {0, -1, 0}, {0, 0}},
        {{-1, -1, -1}, {0, -1, 0}, {1, 0}}, {{1, -1, -1}, {0, -1, 0}, {1, 1}},  {{1, -1, 1}, {0, -1, 0}, {0, 1}},
    };
    vertices.assign(24, Vertex3D());
    for (size_t i = 0; i < 24; ++i) {
        vertices[i].setPosition(Vector3(kCube[i].p[0], kCube[i].p[1], kCube[i].p[2]));
        vertices[i].setNormal(Vector3(kCube[i].n[0], kCube[i].n[1], kCube[i].n[2]));
        vertices[i].uv[0] = kCube[i].uv[0];
        vertices[i].uv[1] = kCube[i].uv[1];
    }
    indices.clear();
    for (uint16_t q = 0; q < 24; q += 4) {
        // Both triangles of a face turn the same way, counter-clockwise seen from outside; the
        // face at 4 gives 4, 5, 6 and 7, 4, 6.
        const uint16_t face[6] = {q, uint16_t(q + 1), uint16_t(q + 2), uint16_t(q + 3), q, uint16_t(q + 2)};
        indices.insert(indices.end(), face, face + 6);
    }
    influenceOffsets.clear();
    influences.clear();
}

bool Surface3D::buildSphere(int bands) {
    vertices.clear();
    indices.clear();
    influenceOffsets.clear();
    influences.clear();
    // No bands is a valid empty mesh, not a failure. One band also succeeds but yields only pole
    // vertices and no triangles.
    if (bands <= 0) return true;
    // The vertex count is 2b² + 3b - 1: 180 bands give 65339, which fits the 65536 limit, while
    // 181 would give 66064.
    if (bands > 180) {
        QOR_LOG_ERROR("createSphere: %d bands give more vertices than 16-bit indices address (180 at most).", bands);
        return false;
    }
    const int b = bands;
    const int n = 2 * b;
    // This is also pi / b, so the same step serves the angle down from the pole and the angle
    // around.
    const double step = 2.0 * 3.141592653589793 / n;
    vertices.reserve(static_cast<size_t>(2 * n + (b - 1) * (n + 1)));
    indices.reserve(static_cast<size_t>(6 * n * (b - 1)));
    for (int pole = 0; pole < 2; ++pole) {
        const float y = pole == 0 ? 1.f : -1.f;
        for (int k = n; k >= 1; --k) {
            Vertex3D v;
            v.setPosition(Vector3(0.f, y, 0.f));
            v.setNormal(Vector3(0.f, y, 0.f));
            // Each pole is repeated once per segment, so every cap triangle has a tip with u
            // halfway between its two ring vertices: with n = 4 the first tip has 0.875, between 1
            // and 0.75.
            v.uv[0] = static_cast<float>((k - 0.5) / n);
            v.uv[1] = pole == 0 ? 0.f : 1.f;
            vertices.push_back(v);
        }
    }
    for (int r = 1; r <= b - 1; ++r) {
        const int base = static_cast<int>(vertices.size());
        const double theta = r * step;
        // The ring's last vertex repeats the position of its first, with u 0 instead of 1, so the
        // texture does not run backwards across the seam.
        for (int i = 0; i <= n; ++i) {
            const double phi = i * step;
            const Vector3 p(static_cast<float>(std::sin(theta) * std::sin(phi)), static_cast<float>(std::cos(theta)),
                            static_cast<float>(std::sin(theta) * std::cos(phi)));
            Vertex3D v;
            v.setPosition(p);
            v.setNormal(p);
            v.uv[0] = static_cast<float>(static_cast<double>(n - i) / n);
            v.uv[1] = static_cast<float>(static_cast<double>(r) / b);
            vertices.push_back(v);
        }
        auto add = [this](int a, int c, int d) {
            indices.push_back(static_cast<uint16_t>(a));
            indices.push_back(static_cast<uint16_t>(c));
            indices.push_back(static_cast<uint16_t>(d));
        };
        for (int i = 0; i < n; ++i) {
            // With two bands the only ring is both first and last and needs both caps, so these
            // tests must stay separate.
            if (r == 1) add(base + i + 1, i, base + i);
            if (r == b - 1) add(2 * b + i, base + i + 1, base + i);
            if (r > 1) {
                // The previous ring starts n + 1 vertices before base. With three bands (n = 6)
                // the second ring starts at 19 and the first at 12, so i = 0 gives 20, 13, 12 and
                // 19, 20, 12.
                add(base + i + 1, base - n + i, base - n - 1 + i);
                add(base + i, base + i + 1, base - n - 1 + i);
            }
        }
    }
    return true;
}

}  // namespace QOREngine
