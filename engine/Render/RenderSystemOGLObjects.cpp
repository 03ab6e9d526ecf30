// RenderSystemOGL: drawing of rendered objects, sampler state, shader constants and render
// targets.
#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "GameObjects/3D/Camera.h"
#include "GameObjects/3D/Light.h"
#include "GameObjects/3D/RenderedObject3D.h"
#include "GameObjects/3D/Surface3D.h"
#include "GameObjects/RenderedObject.h"
#include "Render/MeshBufferRelease.h"
#include "Render/RenderSystemOGL.h"
#include "Render/Surface.h"
#include "Render/VertexColorScope.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"

namespace QOREngine {

// Turns rendered objects into GL draw calls and chooses where they land. Plain 2D surfaces are
// transformed on the CPU and gathered into one batch, and a VertexColorScope lets that batch mix
// colours; other 2D objects and 3D meshes get draw calls of their own. Code that changes GL state
// calls flushBatch first, so the drawing order holds. The current program, last colour and 3D mode
// are remembered in members, and each path uses them to undo what another left. Captures into
// textures nest on a stack, and buffers of destroyed meshes wait in a queue until the drawing code
// deletes them.
VertexColorScope::VertexColorScope(RenderSystem* renderSystem)
    : m_system(dynamic_cast<RenderSystemOGL*>(renderSystem)) {
    // With a render system of another kind the cast gives null, and the scope does nothing.
    // Switching the flag needs no flush: appendToBatch compares it with the pending batch's state.
    if (m_system) m_system->setVertexColors(true);
}

VertexColorScope::~VertexColorScope() {
    // The flag is touched only while the system taken at construction is still the current
    // instance, so a pointer to one that was replaced in the meantime is not followed.
    if (m_system && RenderSystem::getInstance() == m_system) m_system->setVertexColors(false);
}

namespace {
// The mutex lets a mesh be destroyed on one thread while the drawing thread empties the queue.
struct ReleasedMeshBuffers {
    std::mutex mutex;
    std::vector<std::pair<uint32_t, uint32_t>> names;  // context generation, buffer name
};
ReleasedMeshBuffers& releasedMeshBuffers() {
    // Created on first use, once even when two threads arrive together, and not deleted, so a
    // release during program exit still finds it.
    static ReleasedMeshBuffers* queue = new ReleasedMeshBuffers();  // outlives every static mesh
    return *queue;
}
}  // namespace

// Makes no GL call, as the caller may have no current context: the names wait for
// deleteReleasedMeshBuffers. Name 0 stands for no buffer and is left out. The generation goes
// along because a new context can hand out the same numbers again.
void ReleaseMeshBuffers(uint32_t contextGeneration, uint32_t vertexBuffer, uint32_t indexBuffer) {
    if (vertexBuffer == 0 && indexBuffer == 0) return;
    ReleasedMeshBuffers& queue = releasedMeshBuffers();
    std::lock_guard<std::mutex> lock(queue.mutex);
    if (vertexBuffer != 0) queue.names.emplace_back(contextGeneration, vertexBuffer);
    if (indexBuffer != 0) queue.names.emplace_back(contextGeneration, indexBuffer);
}

// Empties the whole queue but returns only the names of the given context, as the others are gone
// with theirs. With (1, 5), (2, 5) and (2, 6) queued, generation 2 gets 5 and 6, and the 5 of
// generation 1 is dropped.
std::vector<uint32_t> TakeReleasedMeshBuffers(uint32_t contextGeneration) {
    ReleasedMeshBuffers& queue = releasedMeshBuffers();
    std::vector<uint32_t> names;
    std::lock_guard<std::mutex> lock(queue.mutex);
    for (const auto& entry : queue.names)
        if (entry.first == contextGeneration) names.push_back(entry.second);
    queue.names.clear();
    return names;
}

// Sampler settings belong to the object, yet GL keeps them in the texture, so they are written
// before the object is drawn and render() takes them back afterwards. m_samplerStateApplied
// remembers that the object has used settings of its own.
void RenderSystemOGL::applySamplerState(RenderedObject* object) {
    flushBatch();
    for (Surface* surface : object->m_surfaces) {
        Texture* texture = surface->getTexture();
        if (!texture || !texture->isReady() || texture->getHandleUnchecked() == 0) return;
        applyTexture(texture->getHandleUnchecked());
        const bool defaults = object->m_wrapMode != ETextureWrapModeRepeat &&
                              object->m_minFilter != ETextureFilteringMinNearest &&
                              object->m_magFilter != ETextureFilteringMagNearest;
        if (defaults) {
            // An object that has just gone back to the defaults still has the flag set and is kept
            // out of the batch. It passes here once, which clears the flag, and can be batched
            // from its next draw.
            if (object->m_samplerStateApplied) {
                object->m_samplerStateApplied = false;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            }
            return;
        }
        object->m_samplerStateApplied = true;
        // A wrap value other than these two leaves the texture's wrap parameters as they are; the
        // filters below work alike.
        if (object->m_wrapMode == ETextureWrapModeClamp || object->m_wrapMode == ETextureWrapModeRepeat) {
            const GLint wrap = object->m_wrapMode == ETextureWrapModeRepeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        }
        if (object->m_minFilter == ETextureFilteringMinNearest || object->m_minFilter == ETextureFilteringMinLinear)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                            object->m_minFilter == ETextureFilteringMinNearest ? GL_NEAREST : GL_LINEAR);
        if (object->m_magFilter == ETextureFilteringMagNearest || object->m_magFilter == ETextureFilteringMagLinear)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                            object->m_magFilter == ETextureFilteringMagNearest ? GL_NEAREST : GL_LINEAR);
    }
}

// Must run before the fixed pipeline draws again or another layout is set up: an array left on
// would still be read through the pointer of an earlier surface. The -1 marks a free slot, so a
// second call does nothing.
void RenderSystemOGL::disableShaderAttribs() {
    for (int& location : m_enabledAttribs) {
        if (location >= 0) glDisableVertexAttribArray(static_cast<GLuint>(location));
        location = -1;
    }
}

// A surface without a texture passes and is drawn in its plain colour; one whose texture is not
// ready is skipped for now and is asked again at the next draw.
bool RenderSystemOGL::isSurfaceDrawn(const Surface* surface) {
    Texture* texture = surface->getTexture();
    if (!surface->getVertices() || (texture && !texture->isReady())) return false;
    // A texture without pixels (its file was missing or undecodable) shows nothing rather
    // than an untextured block.
    if (texture && texture->getHandleUnchecked() == 0) return false;
    // Arrays that do not fit together never reach the driver.
    if (surface->isDrawable()) return true;
    // As many texture coordinates as vertices, or drawing would read past the shorter array;
    // said once until the arrays are set again.
    const Surface& skipped = *surface;
    if (skipped.getTexCoords() && skipped.getTexCoordsCount() != skipped.getVerticesCount() &&
        skipped.isFirstSkipReport())
        reportAssertion("surface.getTexCoordsCount() == surface.getVerticesCount()", __FILE__, __LINE__,
                        __PRETTY_FUNCTION__);
    return false;
}

void RenderSystemOGL::setBatchingEnabled(bool enabled) {
    // Pending points are drawn first, so they stay beneath whatever is drawn after the switch.
    flushBatch();
    m_batchingEnabled = enabled;
}

// The tests that refuse an object come before the first point is added, so false leaves the batch
// as it was and render() can draw the whole object. True means handled, even when none of its
// surfaces had anything to draw.
bool RenderSystemOGL::appendToBatch(RenderedObject* object) {
    if (!m_batchingEnabled || m_3dMode != 0) return false;
    // A matrix with depth or perspective terms keeps the GL path.
    const float* m = object->m_worldMatrix.m;
    // These are the terms that would give a flat point a depth or a w other than 1. The third
    // column (m[8] to m[11]) is not tested, because it is multiplied by z, which is 0 here.
    if (m[2] != 0.f || m[6] != 0.f || m[14] != 0.f || m[3] != 0.f || m[7] != 0.f || m[15] != 1.f) return false;
    // Points are collected in clip coordinates and drawn through identity matrices: each one is
    // taken through projection x world, the product formed and applied in the GL's own order
    // of operations, so that it lands on the same value to the bit as through the GL matrices.
    if (m_batchIndices.empty()) glGetFloatv(GL_PROJECTION_MATRIX, m_batchProjection);
    const float* p = m_batchProjection;
    // With this bottom row w stays 1, so x and y are enough to store for a point.
    if (p[3] != 0.f || p[7] != 0.f || p[11] != 0.f || p[15] != 1.f) return false;
    // Sampler settings other than the defaults change texture parameters: own path.
    if (object->m_samplerStateApplied || object->m_wrapMode == ETextureWrapModeRepeat ||
        object->m_minFilter == ETextureFilteringMinNearest || object->m_magFilter == ETextureFilteringMagNearest)
        return false;
    // All surfaces are looked at before one is taken. Refusing halfway would leave the first ones
    // in the batch, and render() would then draw them a second time.
    for (const Surface* surface : object->m_surfaces) {
        Shader* shader = surface->getShader();
        if (shader && m_useShaders && shader->getProgram() != 0 && isSurfaceDrawn(surface)) return false;
    }
    const int blendMode = object->m_blendMode;
    const Colorf& color = object->m_color;
    const bool vertexColors = m_vertexColorRun;
    for (const Surface* surface : object->m_surfaces) {
        if (!isSurfaceDrawn(surface)) continue;
        const uint32_t count = surface->getVerticesCount();
        // Without indices the points form a fan of count - 2 triangles: 4 points give 6 indices, 6
        // points give 12. The test for 3 keeps the unsigned subtraction from wrapping round.
        const uint32_t indexCount = surface->getIndices() ? surface->getIndicesCount() : (count >= 3 ? 3 * (count - 2) : 0);
        if (indexCount == 0) continue;
        Texture* texture = surface->getTexture();
        const Handle handle = texture ? texture->getHandle() : 0;
        // One draw call has one state, so a difference draws what is pending first. Colours count
        // only when they are not stored per point. The projection read above stays valid, because
        // flushBatch loads it back into GL.
        if (!m_batchIndices.empty() &&
            (handle != m_batchState.texture || blendMode != m_batchState.blendMode ||
             vertexColors != m_batchState.vertexColors || (!vertexColors && !(color == m_batchState.color))))
            flushBatch();
        m_batchState.texture = handle;
        m_batchState.blendMode = blendMode;
        m_batchState.color = color;
        m_batchState.vertexColors = vertexColors;
        if (vertexColors) {
            // The object's colour is repeated for each of its points, which lets objects of
            // different colours share one call. The array has to grow by the same count as the
            // vertices, since GL reads both with the same index.
            const size_t colorBase = m_batchColors.size();
            m_batchColors.resize(colorBase + 4 * static_cast<size_t>(count));
            float* rgba = m_batchColors.data() + colorBase;
            for (uint32_t i = 0; i < count; ++i, rgba += 4) {
                rgba[0] = color.r;
                rgba[1] = color.g;
                rgba[2] = color.b;
                rgba[3] = color.a;
            }
        }

        // (projection x world)(row, column), both stored by columns, summed over k in order.
        float c[2][3];
        for (int row = 0; row < 2; ++row)
            for (int k = 0, column = 0; column < 4; ++column) {
                // Column 2 belongs to z, which is 0, so columns 0, 1 and 3 go to c[row][0], [1]
                // and [2]. With a projection of x scale 0.01 and x offset -1, and a world offset
                // of 5, c[0] is 0.01, 0, -0.95, and a point at x = 10 lands at -0.85.
                if (column == 2) continue;
                c[row][k++] = p[row] * m[4 * column] + p[4 + row] * m[4 * column + 1] + p[8 + row] * m[4 * column + 2] +
                              p[12 + row] * m[4 * column + 3];
            }
        // The surface's indices count from its own first point and are shifted by the points
        // already collected: with 16 floats stored, first is 4, and indices 0, 1, 2 become 4, 5,
        // 6. The batch uses 32-bit indices, so it can outgrow the surfaces' 16-bit range.
        const uint32_t first = static_cast<uint32_t>(m_batchVertices.size() / 4);
        const Vector2<float>* points = surface->getVertices();
        const Vector2<float>* texCoords = surface->getTexCoords();
        const size_t vertexBase = m_batchVertices.size();
        m_batchVertices.resize(vertexBase + 4 * static_cast<size_t>(count));
        float* out = m_batchVertices.data() + vertexBase;
        for (uint32_t i = 0; i < count; ++i, out += 4) {
            const float x = points[i].x, y = points[i].y;
            // x c0 + y c1 + 0 c2 + 1 c3.
            out[0] = x * c[0][0] + y * c[0][1] + c[0][2];
            out[1] = x * c[1][0] + y * c[1][1] + c[1][2];
            out[2] = texCoords[i].x;
            out[3] = texCoords[i].y;
        }
        const size_t indexBase = m_batchIndices.size();
        m_batchIndices.resize(indexBase + indexCount);
        uint32_t* index = m_batchIndices.data() + indexBase;
        if (const uint16_t* indices = surface->getIndices()) {
            for (uint32_t i = 0; i < indexCount; ++i) index[i] = first + indices[i];
        } else {
            // The triangle fan as its triangles, in the fan's order.
            for (uint32_t i = 1; i + 1 < count; ++i, index += 3) {
                index[0] = first;
                index[1] = first + i;
                index[2] = first + i + 1;
            }
        }
    }
    return true;
}

// Draws the collected triangles in one call and empties the batch. It uses the apply functions, as
// setBlendMode and bindTexture would call back into this one while the indices are still there and
// recurse without end.
void RenderSystemOGL::flushBatch() {
    if (m_batchIndices.empty()) return;
    // The batch is drawn by the fixed pipeline, so a program and its generic arrays left by a
    // shader surface go first.
    if (m_currentShader) {
        disableShaderAttribs();
        m_currentShader = nullptr;
        glUseProgram(0);
    }
    applyBlendMode(m_batchState.blendMode);
    if (m_batchState.vertexColors) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, m_batchColors.data());
    } else {
        applyColor(m_batchState.color);
    }
    applyTexture(m_batchState.texture);
    glMatrixMode(GL_PROJECTION);
    // The points are already in clip coordinates, so both matrices must be identity or they would
    // be transformed twice.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLsizei stride = 4 * sizeof(float);
    glVertexPointer(2, GL_FLOAT, stride, m_batchVertices.data());
    // Each point takes 16 bytes, position first, so the texture coordinates start two floats in.
    glTexCoordPointer(2, GL_FLOAT, stride, m_batchVertices.data() + 2);
    // The highest index the call may use, promised to the driver: 32 floats are 8 points, so it is
    // 7.
    const GLuint last = static_cast<GLuint>(m_batchVertices.size() / 4 - 1);
    glDrawRangeElements(GL_TRIANGLES, 0, last, static_cast<GLsizei>(m_batchIndices.size()), GL_UNSIGNED_INT,
                        m_batchIndices.data());
    ++m_surfaceDrawCount;
    checkGLError("flushBatch: glDrawRangeElements");
    glMatrixMode(GL_PROJECTION);
    // Gives back the projection the batch was collected under, which later draws of the current
    // target rely on. The model-view matrix stays identity, and render() and render3D() load their
    // own.
    glLoadMatrixf(m_batchProjection);
    glMatrixMode(GL_MODELVIEW);
    if (m_batchState.vertexColors) {
        glDisableClientState(GL_COLOR_ARRAY);
        // The current colour is undefined after drawing from a colour array: sent again next time.
        m_lastColor = Colorf(-1.f, -1.f, -1.f, -1.f);
        m_batchColors.clear();
    }
    // Clearing keeps the vectors' memory, so the next batch can fill it without allocating.
    m_batchVertices.clear();
    m_batchIndices.clear();
}

// Undoes what render3D switched on. appendToBatch refuses objects while the mode is on, so the
// first 2D object after a 3D one goes through render(), which calls this, and the following ones
// can be batched again. It does not flush, which its callers do beforehand.
void RenderSystemOGL::leave3DMode() {
    if (m_3dMode == 0) return;
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_RESCALE_NORMAL);
    glDisable(GL_COLOR_MATERIAL);
    // The projection of the current target (the window, or a texture being rendered to).
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_projectionMatrix.m);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    m_3dMode = 0;
}

// Tries the batch first. An object it refuses is drawn here surface by surface, after the pending
// batch, so objects keep the order in which they were given.
void RenderSystemOGL::render(RenderedObject* renderedObject) {
    if (!QOR_CHECK(renderedObject != NULL)) return;
    if (appendToBatch(renderedObject)) return;
    flushBatch();
    leave3DMode();
    applyBlendMode(renderedObject->m_blendMode);
    applySamplerState(renderedObject);
    // Has to come before the surfaces: the shader path passes m_lastColor on as its colour
    // uniform.
    applyColor(renderedObject->m_color);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(renderedObject->m_worldMatrix.m);

    for (Surface* surface : renderedObject->m_surfaces) {
        if (!isSurfaceDrawn(surface)) continue;
        Texture* texture = surface->getTexture();
        Shader* shader = surface->getShader();
        // A shader that has no program falls back to the fixed pipeline. appendToBatch uses the
        // same condition, so both agree on which surfaces need this path.
        const bool shaderPath = shader && m_useShaders && shader->getProgram() != 0;
        if (shaderPath) {
            if (shader != m_currentShader) {
                glUseProgram(shader->getProgram());
                m_currentShader = shader;
            }
            // Stores the texture among the shader's parameters; setShaderConsts below sends them,
            // so the order matters.
            if (texture) shader->setTexture("g_texture", texture);
            // Generic arrays of another layout are switched off before new ones go on; the
            // same layout only gets this surface's pointers.
            const int positions = shader->getVertPositionLocation();
            const int texCoords = shader->getTexCoordsLocation();
            if (m_enabledAttribs[0] != positions || m_enabledAttribs[1] != texCoords) {
                disableShaderAttribs();
                if (positions >= 0) glEnableVertexAttribArray(static_cast<GLuint>(positions));
                if (texCoords >= 0) glEnableVertexAttribArray(static_cast<GLuint>(texCoords));
                m_enabledAttribs[0] = positions;
                m_enabledAttribs[1] = texCoords;
            }
            // The pointers lead to this surface's own arrays and are set for each surface, even
            // when the layout did not change.
            if (positions >= 0)
                glVertexAttribPointer(static_cast<GLuint>(positions), 2, GL_FLOAT, GL_FALSE, 0, surface->getVertices());
            if (texCoords >= 0)
                glVertexAttribPointer(static_cast<GLuint>(texCoords), 2, GL_FLOAT, GL_FALSE, 0, surface->getTexCoords());
            if (shader->getColorLocation() >= 0)
                glUniform4f(shader->getColorLocation(), m_lastColor.r, m_lastColor.g, m_lastColor.b, m_lastColor.a);
            setShaderConsts(shader, renderedObject->m_worldMatrix, m_projectionMatrix);
        } else {
            glVertexPointer(2, GL_FLOAT, 0, surface->getVertices());
            glTexCoordPointer(2, GL_FLOAT, 0, surface->getTexCoords());
            // Coming from a shader surface, the generic arrays and the program are switched off,
            // or this surface would be drawn by that program.
            if (m_currentShader) {
                disableShaderAttribs();
                m_currentShader = nullptr;
                glUseProgram(0);
            }
            applyTexture(texture ? texture->getHandle() : 0);
        }
        ++m_surfaceDrawCount;
        // Indexed surfaces are separate triangles with 16-bit indices; the others are a fan around
        // their first point, the same shape appendToBatch spells out as triangles.
        if (surface->getIndices())
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(surface->getIndicesCount()), GL_UNSIGNED_SHORT,
                           surface->getIndices());
        else
            glDrawArrays(GL_TRIANGLE_FAN, 0, static_cast<GLsizei>(surface->getVerticesCount()));
        checkGLError("render: glDraw()");
    }
    // Sampling settings of this object live in its textures' parameters: they go back to the
    // defaults at once, or every other object drawn from the same texture (batched or not) would
    // be sampled this object's way.
    if (renderedObject->m_samplerStateApplied) {
        for (Surface* surface : renderedObject->m_surfaces) {
            Texture* texture = surface->getTexture();
            if (!texture || !texture->isReady() || texture->getHandleUnchecked() == 0) continue;
            applyTexture(texture->getHandleUnchecked());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
    }
}

// Sends each parameter to the program in use, so the caller makes the shader current first. The
// batch should be empty by then, as in render(): flushing a pending one would switch that program
// off.
void RenderSystemOGL::setShaderConsts(Shader* shader, const Matrix44& world, const Matrix44& projection) {
    if (!shader) return;
    flushBatch();
    // Texture units are handed out in the order the parameters are visited: the first texture gets
    // unit 0, the next one unit 1.
    GLint unit = 0;
    auto uploadMatrix = [this](int location, const Matrix44& matrix) {
        glUniformMatrix4fv(location, 1, GL_FALSE, matrix.m);
        checkGLError("setShaderConsts glUniformMatrix4fv");
    };
    for (const auto& entry : shader->getParameters()) {
        const Shader::Parameter& p = *entry.second;
        // A negative location means the program has no such uniform.
        if (p.location < 0) continue;
        switch (p.type) {
        case Shader::Parameter::Int: glUniform1i(p.location, p.intValue); break;
        case Shader::Parameter::Float: glUniform1f(p.location, p.floatValue); break;
        case Shader::Parameter::Matrix:
            if (p.matrixRef) glUniformMatrix4fv(p.location, 1, GL_FALSE, p.matrixRef->m);
            break;
        case Shader::Parameter::TextureType:
            // The unit has to be active before the bind, because bindTexture acts on the active
            // one. The sampler uniform takes the unit's number, not the texture's handle.
            glActiveTexture(GL_TEXTURE0 + unit);
            glUniform1i(p.location, unit);
            ++unit;
            // A texture that went away binds nothing.
            bindTexture(p.texture ? p.texture->getHandle() : 0);
            break;
        case Shader::Parameter::Semantic:
            switch (p.semantic) {
            case Shader::EMatrixWorld: uploadMatrix(p.location, world); break;
            case Shader::EMatrixProj: uploadMatrix(p.location, projection); break;
            // 2D drawing has no camera, so the view is a default-constructed matrix.
            case Shader::EMatrixView: uploadMatrix(p.location, Matrix44()); break;
            // This matrix keeps normals perpendicular to their surface under uneven scaling: a
            // world scale of 2 along x becomes 0.5 here.
            case Shader::EMatrixWorldInverseTransposed: uploadMatrix(p.location, world.inversed().transposed()); break;
            default: break;
            }
            break;
        // References are read at each draw, so the uniform follows the variable without being set
        // again. The variable has to live as long as the parameter points to it.
        case Shader::Parameter::IntByRef:
            if (p.intRef) glUniform1i(p.location, *p.intRef);
            break;
        case Shader::Parameter::FloatByRef:
            if (p.floatRef) glUniform1f(p.location, *p.floatRef);
            break;
        }
    }
    // The rest of the drawing binds textures without choosing a unit and relies on unit 0.
    glActiveTexture(GL_TEXTURE0);
}

void RenderSystemOGL::setRenderTarget(RenderedObject* object) {
    // Pending points were projected for the old target and must be drawn before the binding
    // changes.
    flushBatch();
    if (object) {
        // A capture inside a capture: the outer target is bound again when the inner one ends.
        if (bindRenderTarget(object, true)) {
            m_renderTargets.push_back(object);
            // With a mask begun in the window the stored depth is 0, so the first capture makes
            // the stack 1 deep and suspends the mask; restoreOuterTarget resumes it once the stack
            // is back at 0.
            if (m_stencilWriting && m_renderTargets.size() > m_stencilTargetDepth) suspendStencilWriting();
        } else {
            restoreOuterTarget();
        }
        return;
    }
    if (!m_renderTargets.empty()) m_renderTargets.pop_back();
    restoreOuterTarget();
}

// Removes each entry of the object from the stack, which may hold it more than once, so that no
// pointer to it is used afterwards. An object that is not a target costs no flush.
void RenderSystemOGL::forgetRenderTarget(RenderedObject* object) {
    if (!object || std::find(m_renderTargets.begin(), m_renderTargets.end(), object) == m_renderTargets.end()) return;
    // What was drawn for the object so far still goes into its texture.
    flushBatch();
    const bool current = m_renderTargets.back() == object;
    m_renderTargets.erase(std::remove(m_renderTargets.begin(), m_renderTargets.end(), object), m_renderTargets.end());
    // The stack may now be shorter than when the mask began. With two targets then and one left,
    // an uncorrected depth of 2 would let the next capture open without suspending the mask.
    if (m_stencilWriting) m_stencilTargetDepth = std::min(m_stencilTargetDepth, m_renderTargets.size());
    // When another target is innermost, GL is still bound to the right texture and nothing has to
    // change.
    if (current) restoreOuterTarget();
}

// Goes outwards through the stack and drops targets that no longer bind, for instance because
// their texture is gone. The one found is not cleared, as it already holds part of its picture.
void RenderSystemOGL::restoreOuterTarget() {
    while (!m_renderTargets.empty()) {
        if (bindRenderTarget(m_renderTargets.back(), false)) {
            if (m_stencilWriting && m_renderTargets.size() <= m_stencilTargetDepth) resumeStencilWriting();
            return;
        }
        m_renderTargets.pop_back();
    }
    if (m_stencilWriting) resumeStencilWriting();
    m_renderToTexture = false;
    if (m_frameBuffer != 0) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    const Vector2<float> size = viewportSize();
    glViewport(0, 0, static_cast<GLsizei>(size.x), static_cast<GLsizei>(size.y));
    // bindRenderTarget set a transparent clear colour for its texture, so the window's own is put
    // back.
    glClearColor(m_clearColor.r, m_clearColor.g, m_clearColor.b, m_clearColor.a);
    loadWindowProjection(true);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Returns false without having switched m_renderToTexture or the matrices; both callers then go on
// to an outer target or the window.
bool RenderSystemOGL::bindRenderTarget(RenderedObject* object, bool clear) {
    Surface* surface = object->getSurface(0);
    Texture* texture = surface ? surface->getTexture() : nullptr;
    if (!texture || !texture->isReady() || texture->getHandleUnchecked() == 0 || m_frameBuffer == 0) {
        QOR_LOG_ERROR("setRenderTarget: no ready texture or no frame buffer; drawing stays in the window.");
        return false;
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_frameBuffer);
    // One frame buffer object serves all targets: binding a target means attaching its texture in
    // place of the last one.
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                              texture->getHandleUnchecked(), 0);
    const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        QOR_LOG_ERROR("setRenderTarget: frame buffer incomplete (0x%x) for texture '%s'; drawing stays in the window.",
                      static_cast<unsigned>(status), texture->getRelativePath().c_str());
        // Detached and unbound again, as drawing into an incomplete frame buffer is a GL error and
        // shows nothing.
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        return false;
    }
    m_renderToTexture = true;
    const Vector2<int> size = texture->getOriginalSize();
    glViewport(0, 0, size.x, size.y);
    const Vector2<float> p = object->getScrPosition();
    const Vector2<float> s = object->getScrScale();
    const Vector2<float> h = object->getHotSpot();
    // Integer halves: a texture 101 texels wide gives 50.
    const float a = static_cast<float>(size.x / 2), b = static_cast<float>(size.y / 2);
    // The area covered is the object's own rectangle in the world. A texture 100 wide at x = 200
    // with scale 1 covers 200 to 300 when the hot spot is 0, and 150 to 250 when it is 50. The
    // smaller y is passed as the bottom, so the first texel row holds the top of the area.
    m_projectionMatrix = makeOrthoMatrix(p.x - a * s.x + (a - h.x), p.x + a * s.x + (a - h.x),
                                         p.y - b * s.y + (b - h.y), p.y + b * s.y + (b - h.y), -6.f, 100.f);
    m_targetOrigin = Vector2<float>(p.x - a * s.x + (a - h.x), p.y - b * s.y + (b - h.y));
    // With a scale of 2 a texel covers two world units, which gives 0.5 texels per unit.
    // enableScissorBox uses this and the origin above to place boxes inside the texture.
    m_targetTexelsPerUnit = Vector2<float>(s.x != 0.f ? 1.f / s.x : 1.f, s.y != 0.f ? 1.f / s.y : 1.f);
    m_projectionMatrix.rotateDeg(-object->getRotationDeg());
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_projectionMatrix.m);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (clear) {
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    checkGLError("setRenderTarget");
    return true;
}

// Draws a 3D object under the current camera. The first one after 2D drawing sets up the 3D state,
// which then stays until leave3DMode, so a run of objects pays for it once. Without a camera
// nothing is drawn.
void RenderSystemOGL::render3D(RenderedObject3D* object) {
    if (!QOR_CHECK(object != NULL)) return;
    flushBatch();
    Camera* camera = m_currentCamera;
    if (!camera) return;
    if (m_depthClearPending && !m_renderToTexture) {
        // The whole depth buffer, as the frame's start would have cleared it.
        if (!m_scissorBoxes.empty()) glDisable(GL_SCISSOR_TEST);
        glClear(GL_DEPTH_BUFFER_BIT);
        if (!m_scissorBoxes.empty()) glEnable(GL_SCISSOR_TEST);
        m_depthClearPending = false;
    }
    // The projection is loaded on entering the mode; the camera's view is applied for each object
    // below.
    if (m_3dMode != 1) {
        m_lightingEnabled = false;
        // With lighting on and no lights, objects would show little more than ambient light, so
        // they are then drawn in their plain colour. The flag also decides below whether normals
        // are sent.
        if (!m_lights.empty()) {
            glEnable(GL_LIGHTING);
            m_lightingEnabled = true;
        }
        glEnable(GL_DEPTH_TEST);
        // The model-view scale also changes the length of the normals and with it the brightness;
        // this setting undoes a uniform scale.
        glEnable(GL_RESCALE_NORMAL);
        // Under lighting GL ignores the current colour unless it is tied to the material, and the
        // object's colour is sent as the current colour.
        glEnable(GL_COLOR_MATERIAL);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(camera->m_projectionMatrix.m);
        checkGLError("render3D:glLoadMatrixf");
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        m_3dMode = 1;
    }
    applyColor(object->m_color);
    // Points are row vectors: the object's world transform first, then the camera's view.
    const Matrix44 modelView = object->getWorldMatrix() * camera->m_viewMatrix;
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(modelView.m);
    for (const std::shared_ptr<Surface3D>& surface : object->m_surfaces) {
        const Surface3D& mesh = *surface;
        Texture* texture = mesh.texture.get();
        if (texture && !texture->isReady()) continue;
        if (mesh.indices.empty()) {
            QOR_LOG_ERROR("render3d Indices not found");
            continue;
        }
        // Indices beyond the vertices never reach the driver.
        if (!mesh.isDrawable()) continue;
        Shader* shader = mesh.shader.get();
        if (shader && m_useShaders && shader->getProgram() != 0) {
            if (shader != m_currentShader) {
                glUseProgram(shader->getProgram());
                m_currentShader = shader;
            }
            if (texture) shader->setTexture("g_texture", texture);
            if (shader->getColorLocation() >= 0)
                glUniform4f(shader->getColorLocation(), m_lastColor.r, m_lastColor.g, m_lastColor.b, m_lastColor.a);
        } else {
            // From the mesh's GPU buffers (offsets from 0), else from its arrays.
            const bool buffers = bindMeshBuffers(mesh);
            const uint8_t* base = reinterpret_cast<const uint8_t*>(mesh.vertices.data());
            // With a buffer bound GL takes the pointer argument as a byte offset into it; without
            // one it is a real address.
            auto field = [buffers, base](size_t offset) -> const void* {
                return buffers ? reinterpret_cast<const void*>(offset) : base + offset;
            };
            glVertexPointer(3, GL_FLOAT, Surface3D::kVertexStride, field(0));
            // A vertex starts with three floats of position and three of normal, 12 bytes each, so
            // the normal is at 12 and the texture coordinates are at 24.
            glTexCoordPointer(2, GL_FLOAT, Surface3D::kVertexStride, field(24));
            if (m_lightingEnabled) {
                glEnableClientState(GL_NORMAL_ARRAY);
                glNormalPointer(GL_FLOAT, Surface3D::kVertexStride, field(12));
            }
            if (m_currentShader) {
                m_currentShader = nullptr;
                glUseProgram(0);
            }
            applyTexture(texture ? texture->getHandle() : 0);
        }
        if (m_meshBuffersBound) {
            // The null pointer is offset 0 in the bound index buffer.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_SHORT, nullptr);
            // Client arrays of the 2D drawing are read with no buffer bound.
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            m_meshBuffersBound = false;
        } else {
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_SHORT,
                           mesh.indices.data());
        }
        // Other drawing supplies no normals, so the array must not stay on.
        if (m_lightingEnabled) glDisableClientState(GL_NORMAL_ARRAY);
        checkGLError("render3D:glDrawElements");
        // Runs (off by default, see kDefault3DRunTriangles): a flush hands the triangles so far
        // to the driver, whose raster threads then draw them while the next objects are set up.
        if (m_3dRunTriangles > 0) {
            // Whole meshes are counted: with a limit of 1000, two meshes of 600 triangles reach
            // 1200 at the second one, which flushes and starts again from 0.
            m_3dRunPending += static_cast<int>(mesh.indices.size() / 3);
            if (m_3dRunPending >= m_3dRunTriangles) {
                glFlush();
                m_3dRunPending = 0;
                ++m_3dRunCount;
            }
        }
    }
}

// Buffer objects belong to GL since 1.5. On success m_meshBuffersBound tells render3D to draw by
// offsets and to unbind both buffers after the draw.
bool RenderSystemOGL::bindMeshBuffers(const Surface3D& mesh) {
    if (!GLEW_VERSION_1_5) return false;
    // A good moment for the queued deletions, since the context is current here.
    deleteReleasedMeshBuffers();
    Surface3D::GpuCopy& gpu = mesh.gpu;
    const uint32_t generation = getContextGeneration();
    if (gpu.generation != generation) {
        // Names of an older context died with it: dropped, never deleted.
        gpu.forget();
        gpu.generation = generation;
    }
    if (gpu.vertexBuffer == 0) {
        GLuint names[2] = {0, 0};
        glGenBuffers(2, names);
        // One buffer alone is of no use, so both are given back; glDeleteBuffers ignores a name of
        // 0.
        if (names[0] == 0 || names[1] == 0) {
            glDeleteBuffers(2, names);
            return false;
        }
        gpu.vertexBuffer = names[0];
        gpu.indexBuffer = names[1];
    }
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indexBuffer);
    m_meshBuffersBound = true;
    // Uploaded again only when the arrays differ from what the buffers hold (skinning, edits).
    const size_t vertexBytes = mesh.vertices.size() * sizeof(Vertex3D);
    // gpu.vertices is a CPU copy of what was last uploaded, compared byte by byte, so a change
    // made directly in the mesh's arrays is noticed without a dirty flag. The size test comes
    // first and keeps memcmp within both arrays.
    if (gpu.vertices.size() != mesh.vertices.size() ||
        (vertexBytes != 0 && std::memcmp(gpu.vertices.data(), mesh.vertices.data(), vertexBytes) != 0)) {
        // A new count needs new storage, while the same count, as in skinning, overwrites the
        // storage that is there.
        if (gpu.vertices.size() != mesh.vertices.size())
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexBytes), mesh.vertices.data(), GL_DYNAMIC_DRAW);
        else
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertexBytes), mesh.vertices.data());
        gpu.vertices = mesh.vertices;
        ++m_meshUploadCount;
    }
    const size_t indexBytes = mesh.indices.size() * sizeof(uint16_t);
    if (gpu.indices.size() != mesh.indices.size() ||
        (indexBytes != 0 && std::memcmp(gpu.indices.data(), mesh.indices.data(), indexBytes) != 0)) {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytes), mesh.indices.data(), GL_STATIC_DRAW);
        // The copy has to follow each upload, or the next draw would find a difference and upload
        // again.
        gpu.indices = mesh.indices;
    }
    checkGLError("render3D: mesh buffers");
    return true;
}

// Needs the current context of this generation: the names mean nothing in another one.
void RenderSystemOGL::deleteReleasedMeshBuffers() {
    const std::vector<uint32_t> names = TakeReleasedMeshBuffers(getContextGeneration());
    if (!names.empty()) glDeleteBuffers(static_cast<GLsizei>(names.size()), names.data());
}

void RenderSystemOGL::applyLights() {
    flushBatch();
    for (size_t i = 0; i < m_lights.size(); ++i) {
        const Light* light = m_lights[i];
        // GL numbers its lights consecutively, so the light at index 2 is GL_LIGHT2.
        const GLenum id = static_cast<GLenum>(GL_LIGHT0 + i);
        glEnable(id);
        const GLfloat diffuse[4] = {light->m_diffuse.r, light->m_diffuse.g, light->m_diffuse.b, light->m_diffuse.a};
        const GLfloat specular[4] = {light->m_specular.r, light->m_specular.g, light->m_specular.b, light->m_specular.a};
        const GLfloat ambient[4] = {light->m_ambient.r, light->m_ambient.g, light->m_ambient.b, light->m_ambient.a};
        glLightfv(id, GL_DIFFUSE, diffuse);
        glLightfv(id, GL_SPECULAR, specular);
        glLightfv(id, GL_AMBIENT, ambient);
    }
    updateLightPositions();
}

// GL multiplies a light's position by the model-view matrix at the moment it is set and keeps the
// result. It must therefore be sent again whenever the camera or a light moves.
void RenderSystemOGL::updateLightPositions() {
    flushBatch();
    if (m_lights.empty()) return;
    glMatrixMode(GL_MODELVIEW);
    for (size_t i = 0; i < m_lights.size(); ++i) {
        const Light* light = m_lights[i];
        // The fourth value is 1 for a point light, which is moved by the matrix, and 0 for other
        // types, whose vector is a direction that translation leaves alone.
        const GLfloat position[4] = {light->m_position.x, light->m_position.y, light->m_position.z,
                                     light->m_type == Light::ELightTypePoint ? 1.f : 0.f};
        glLoadIdentity();
        // Without a camera the identity loaded above stays, and the position is used as it stands.
        if (m_currentCamera) {
            const Matrix44 matrix = light->getWorldMatrix() * m_currentCamera->m_viewMatrix;
            glLoadMatrixf(matrix.m);
        }
        glLightfv(static_cast<GLenum>(GL_LIGHT0 + i), GL_POSITION, position);
    }
    glLoadIdentity();
}

// Without a window the base class gives the answer, here and for the size below.
Vector2<float> RenderSystemOGL::getWorldOrigin3D() const {
    return m_window ? m_window->getWorldOrigin() : RenderSystem::getWorldOrigin3D();
}

Vector2<float> RenderSystemOGL::getExtendedWorldSize3D() const {
    return m_window ? m_window->getExtendedWorldSize() : RenderSystem::getExtendedWorldSize3D();
}

}  // namespace QOREngine
