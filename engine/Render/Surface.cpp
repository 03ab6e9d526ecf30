/*
 * Holds the vertex, texture coordinate and index arrays of a rendered object's surface, with its
 * texture and shader, and decides whether they can be drawn. The vector setters copy through the
 * raw-array setters, which replace the owned array and reset the cached verdict to -1. isDrawable
 * then checks the arrays against each other on its next call and keeps the answer as 0 or 1.
 * Vertices have to be set before indices, since setIndices validates against the current vertex
 * count.
 */
#include "Render/Surface.h"

#include <algorithm>
#include <cstring>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "GameObjects/RenderedObject.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"

namespace QOREngine {

Surface::Surface() = default;

Surface::~Surface() {
    // The callback holds a raw pointer to the owner, so it must not outlive this surface.
    m_textureReadyConnection.remove();
    freeArray(m_vertices);
    freeArray(m_texCoords);
    delete[] m_indices;
}

void Surface::markBoundingBoxDirty() {
    if (m_ro) m_ro->m_boundingBoxDirty = true;
}

namespace {
// Replaces an owned array: adopts the caller's array or copies it; none (or a count of zero)
// leaves the slot empty, and an adopted array is then freed.
template <typename T>
void replaceArray(T*& slot, uint32_t& slotCount, uint32_t count, T* data, bool adopt) {
    delete[] slot;
    slot = nullptr;
    if (!data || count == 0) {
        if (adopt) delete[] data;
        slotCount = 0;
        return;
    }
    slotCount = count;
    if (adopt) {
        slot = data;
    } else {
        slot = new T[count];
        std::copy(data, data + count, slot);
    }
}
}  // namespace

// With adopt the surface takes ownership, so the array must come from new[]; otherwise it is only
// read and copied. The bounding box depends on positions, which is why the other array setters
// leave it alone.
void Surface::setVerticesData(uint32_t count, Vector2<float>* vertices, bool adopt) {
    markBoundingBoxDirty();
    m_drawableState = -1;
    m_skipReported = false;
    replaceArray(m_vertices, m_verticesCount, count, vertices, adopt);
}

void Surface::setTexCoordsData(uint32_t count, Vector2<float>* texCoords, bool adopt) {
    m_drawableState = -1;
    m_skipReported = false;
    replaceArray(m_texCoords, m_texCoordsCount, count, texCoords, adopt);
}

void Surface::setIndicesData(uint32_t count, uint16_t* indices, bool adopt) {
    m_drawableState = -1;
    m_skipReported = false;
    replaceArray(m_indices, m_indicesCount, count, indices, adopt);
}

void Surface::setVertices(const std::vector<Vector2<float>>& vertices) {
    // An empty vector keeps the current vertices, whereas a zero count passed to setVerticesData
    // drops them.
    if (vertices.empty()) return;
    setVerticesData(static_cast<uint32_t>(vertices.size()), const_cast<Vector2<float>*>(vertices.data()), false);
}

void Surface::setTexCoords(const std::vector<Vector2<float>>& texCoords) {
    if (texCoords.empty()) return;
    setTexCoordsData(static_cast<uint32_t>(texCoords.size()), const_cast<Vector2<float>*>(texCoords.data()), false);
}

// Refusal leaves the previous indices in place. With 4 vertices, 0, 1, 2, 2, 3, 0 is accepted, but
// a list containing 4 or one of five entries is refused. An empty list changes nothing and counts
// as success.
bool Surface::setIndices(const std::vector<uint16_t>& indices) {
    if (indices.empty()) return true;
    const uint16_t highest = *std::max_element(indices.begin(), indices.end());
    if (indices.size() % 3 != 0 || highest >= m_verticesCount) {
        QOR_LOG_ERROR("Surface::setIndices - %u indices (highest %u) do not make triangles of %u vertices; refused.",
                      static_cast<unsigned>(indices.size()), static_cast<unsigned>(highest), m_verticesCount);
        return false;
    }
    setIndicesData(static_cast<uint32_t>(indices.size()), const_cast<uint16_t*>(indices.data()), false);
    return true;
}

void Surface::setTexture(Texture* texture) {
    if (!QOR_CHECK(m_ro != NULL)) return;
    Ptr<Texture> previous = m_texture;  // released after the new one is held
    m_texture = texture;
    m_textureReadyConnection.remove();
    if (!texture) return;
    // Captures the owner rather than this, so the callback touches nothing in the surface itself.
    RenderedObject* owner = m_ro;
    m_textureReadyConnection = texture->setReadinessCallback([owner](Resource*) { owner->setChanged(true); });
}

void Surface::setShader(Shader* shader) {
    m_shader = shader;
}

void Surface::clear() {
    freeArray(m_vertices);
    freeArray(m_texCoords);
    delete[] m_indices;
    m_indices = nullptr;
    // With the vertex count at zero, setIndices refuses any non-empty list until vertices are set
    // again.
    m_verticesCount = m_texCoordsCount = m_indicesCount = 0;
    m_drawableState = -1;
    m_skipReported = false;
    m_shader = nullptr;
    // The texture given back no longer reports its readiness to the owner.
    m_textureReadyConnection.remove();
    m_texture = nullptr;
}

// Scans the indices at most once per change of the arrays, so repeated calls are cheap. Code that
// alters an array by another route must also reset m_drawableState to -1.
bool Surface::isDrawable() const {
    if (m_drawableState >= 0) return m_drawableState == 1;
    bool ok = m_vertices && m_verticesCount > 0 && m_texCoords && m_texCoordsCount == m_verticesCount;
    // Indices are optional. When present they are checked again here, because the vertices may
    // have been replaced by a shorter array after setIndices accepted them.
    if (ok && m_indices) {
        ok = m_indicesCount % 3 == 0;
        for (uint32_t i = 0; ok && i < m_indicesCount; ++i) ok = m_indices[i] < m_verticesCount;
    }
    m_drawableState = ok ? 1 : 0;
    return ok;
}

}  // namespace QOREngine
