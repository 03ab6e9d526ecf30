#pragma once
// Shared pieces of the application tests: environment scoping, a recording frame driver, a
// scripted clock and an application whose game hook runs a given data folder's Init.lua.
#include <cstdlib>
#include <string>
#include <vector>

#include "Main/FrameClock.h"
#include "Main/FrameDriver.h"
#include "Main/QORApplication.h"
#include "Main/ScriptBridge.h"

namespace QORAppTest {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        if (old) {
            m_old = old;
            m_had = true;
        }
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1);
        else unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// Records every call in order as text.
class RecordingDriver : public QOREngine::IFrameDriver {
public:
    bool processFrame(float dt) override {
        frameTimes.push_back(dt);
        if (clock && workSeconds > 0) clock->sleep(workSeconds);
        return !paused;
    }
    void render() override { ++renders; }
    void clearKeyStates() override { calls.push_back("clear"); }
    void activityChanged(bool active) override { calls.push_back(active ? "active" : "inactive"); }
    void processKey(QOREngine::QORKey key, bool pressed, int character, unsigned) override {
        calls.push_back("key " + std::to_string(int(key)) + (pressed ? " down " : " up ") + std::to_string(character));
    }
    void mouseButton(QOREngine::QORKey button, bool pressed, int clicks) override {
        calls.push_back("button " + std::to_string(int(button)) + (pressed ? " down " : " up ") + std::to_string(clicks));
    }
    void processMouseMove(float x, float y) override {
        calls.push_back("move " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    void onMouseWheel(float delta) override { calls.push_back("wheel " + std::to_string(int(delta))); }
    void touch(ETouchSignalType type, float x, float y, int id) override {
        calls.push_back("touch " + std::to_string(int(type)) + " " + std::to_string(id));
    }
    int getKeyState(QOREngine::QORKey) const override { return 0; }

    // The calls other than activation bookkeeping (window events may arrive at any time).
    std::vector<std::string> inputCalls() const {
        std::vector<std::string> result;
        for (const std::string& call : calls)
            if (call != "clear" && call != "active" && call != "inactive") result.push_back(call);
        return result;
    }

    std::vector<std::string> calls;
    std::vector<float> frameTimes;
    int renders = 0;
    bool paused = false;
    QOREngine::FrameClock* clock = nullptr;
    double workSeconds = 0;
};

// A clock that only moves when it sleeps; every sleep is recorded.
class ScriptedClock : public QOREngine::FrameClock {
public:
    double now() override { return m_time; }
    void sleep(double seconds) override {
        sleeps.push_back(seconds);
        m_time += seconds;
    }
    double m_time = 100.0;
    std::vector<double> sleeps;
};

// The application with a game hook like the game's: the game functions, the string path,
// "Data/Scripts/Init.lua" and initGame.
class TestApp : public QOREngine::QORApplication {
public:
    using QORApplication::QORApplication;
    void initializeGame() override {
        QOREngine::ScriptBridge::registerGameFunctions();
        QOREngine::ScriptBridge::setGlobalString("STRINGS_FILE_PATH", "Data/Text/Strings.txt");
        QOREngine::ScriptBridge::runFile("Data/Scripts/Init.lua");
        QOREngine::ScriptBridge::callRequired("initGame");
    }
};

// The game's descriptor, windowed, with a title of its own so that tests never share a lock.
inline QOREngine::QORApplicationDescriptor testDescriptor(const std::string& title) {
    QOREngine::QORApplicationDescriptor d;
    d.m_title = title;
    d.m_width = 1366;
    d.m_height = 768;
    d.m_baseWorldWidth = 1024;
    d.m_baseWorldHeight = 768;
    d.m_fullscreen = false;
    return d;
}

}  // namespace QORAppTest
