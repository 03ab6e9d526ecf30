// RenderSystemOGL: blend and texture state (the public setters draw the pending batch first), scissor boxes, stencil masks, culling, debug
// primitives and the frame counter.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Render/RenderSystemOGL.h"

namespace QOREngine {

// Sets the GL state around the drawing (blend factors, texture, scissor boxes, stencil masks,
// culling) and draws debug outlines. The public setters call flushBatch before they touch GL,
// since points collected so far must still be drawn under the old state; the apply functions leave
// the flush out because flushBatch itself calls them. Each debug shape is drawn between
// beginDebugPrimitive and endDebugPrimitive. Scissor boxes form a stack, and a stencil pass runs
// in the order enableStencil, mask drawing, useStencilMask, masked drawing, disableStencil.
void RenderSystemOGL::setBlendMode(int mode) {
    flushBatch();
    applyBlendMode(mode);
}

void RenderSystemOGL::applyBlendMode(int mode) {
    // The target is part of the key because mode 1 uses other alpha factors inside a texture: mode
    // 1 is key 1 in the window and 11 in a texture, so a change of target sends the factors again.
    // The initial key 1024 equals neither.
    const int key = mode + 10 * (m_renderToTexture ? 1 : 0);
    if (key == m_blendKey) return;
    m_blendKey = key;
    ++m_blendChangeCount;
    if (mode == 0) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    switch (mode) {
    case 1:
        // In a texture the alpha adds up, so coverage is kept for when the texture is drawn later:
        // 0.5 over 0.25 gives 0.75, where the plain factors would give 0.375.
        if (m_renderToTexture && GLEW_VERSION_1_4) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
        else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case 2: glBlendFunc(GL_ZERO, GL_SRC_COLOR); break;
    case 3: glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
    case 4: glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
    // The result is twice source times destination, so a source of 0.5 leaves the destination as
    // it is, darker values darken and brighter ones brighten.
    case 5: glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR); break;
    default: break;
    }
}

void RenderSystemOGL::bindTexture(Handle handle) {
    flushBatch();
    applyTexture(handle);
}

// Handle 0 means untextured drawing: texturing is switched off and the old binding stays. The flag
// filters the enable and disable calls, while a nonzero handle is bound each time.
void RenderSystemOGL::applyTexture(Handle handle) {
    if (handle != 0) {
        if (!m_texturingEnabled) glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, handle);
        m_texturingEnabled = true;
    } else {
        if (m_texturingEnabled) glDisable(GL_TEXTURE_2D);
        m_texturingEnabled = false;
    }
}

// ---- scissor boxes

namespace {
// A box corner in pixels, held where integer sizes, sums and differences cannot overflow: far
// beyond any window (a huge box, or a degenerate transform) is as good as the limit, and a
// coordinate that is not a number counts as 0.
Vector2<float> heldPixelCorner(const Vector2<float>& corner) {
    // Two held corners differ by at most 2^29, and adding a corner to that still fits a 32-bit
    // int.
    static constexpr float kLimit = 268435456.f;  // 2^28 pixels
    // NaN is tested first because clamp would hand it through, and converting it to int is
    // undefined.
    auto hold = [](float value) { return std::isnan(value) ? 0.f : std::clamp(value, -kLimit, kLimit); };
    return Vector2<float>(hold(corner.x), hold(corner.y));
}
}  // namespace

// Takes two opposite corners in world units, in either order, and pushes the resulting pixel box.
// Each call needs one disableScissorBox to go back to the box around it.
void RenderSystemOGL::enableScissorBox(const Vector2<float>& a, const Vector2<float>& b) {
    flushBatch();
    glEnable(GL_SCISSOR_TEST);
    checkGLError("enableScissorBox:glEnable");
    Vector2<float> low(std::min(a.x, b.x), std::min(a.y, b.y));
    Vector2<float> high(std::max(a.x, b.x), std::max(a.y, b.y));
    const Vector2<float> window = viewportSize();
    Vector2<float> origin(0.f, 0.f), world = window;
    if (m_window) {
        origin = m_window->getWorldOrigin();
        world = m_window->getExtendedWorldSize();
    }
    // Pixels per world unit: a window of 800 x 600 showing 400 x 300 units gives 2 on both axes.
    // An axis without extent uses 1 instead of dividing by 0.
    const Vector2<float> factor(world.x != 0.f ? window.x / world.x : 1.f, world.y != 0.f ? window.y / world.y : 1.f);
    ScissorBox box;
    if (m_renderToTexture) {
        // Inside a render target: texel rows start at the captured area's top.
        low = heldPixelCorner((low - m_targetOrigin) * m_targetTexelsPerUnit);
        high = heldPixelCorner((high - m_targetOrigin) * m_targetTexelsPerUnit);
        box.x = static_cast<int>(low.x);
        box.y = static_cast<int>(low.y);
        box.width = static_cast<int>(high.x - low.x);
        box.height = static_cast<int>(high.y - low.y);
    } else {
        low = heldPixelCorner((low - origin) * factor);
        high = heldPixelCorner((high - origin) * factor);
        box.x = static_cast<int>(low.x);
        box.width = static_cast<int>(high.x - low.x);
        box.height = static_cast<int>(high.y - low.y);
        // GL counts scissor rows from the bottom of the window, the world from its top. With a
        // window 600 high, a box from row 100 to row 200 has height 100 and starts at 600 - 100 -
        // 100 = 400.
        box.y = static_cast<int>(window.y - low.y - static_cast<float>(box.height));
    }
    // Boxes of the window and of a render target do not share coordinates.
    if (!m_scissorBoxes.empty() && !m_renderToTexture) {
        // A nested box can only narrow the ones around it, so the edges are intersected with each
        // box on the stack.
        int left = box.x, bottom = box.y, right = box.x + box.width, top = box.y + box.height;
        for (const ScissorBox* outer : m_scissorBoxes) {
            left = std::max(left, outer->x);
            bottom = std::max(bottom, outer->y);
            right = std::min(right, outer->x + outer->width);
            top = std::min(top, outer->y + outer->height);
        }
        box.x = left;
        box.y = bottom;
        // Boxes that do not meet would give a negative size, which glScissor rejects: an outer
        // right edge of 100 and an inner left edge of 150 give -50, held at 1.
        box.width = std::max(1, right - left);
        box.height = std::max(1, top - bottom);
    }
    glScissor(box.x, box.y, box.width, box.height);
    checkGLError("enableScissorBox:glScissor");
    // The stack owns this copy, and disableScissorBox deletes it.
    m_scissorBoxes.push_back(new ScissorBox(box));
}

// The outer box was stored in pixels and already clipped, so it is sent again as it is. Without an
// open box the call just switches the test off.
void RenderSystemOGL::disableScissorBox() {
    flushBatch();
    if (!m_scissorBoxes.empty()) {
        delete m_scissorBoxes.back();
        m_scissorBoxes.pop_back();
    }
    if (m_scissorBoxes.empty()) {
        glDisable(GL_SCISSOR_TEST);
        checkGLError("disableScissorBox:glDisable");
    } else {
        const ScissorBox* top = m_scissorBoxes.back();
        glScissor(top->x, top->y, top->width, top->height);
        checkGLError("disableScissorBox:glScissor");
    }
}

// ---- stencil masks and culling

void RenderSystemOGL::enableStencil() {
    flushBatch();
    checkGLError("enableStencil");
    resumeStencilWriting();
    checkGLError("glColorMask");
    // The test fails for each fragment, and a failure writes the reference value 1: whatever
    // passes the alpha test marks the stencil.
    glStencilFunc(GL_NEVER, 1, 0xFF);
    glStencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
    // The write mask has to be open before the clear, because glClear obeys it and useStencilMask
    // leaves it at 0.
    glStencilMask(0xFF);
    glClear(GL_STENCIL_BUFFER_BIT);
    m_stencilWriting = true;
    // setRenderTarget compares its stack with this depth to tell a capture opened during the mask
    // from one that was already open.
    m_stencilTargetDepth = m_renderTargets.size();
}

void RenderSystemOGL::suspendStencilWriting() {
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Also the first half of enableStencil. Fragments with alpha up to 0.1 are dropped before the
// stencil test, so the transparent parts of a texture leave no mark.
void RenderSystemOGL::resumeStencilWriting() {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.1f);
    glEnable(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
}

void RenderSystemOGL::useStencilMask(bool inside) {
    flushBatch();
    m_stencilWriting = false;
    glAlphaFunc(GL_EQUAL, 1.0f);
    glDisable(GL_ALPHA_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The operation set by enableStencil still replaces on failure. Without this mask, drawing
    // outside the shape would write 1 there and spoil it.
    glStencilMask(0);
    // GL_GREATER compares the reference with the stored value: 1 > 0 passes where nothing was
    // marked, 1 > 1 fails inside the mask.
    if (inside) glStencilFunc(GL_EQUAL, 1, 0xFF);
    else glStencilFunc(GL_GREATER, 1, 0xFF);
}

// Ends the test alone. Colour writes and the alpha test come back in useStencilMask, which
// therefore has to run first.
void RenderSystemOGL::disableStencil() {
    flushBatch();
    m_stencilWriting = false;
    glDisable(GL_STENCIL_TEST);
}

void RenderSystemOGL::enableCullingBackFace(bool enable) {
    flushBatch();
    if (enable) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
}

// ---- debug primitives

void RenderSystemOGL::beginDebugPrimitive() {
    flushBatch();
    beginFrame();
    // Debug drawing after 3D objects uses the 2D projection again.
    leave3DMode();
    // The shapes use the fixed pipeline, so a program left by a surface is switched off.
    if (m_useShaders && m_currentShader) {
        glUseProgram(0);
        m_currentShader = nullptr;
    }
    // Debug points have no texture coordinates. With the array left on, GL would read through the
    // pointer of an earlier surface.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    applyTexture(0);
}

// The array is on between debug shapes: flushBatch and render set its pointer without enabling it.
void RenderSystemOGL::endDebugPrimitive() {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// GL reads client arrays during the draw call, so the callers can pass arrays from their stack.
void RenderSystemOGL::drawDebugPoints(const Vector2<float>* points, int count, unsigned int primitive) {
    glVertexPointer(2, GL_FLOAT, 0, points);
    glDrawArrays(primitive, 0, count);
}

void RenderSystemOGL::applyColor(const Colorf& color) {
    if (color == m_lastColor) return;
    m_lastColor = color;
    glColor4f(color.r, color.g, color.b, color.a);
}

void RenderSystemOGL::drawLine(const Vector2<float>& a, const Vector2<float>& b) {
    beginDebugPrimitive();
    setBlendMode(0);
    applyColor(m_color);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const Vector2<float> points[2] = {a, b};
    drawDebugPoints(points, 2, GL_LINES);
    endDebugPrimitive();
}

void RenderSystemOGL::drawPoint(const Matrix44& transform, float size, const Colorf& color) {
    beginDebugPrimitive();
    setBlendMode(1);
    applyColor(color);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(transform.m);
    glPointSize(size);
    // The point is the local origin, so the transform alone places it.
    const Vector2<float> point(0.f, 0.f);
    drawDebugPoints(&point, 1, GL_POINTS);
    endDebugPrimitive();
}

void RenderSystemOGL::drawRect(const Vector2<float>& a, const Vector2<float>& b) {
    beginDebugPrimitive();
    setBlendMode(0);
    applyColor(m_color);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const Vector2<float> points[4] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
    drawDebugPoints(points, 4, GL_LINE_LOOP);
    endDebugPrimitive();
}

void RenderSystemOGL::drawRectAt(const Vector2<float>& centre, const Vector2<float>& size, float angle) {
    drawRectCentered(centre, size.x, size.y, angle);
}

void RenderSystemOGL::drawRectCentered(const Vector2<float>& c, float w, float h, float angle) {
    beginDebugPrimitive();
    setBlendMode(0);
    applyColor(m_color);
    glMatrixMode(GL_MODELVIEW);
    Matrix44 rotation;
    rotation.rotateDeg(angle);
    glLoadMatrixf(rotation.m);
    const Vector2<float> points[4] = {
        {c.x - w / 2, c.y - h / 2}, {c.x + w / 2, c.y - h / 2}, {c.x + w / 2, c.y + h / 2}, {c.x - w / 2, c.y + h / 2}};
    drawDebugPoints(points, 4, GL_LINE_LOOP);
    endDebugPrimitive();
}

void RenderSystemOGL::drawRectOutline(const Matrix44& transform, const Vector2<float> corners[4], const Colorf& color) {
    beginDebugPrimitive();
    setBlendMode(1);
    applyColor(color);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(transform.m);
    glLineWidth(1.f);
    drawDebugPoints(corners, 4, GL_LINE_LOOP);
    endDebugPrimitive();
}

void RenderSystemOGL::drawCircle(const Vector2<float>& centre, float radius) {
    beginDebugPrimitive();
    setBlendMode(0);
    applyColor(m_color);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Vector2<float> points[40];
    for (int i = 0; i < 40; ++i) {
        // 40 steps of 9 degrees make the full circle, starting at centre.y + radius; step 10 lies
        // at centre.x + radius. The line loop joins the last point to the first.
        const double theta = i * 9.0 * 3.14159265358979323846 / 180.0;
        points[i] = Vector2<float>(centre.x + radius * static_cast<float>(std::sin(theta)),
                                   centre.y + radius * static_cast<float>(std::cos(theta)));
    }
    drawDebugPoints(points, 40, GL_LINE_LOOP);
    endDebugPrimitive();
}

// Counts frames until a second has gone by, then publishes the count: four frames of 0.25 s give
// 4. Until then getFPS returns the previous value.
void RenderSystemOGL::updateFPS(float elapsed) {
    m_fpsSeconds += elapsed;
    ++m_fpsFrames;
    if (m_fpsSeconds >= 1.0f) {
        m_fps = m_fpsFrames;
        m_fpsSeconds = 0.f;
        m_fpsFrames = 0;
    }
}

}  // namespace QOREngine
