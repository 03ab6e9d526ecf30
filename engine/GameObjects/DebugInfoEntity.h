#pragma once
// The debug overlay's state as the application drives it: shown or hidden, active or not, and its
// opacity. It only holds that state; nothing draws it (nor a frame-rate text) yet.

namespace QOREngine {

class DebugInfoEntity {
public:
    static DebugInfoEntity* instance();
    static void destroyInstance();

    void show() { m_visible = true; }
    void hide() { m_visible = false; }
    bool isVisible() const { return m_visible; }
    void setActive(bool active) { m_active = active; }
    bool isActive() const { return m_active; }
    void setOpacity(float opacity) { m_opacity = opacity; }
    float getOpacity() const { return m_opacity; }

private:
    DebugInfoEntity() = default;
    bool m_visible = true;
    bool m_active = true;
    float m_opacity = 1.0f;
};

}  // namespace QOREngine
