#pragma once
// Shared fixture of the GUI tests: a fresh entity manager, input dispatcher and window manager
// per test, a control that records its focus and key calls, and key and mouse injection.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Input/ScreenFocus.h"
#include "Core/Log/Log.h"
#include "GUI/ControlEntity.h"
#include "GUI/Windows/WindowEntity.h"
#include "GUI/Windows/WindowLayerEntity.h"
#include "GUI/Windows/WindowManager.h"

namespace QORGuiTest {

using namespace QOREngine;

class Journal {
public:
    std::vector<std::string> events;
    void add(const std::string& e) { events.push_back(e); }
    std::string joined() const {
        std::string out;
        for (const std::string& e : events) out += (out.empty() ? "" : " ") + e;
        return out;
    }
    void clear() { events.clear(); }
};

// A control that writes "gain:<name>", "lost:<name>", "key:<name>:<key>:<count>" and
// "scroll:<name>:<delta>" into a journal.
class RecordingControl : public ControlEntity {
public:
    RecordingControl(Journal* journal, const std::string& name) : m_journal(journal) {
        setName(name);
        setBoundingBox(Rectanglef(Vector2f(0.0f, 0.0f), Vector2f(10.0f, 10.0f)));
    }
    void onControlFocusGain(ScreenFocusInfo*) override { m_journal->add("gain:" + getName()); }
    void onControlFocusLost() override { m_journal->add("lost:" + getName()); }
    void onKeyEvent(QORKey key, int count, int character) override {
        m_journal->add("key:" + getName() + ":" + std::to_string(int(key)) + ":" + std::to_string(count));
        ControlEntity::onKeyEvent(key, count, character);
    }
    void onScroll(float delta) override {
        m_journal->add("scroll:" + getName() + ":" + std::to_string(int(delta)));
        ControlEntity::onScroll(delta);
    }

private:
    Journal* m_journal;
};

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_capture.reset(new LogBuffer());
        entities = INSTANCE(EntityManager);
        dispatcher = INSTANCE(InputDispatcher);
        windows = INSTANCE(WindowManager);
        game = entities->getGameRoot();
    }
    void TearDown() override {
        Singleton<EntityManager>::destroyInstance();
        Singleton<WindowManager>::destroyInstance();
        Singleton<InputDispatcher>::destroyInstance();
        m_capture.reset();
    }

    void frame(float dt = 0.016f) { dispatcher->processFrame(dt); }
    void key(QORKey k, bool pressed = true) { dispatcher->processKey(k, pressed, 0); }
    void tap(QORKey k) {
        key(k, true);
        key(k, false);
    }
    void moveMouse(float x, float y) { dispatcher->processMouseMove(Vector2f(x, y)); }
    // The left button with the desktop's click count (2 for the second click of a double click).
    void press(int clicks = 1) { dispatcher->processMouseButton(KeyMouseLeft, true, clicks); }
    void release(int clicks = 1) { dispatcher->processMouseButton(KeyMouseLeft, false, clicks); }
    void openPointer() { dispatcher->onWindowOpened(); }

    RecordingControl* control(const std::string& name, Entity* parent = nullptr) {
        RecordingControl* c = new RecordingControl(&journal, name);
        if (parent) c->attachTo(parent);
        return c;
    }
    // A named layer with one named window.
    WindowEntity* windowIn(WindowLayerEntity* layer, const std::string& name) {
        WindowEntity* w = layer->createWindow();
        w->setName(name);
        return w;
    }
    // A window with one control "<name>c" (registered, not focused), whose modal-focus changes go
    // into the journal as "modal+:<name>" and "modal-:<name>"; the caller makes it modal.
    WindowEntity* journaledWindow(const std::string& name) {
        WindowEntity* w = new WindowEntity();
        w->setName(name);
        w->registerControl(control(name + "c", w));
        w->onModalFocusGain.add([this](Entity* e, bool gained) {
            journal.add(std::string(gained ? "modal+:" : "modal-:") + e->getName());
        });
        return w;
    }
    bool logged(const std::string& piece) { return m_capture->getContent().find(piece) != std::string::npos; }
    bool asserted() { return logged("ASSERTION FAILED"); }

    std::unique_ptr<LogBuffer> m_capture;
    EntityManager* entities = nullptr;
    InputDispatcher* dispatcher = nullptr;
    WindowManager* windows = nullptr;
    Entity* game = nullptr;
    Journal journal;
};

}  // namespace QORGuiTest
