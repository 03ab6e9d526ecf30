/*
 * Holds the window's applied and requested screen modes and converts between window pixels and
 * world units. Mode requests only set fields, which applyScreenMode later compares with the
 * applied state to decide whether the window must be recreated. The geometry methods build on
 * getExtendedWorldSize and the application's base size, so origins, rectangles and point
 * conversions follow one pair of sizes.
 */
#include "Main/IWindow.h"

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Main/QORApplication.h"
#include "Main/ScriptBridge.h"

namespace QOREngine {

IWindow* IWindow::m_instance = nullptr;

namespace {

// Needs a live application; the two helpers below test the instance before they call it.
const QORApplicationDescriptor& descriptor() { return QORApplication::m_instance->getApplicationDescriptor(); }
bool baseWorldAtOrigin() { return QORApplication::m_instance && descriptor().m_baseWorldAtOrigin; }
int worldSizeMode() { return QORApplication::m_instance ? descriptor().m_worldSizeMode : 0; }

}  // namespace

IWindow::IWindow(float width, float height) : m_windowSize(width, height), m_extendedWorldSize(width, height) {
    m_instance = this;
    publishScreenSize();
}

IWindow::~IWindow() {
    // A newer window may have taken the pointer, and destroying the older one must not clear it.
    if (m_instance == this) m_instance = nullptr;
}

void IWindow::publishScreenSize() const {
    // A zero width means the size still has to be worked out from the window's aspect, which needs
    // the application.
    Vector2<float> size = m_extendedWorldSize.x > 0 || !QORApplication::m_instance ? m_extendedWorldSize
                                                                                   : getExtendedWorldSize();
    ScriptBridge::setGlobalNumber("SCR_W", size.x);
    ScriptBridge::setGlobalNumber("SCR_H", size.y);
}

Vector2<float> IWindow::windowSizeOriented() const {
    return m_isRotated ? Vector2<float>(m_windowSize.y, m_windowSize.x) : m_windowSize;
}

bool IWindow::setFullscreen(bool fullscreen) {
    m_needsRecreate = true;
    m_requestedFullscreen = fullscreen;
    return true;
}

bool IWindow::setWidescreen(bool widescreen) {
    m_needsRecreate = true;
    m_requestedWidescreen = widescreen;
    return true;
}

void IWindow::applyScreenMode() {
    if (!m_needsRecreate) return;
    if (m_isFullscreen && !m_requestedFullscreen && !isWindowedModeSupported()) {
        if (QORApplication::m_instance)
            QORApplication::m_instance->displayLocalizedMessage(
                "YOUR_SCREEN_RESOLUTION_IS_NOT_SUPPORTED_FOR_WINDOWED_MODE",
                "Your screen resolution is not supported\nfor windowed game mode.");
        // The refused request is overwritten too, or the next mode request would ask for windowed
        // mode again.
        m_isFullscreen = m_requestedFullscreen = true;
        m_needsRecreate = false;
        return;
    }
    m_needsRecreate = false;
    if (m_isFullscreen == m_requestedFullscreen && m_isWidescreen == m_requestedWidescreen) return;
    // Compared before the setters below overwrite the applied state. A widescreen change alone
    // recreates the window only in fullscreen; in windowed mode it is just stored.
    bool recreateNeeded = m_isFullscreen != m_requestedFullscreen ||
                          (m_isWidescreen != m_requestedWidescreen && m_requestedFullscreen);
    setFullscreenState(m_requestedFullscreen);
    setWidescreenState(m_requestedWidescreen);
    if (recreateNeeded) recreate();
}

Vector2<float> IWindow::getExtendedWorldSize() const {
    QOR_ASSERT(m_extendedWorldSize.x >= 0.f && m_extendedWorldSize.y > 0.f);
    // The width is derived anew at each call, so it follows the window's size. The window size is
    // already oriented here, so this result is not swapped again.
    if (m_extendedWorldSize.x == 0.f && QORApplication::m_instance) {
        Vector2<float> window = windowSizeOriented();
        float aspect = window.y > 0 ? window.x / window.y : 0.f;
        return QORApplication::m_instance->getWorldSizeForAspect(aspect);
    }
    return m_isRotated ? Vector2<float>(m_extendedWorldSize.y, m_extendedWorldSize.x) : m_extendedWorldSize;
}

Vector2<float> IWindow::getBaseWorldSize() const {
    if (worldSizeMode() == 4 || !QORApplication::m_instance) return getExtendedWorldSize();
    Vector2<float> base = QORApplication::m_instance->getBaseWorldSize();
    return m_isRotated ? Vector2<float>(base.y, base.x) : base;
}

Vector2<float> IWindow::getBaseWorldOrigin() const {
    if (worldSizeMode() == 4 || baseWorldAtOrigin()) return Vector2<float>(0.f, 0.f);
    // Centres the base area in the extended one: base 1366 x 768 in 1820 x 768 gives (227, 0).
    return (getExtendedWorldSize() - getBaseWorldSize()) * 0.5f;
}

Vector2<float> IWindow::getWorldOrigin() const {
    // Here the base area keeps (0, 0) and the visible world starts at a negative offset: the same
    // sizes give (-227, 0).
    if (worldSizeMode() != 4 && baseWorldAtOrigin()) return (getBaseWorldSize() - getExtendedWorldSize()) * 0.5f;
    return Vector2<float>(0.f, 0.f);
}

Rectangle<float> IWindow::getBaseWorldRect() const { return Rectangle<float>(getBaseWorldOrigin(), getBaseWorldSize()); }

Rectangle<float> IWindow::getWorldRect() const { return Rectangle<float>(getWorldOrigin(), getExtendedWorldSize()); }

Vector2<float> IWindow::getWorldCenter() const {
    // Both cases give the middle of the base area: 683 across when it sits at the origin,
    // otherwise 910, which is 227 + 683.
    return (baseWorldAtOrigin() ? getBaseWorldSize() : getExtendedWorldSize()) * 0.5f;
}

Vector2<float> IWindow::screenToWorld(const Vector2<float>& point) const {
    Vector2<float> window = windowSizeOriented();
    Vector2<float> extended = getExtendedWorldSize();
    // An empty window gives scale 0, so every point maps to the world origin instead of dividing
    // by zero.
    float scaleX = window.x > 0 ? extended.x / window.x : 0.f;
    float scaleY = window.y > 0 ? extended.y / window.y : 0.f;
    return getWorldOrigin() + Vector2<float>(point.x * scaleX * m_contentScale, point.y * scaleY * m_contentScale);
}

Vector2<float> IWindow::worldToWindow(const Vector2<float>& point) const {
    Vector2<float> origin = getWorldOrigin();
    Vector2<float> extended = getExtendedWorldSize();
    // The origin is taken off first, so a visible world starting at -227 has its left edge at
    // pixel 0.
    return Vector2<float>((point.x - origin.x) * m_windowSize.x / extended.x,
                          (point.y - origin.y) * m_windowSize.y / extended.y);
}

}  // namespace QOREngine
