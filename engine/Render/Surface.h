#pragma once
// One mesh of a rendered object: vertices, texture coordinates, optional 16-bit triangle
// indices, an optional texture and an optional shader. The renderer draws each surface with one
// call; a surface whose arrays do not fit together is skipped, never handed to the driver.
#include <cstdint>
#include <vector>

#include "Core/Math/Vector2.h"
#include "Core/Notification/Notification.h"
#include "Core/Pointers/RefCounted.h"

namespace QOREngine {

class RenderedObject;
class Shader;
class Texture;

class Surface {
public:
    Surface();
    virtual ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Raw forms: with adopt the array (allocated with new[]) becomes the surface's; otherwise the
    // points are copied. A null pointer or a count of 0 leaves no array.
    void setVerticesData(uint32_t count, Vector2<float>* vertices, bool adopt);
    void setTexCoordsData(uint32_t count, Vector2<float>* texCoords, bool adopt);
    void setIndicesData(uint32_t count, uint16_t* indices, bool adopt);
    // Vector forms: an empty vector changes nothing.
    void setVertices(const std::vector<Vector2<float>>& vertices);
    void setTexCoords(const std::vector<Vector2<float>>& texCoords);
    // Refused (false, logged) unless the count is a multiple of 3 and every index is below the
    // vertex count.
    bool setIndices(const std::vector<uint16_t>& indices);

    // Needs the owner: the owner is marked changed when the texture becomes ready.
    void setTexture(Texture* texture);
    void setShader(Shader* shader);
    void clear();

    void setOwner(RenderedObject* owner) { m_ro = owner; }
    RenderedObject* getOwner() const { return m_ro; }
    Texture* getTexture() const { return m_texture.get(); }
    Shader* getShader() const { return m_shader.get(); }
    uint32_t getVerticesCount() const { return m_verticesCount; }
    uint32_t getTexCoordsCount() const { return m_texCoordsCount; }
    uint32_t getIndicesCount() const { return m_indicesCount; }
    Vector2<float>* getVertices() const { return m_vertices; }
    Vector2<float>* getTexCoords() const { return m_texCoords; }
    uint16_t* getIndices() const { return m_indices; }

    // Whether the arrays can be drawn as they are: vertices present, as many texture
    // coordinates as vertices, indices (when present) a multiple of 3 and below the vertex count.
    bool isDrawable() const;
    // True the first time it is asked after the arrays were last set: the renderer reports a
    // surface it has to skip once, not in every frame.
    bool isFirstSkipReport() const {
        const bool first = !m_skipReported;
        m_skipReported = true;
        return first;
    }

private:
    void markBoundingBoxDirty();
    void freeArray(Vector2<float>*& array) {
        delete[] array;
        array = nullptr;
    }

    RenderedObject* m_ro = nullptr;
    Ptr<Texture> m_texture;
    Connection m_textureReadyConnection;
    Ptr<Shader> m_shader;
    uint32_t m_verticesCount = 0;
    uint32_t m_indicesCount = 0;
    uint32_t m_texCoordsCount = 0;
    Vector2<float>* m_vertices = nullptr;
    Vector2<float>* m_texCoords = nullptr;
    uint16_t* m_indices = nullptr;
    mutable int m_drawableState = -1;  // -1 unknown, 0 no, 1 yes
    mutable bool m_skipReported = false;
};

}  // namespace QOREngine
