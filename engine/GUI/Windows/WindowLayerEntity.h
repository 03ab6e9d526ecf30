#pragma once
// A control holding a stack of windows: the top window (highest order, equal to the number of
// windows) receives focus, keys and wheel steps; the layer then handles them itself.
#include <vector>

#include "GUI/ControlEntity.h"

namespace QOREngine {

class WindowEntity;

class WindowLayerEntity : public ControlEntity {
public:
    WindowLayerEntity();
    ~WindowLayerEntity() override;

    // A new window attached to this layer and brought to the top.
    WindowEntity* createWindow();
    void setWindowToTop(WindowEntity* window, ScreenFocusInfo* focus);
    void unregisterWindow(WindowEntity* window);

    WindowEntity* getActiveWindow() const { return m_activeWindow; }
    const std::vector<WindowEntity*>& getWindows() const { return m_windows; }

    void onControlFocusGain(ScreenFocusInfo* focus) override;
    void onControlFocusLost() override;
    void onKeyEvent(QORKey key, int count, int character) override;
    void onScroll(float delta) override;

    std::vector<WindowEntity*> m_windows;
    WindowEntity* m_activeWindow = nullptr;

private:
    // setWindowToTop raised the top window and has not told it of its gain yet.
    bool m_focusGainPending = false;
};

}  // namespace QOREngine
