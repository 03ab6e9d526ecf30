#pragma once
// The debug overlay as the application drives it: shown or hidden, active or not, its opacity
// and its text "FPS: %1%". Drawing it under the "top" root comes with the scene graph.
#include <string>

namespace QOREngine {

class DebugInfoEntity {
public:
    static DebugInfoEntity* instance();
    static void destroyInstance();
    static bool exists();

    void show() { m_visible = true; }
    void hide() { m_visible = false; }
    bool isVisible() const { return m_visible; }
    void setActive(bool active) { m_active = active; }
    bool isActive() const { return m_active; }
    void setOpacity(float opacity) { m_opacity = opacity; }
    float getOpacity() const { return m_opacity; }
    // The overlay's text for a frame rate.
    static std::string formatText(float fps);

private:
    DebugInfoEntity() = default;
    bool m_visible = true;
    bool m_active = true;
    float m_opacity = 1.0f;
};

}  // namespace QOREngine
