#pragma once
// The game window as the engine sees it: pixel size, the world area it shows, the applied and
// requested screen modes, the active flag, the title and the mapping between pixels and world.
#include <string>

#include "Core/Pointers/RefCounted.h"
#include "Main/WorldTypes.h"
#include "Render/RenderSystemOGL.h"

namespace QOREngine {

class IWindow : public Validated, public RenderWindow {
public:
    IWindow(float width, float height);
    ~IWindow() override;
    IWindow(const IWindow&) = delete;
    IWindow& operator=(const IWindow&) = delete;

    static IWindow* m_instance;
    // The window's base world size, or the reference 1366 x 768 before there is a window.
    static Vector2<float> currentBaseWorldSize() {
        return m_instance ? m_instance->getBaseWorldSize() : Vector2<float>(1366.f, 768.f);
    }

    virtual bool setFullscreenState(bool fullscreen) { m_isFullscreen = fullscreen; return true; }
    virtual bool setWidescreenState(bool widescreen) { m_isWidescreen = widescreen; return true; }
    virtual bool needsRecreate() const { return m_needsRecreate; }
    virtual bool isFullscreen() const { return m_isFullscreen; }
    virtual bool isWidescreen() const { return m_isWidescreen; }
    virtual bool recreate() { return true; }
    virtual bool isActive() const { return m_isActive; }
    virtual void setActive(bool active) { m_isActive = active; }
    virtual void setTitle(const std::string& title) { m_title = title; }
    virtual void setFlag(bool flag) { m_flag = flag; }
    virtual bool getFlag() const { return m_flag; }
    void swapBuffers() override {}
    virtual Vector2<float> screenToWorld(const Vector2<float>& point) const;
    virtual void setNeedsRecreate(bool needs) { m_needsRecreate = needs; }
    virtual bool isWindowedModeSupported() const { return true; }
    // Clears the client area to black and presents it.
    virtual void fillBlack() {}
    // The system window (an SDL_Window*), or null.
    virtual void* getNativeHandle() const { return nullptr; }

    // Requests, applied by applyScreenMode in the next frame.
    bool setFullscreen(bool fullscreen);
    bool setWidescreen(bool widescreen);
    bool isFullscreenRequested() const { return m_requestedFullscreen; }
    bool isWidescreenRequested() const { return m_requestedWidescreen; }
    void applyScreenMode();

    const std::string& getTitle() const { return m_title; }
    Vector2<float> getWindowSize() const override { return m_windowSize; }
    bool isRotated() const override { return m_isRotated; }
    const Vector2<float>& getMonitorSize() const { return m_monitorSize; }
    float getContentScale() const { return m_contentScale; }

    // World geometry, in world units.
    Vector2<float> getExtendedWorldSize() const override;
    Vector2<float> getBaseWorldSize() const;
    Vector2<float> getBaseWorldOrigin() const;
    Vector2<float> getWorldOrigin() const override;
    Rectangle<float> getBaseWorldRect() const;
    Rectangle<float> getWorldRect() const;
    Vector2<float> getWorldCenter() const;
    Vector2<float> worldToWindow(const Vector2<float>& point) const;

    // Sets the world sizes directly (window creation and tests).
    void setSizes(const Vector2<float>& windowSize, const Vector2<float>& extendedWorldSize) {
        m_windowSize = windowSize;
        m_extendedWorldSize = extendedWorldSize;
    }
    // Publishes SCR_W and SCR_H with the extended world size.
    void publishScreenSize() const;

protected:
    Vector2<float> windowSizeOriented() const;

    bool m_isRotated = false;
    Vector2<float> m_windowSize;
    Vector2<float> m_extendedWorldSize;
    bool m_isFullscreen = false;
    bool m_requestedFullscreen = false;
    bool m_isWidescreen = false;
    bool m_requestedWidescreen = false;
    bool m_needsRecreate = false;
    Vector2<float> m_monitorSize;
    float m_contentScale = 1.0f;
    bool m_isActive = false;
    std::string m_title;
    bool m_flag = false;
};

}  // namespace QOREngine
