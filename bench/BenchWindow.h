#pragma once
// A hidden 1366 x 768 SDL window with an OpenGL compatibility context for the benchmarks that
// draw (run under a display, e.g. xvfb-run); its world is the window, one unit per pixel.
#include <SDL.h>

#include "Render/RenderSystemOGL.h"

namespace QOREngine {

class BenchWindow : public RenderWindow {
public:
    explicit BenchWindow(const char* title) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        m_window = SDL_CreateWindow(title, 0, 0, 1366, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_window) m_context = SDL_GL_CreateContext(m_window);
    }
    bool ok() const { return m_context != nullptr; }
    Vector2<float> getWindowSize() const override { return Vector2<float>(1366.f, 768.f); }
    Vector2<float> getWorldOrigin() const override { return Vector2<float>(0.f, 0.f); }
    Vector2<float> getExtendedWorldSize() const override { return Vector2<float>(1366.f, 768.f); }
    void swapBuffers() override { SDL_GL_SwapWindow(m_window); }

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
};

}  // namespace QOREngine
