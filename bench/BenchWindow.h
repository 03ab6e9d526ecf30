#pragma once
// The hidden 1366 x 768 window with an OpenGL compatibility context that drawing benchmarks use
// (run under Xvfb with Mesa's software renderer), and the program's one render system on it.
#include <GL/glew.h>
#include <SDL.h>

#include <memory>

#include "Render/RenderSystemOGL.h"

namespace QORBench {

class BenchWindow : public QOREngine::RenderWindow {
public:
    BenchWindow() {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        m_window = SDL_CreateWindow("bench", 0, 0, 1366, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_window) m_context = SDL_GL_CreateContext(m_window);
    }
    bool ok() const { return m_context != nullptr; }
    QOREngine::Vector2<float> getWindowSize() const override { return QOREngine::Vector2<float>(1366.f, 768.f); }
    QOREngine::Vector2<float> getWorldOrigin() const override { return QOREngine::Vector2<float>(0.f, 0.f); }
    QOREngine::Vector2<float> getExtendedWorldSize() const override {
        return QOREngine::Vector2<float>(1366.f, 768.f);
    }
    void swapBuffers() override { SDL_GL_SwapWindow(m_window); }

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
};

// One window and render system for the whole program (null without a display).
inline QOREngine::RenderSystemOGL* renderSystem() {
    static std::unique_ptr<BenchWindow> window;
    static std::unique_ptr<QOREngine::RenderSystemOGL> system;
    if (!system) {
        window = std::make_unique<BenchWindow>();
        if (!window->ok()) return nullptr;
        system = std::make_unique<QOREngine::RenderSystemOGL>(window.get());
        system->init();
    }
    return system.get();
}

}  // namespace QORBench
