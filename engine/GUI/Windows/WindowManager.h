#pragma once
// Decides which GUI element receives the keyboard and the mouse wheel: the top modal window,
// else the active window layer. Keeps the modal windows (drawn under the "gui" root) above
// everything else. It owns no entity; layers and windows keep its lists consistent from their
// destructors.
#include <string>
#include <vector>

#include "Core/Input/QORKey.h"
#include "Core/Notification/Notification.h"
#include "Core/Singleton.h"

namespace QOREngine {

class ControlEntity;
class ScreenFocusInfo;
class WindowEntity;
class WindowLayerEntity;

class WindowManager : public Singleton<WindowManager> {
public:
    // The manager when it exists, without creating it (destructors use this).
    static WindowManager* existing() { return m_instance; }

    void initSingleton() override;

    WindowLayerEntity* createLayer();
    WindowEntity* createModalWindow();
    void changeWindowModality(WindowEntity* window, bool modal);
    void setActiveLayer(WindowLayerEntity* layer, ScreenFocusInfo* focus);
    void activatePreviousLayer();
    // A layer giving up the keyboard (hiding, closing) hands it back: when `leaving` is the active
    // layer, the keyboard goes to `preferred` (the layer that had it before; compared with the
    // listed layers before it is used, so a gone one is harmless) when that one can take it, else
    // to the most recently active layer that can, else to no layer. A hidden layer never gets it.
    // Nothing changes when `leaving` is not the active layer.
    void returnKeyboard(WindowLayerEntity* leaving, WindowLayerEntity* preferred);
    // Whether a listed layer can take the keyboard: it is not being destroyed, it is visible with
    // its parents, and it is not only a container of hidden entities (as the console's layer is
    // while the console is put away: its one window holds nothing but the hidden console).
    bool canTakeKeyboard(const WindowLayerEntity* layer) const;
    void unregisterLayer(WindowLayerEntity* layer);
    ControlEntity* getKeyboardFocus();
    // The control the keys end at: down from the top modal window or the active layer, through each
    // window's focused control and a layer's top window; null when the chain ends in nothing.
    ControlEntity* getKeysTarget() const;
    WindowEntity* getServiceWindow();

    // The input dispatcher's key notification.
    void onKey(QORKey key, int count, int character);
    // A wheel step for the keyboard focus.
    void onScroll(float delta);

    // A window being destroyed: leaves the modal stack without touching the entity tree.
    void onWindowDestroyed(WindowEntity* window);

    const std::vector<WindowEntity*>& getModalWindows() const { return m_modalWindows; }
    const std::vector<WindowLayerEntity*>& getLayers() const { return m_layers; }
    WindowLayerEntity* getActiveLayer() const { return m_activeLayer; }

    std::vector<WindowEntity*> m_modalWindows;
    std::vector<WindowLayerEntity*> m_layers;
    WindowLayerEntity* m_activeLayer = nullptr;
    WindowEntity* m_serviceWindow = nullptr;

protected:
    WindowManager() = default;
    ~WindowManager() override;

private:
    void endModality(WindowEntity* window, bool destroying);
    // Whether the window is the top modal window.
    bool isTopModal(const WindowEntity* window) const;

    Connection m_keyConnection;
    std::string m_lastFocusChain;
    // The top modal window, or the active layer, was set and has not been told of its gain yet.
    bool m_modalGainPending = false;
    bool m_layerGainPending = false;
};

}  // namespace QOREngine
