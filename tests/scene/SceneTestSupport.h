#pragma once
// Shared fixture of the scene tests: a fresh entity manager and input dispatcher per test,
// boxes that can be hit, and a recorder of notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Entity/Effectors/Effector.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Input/ScreenFocus.h"
#include "Core/Log/Log.h"
#include "GameObjects/RenderedObject.h"

namespace QORSceneTest {

using namespace QOREngine;

// Everything logged while it lives, readable as text (nothing reaches stdout).
class LogCapture {
public:
    std::string text() { return m_buffer.getContent(); }
    bool hasAssertion() { return text().find("ASSERTION FAILED") != std::string::npos; }
    bool contains(const std::string& piece) { return text().find(piece) != std::string::npos; }

private:
    LogBuffer m_buffer;
};

class Recorder {
public:
    std::vector<std::string> events;
    std::string joined() const {
        std::string out;
        for (const std::string& e : events) out += (out.empty() ? "" : " ") + e;
        return out;
    }
    void clear() { events.clear(); }
    void add(const std::string& e) { events.push_back(e); }

    // Records "<event>:<responder name>" (with the notification's first argument) for the
    // listed input events of the responder.
    void watch(InputResponder* responder, std::initializer_list<InputEvent> inputEvents) {
        for (InputEvent event : inputEvents) {
            const std::string name = InputResponder::getEventPropertyName(event);
            responder->notificationFor(event).add([this, name](Entity* entity, ScreenFocusInfo*) {
                add(name + ":" + (entity ? entity->getName() : std::string("?")));
            });
        }
    }
    void watchAll(InputResponder* responder) {
        std::initializer_list<InputEvent> all = {
            EInputFocusIn,       EInputFocusOut,        EInputClickBegin,  EInputClickEnd,
            EInputRightClickBegin, EInputRightClickEnd, EInputDragFocusIn, EInputDragFocusOut,
            EInputDragFinish,    EInputDragAbort,       EInputDragClickBegin, EInputDragClickEnd,
            EInputDragRightClickBegin, EInputDragRightClickEnd};
        watch(responder, all);
    }
};

// An effector that records its updates.
class RecordingEffector : public Effector {
public:
    RecordingEffector(Recorder* recorder, const std::string& name) : m_recorder(recorder), m_name(name) {}
    void update(float) override { m_recorder->add("effector:" + m_name); }

private:
    Recorder* m_recorder;
    std::string m_name;
};

// A rendered object that records its drawing.
class DrawnBox : public RenderedObject {
public:
    explicit DrawnBox(Recorder* recorder) : m_recorder(recorder) {}
    void drawSelf() override { m_recorder->add("draw:" + getName()); }

private:
    Recorder* m_recorder;
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_capture.reset(new LogCapture());
        manager = INSTANCE(EntityManager);
        dispatcher = INSTANCE(InputDispatcher);
        game = manager->getGameRoot();
    }
    void TearDown() override {
        Singleton<EntityManager>::destroyInstance();
        Singleton<InputDispatcher>::destroyInstance();
        m_capture.reset();
    }

    void frame(float dt = 0.016f) { dispatcher->processFrame(dt); }

    // A w x h box at (x, y) in its parent, attached to parent (deferred when parent is live).
    RenderedObject* box(const std::string& name, Entity* parent, float x, float y, float w, float h,
                        float order = 0.0f) {
        RenderedObject* object = recorderBox ? new DrawnBox(&rec) : new RenderedObject();
        object->setName(name);
        object->setPosition(Vector2f(x, y));
        object->setBoundingBox(Rectanglef(Vector2f(0.0f, 0.0f), Vector2f(w, h)));
        if (order != 0.0f) object->setOrder(order);
        if (parent) object->attachTo(parent);
        return object;
    }

    Entity* entity(const std::string& name, Entity* parent = nullptr) {
        Entity* e = new Entity();
        e->setName(name);
        if (parent) e->attachTo(parent);
        return e;
    }

    void moveMouse(float x, float y) { dispatcher->processMouseMove(Vector2f(x, y)); }
    void press(QORKey button = KeyMouseLeft) { dispatcher->processMouseButton(button, true); }
    void release(QORKey button = KeyMouseLeft) { dispatcher->processMouseButton(button, false); }
    ScreenFocusInfo* mouseFocus() { return dispatcher->getScreenFocus(InputDispatcher::kMouseTouchId); }

    std::unique_ptr<LogCapture> m_capture;
    LogCapture& log() { return *m_capture; }
    EntityManager* manager = nullptr;
    InputDispatcher* dispatcher = nullptr;
    Entity* game = nullptr;
    Recorder rec;
    bool recorderBox = false;
};

}  // namespace QORSceneTest
