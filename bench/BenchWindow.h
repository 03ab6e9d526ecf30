#pragma once
// A hidden 1366 x 768 SDL2 window with an OpenGL compatibility context and the render system
// made on it, shared by the benchmarks that draw (run them under Xvfb with Mesa's software
// renderer). Swapping never waits for the display.
#include <GL/glew.h>
#include <SDL.h>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Entity/EntityManager.h"
#include "GameObjects/RenderedObject.h"
#include "Render/RenderSystemOGL.h"
#include "ResourceManager/ResourceManager.h"

namespace QOREngine {

class BenchWindow : public RenderWindow {
public:
    static constexpr int kWidth = 1366;
    static constexpr int kHeight = 768;

    BenchWindow() {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        m_window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_window) m_context = SDL_GL_CreateContext(m_window);
        if (m_context) SDL_GL_SetSwapInterval(0);
    }
    bool ok() const { return m_context != nullptr; }
    Vector2<float> getWindowSize() const override { return Vector2<float>(float(kWidth), float(kHeight)); }
    Vector2<float> getWorldOrigin() const override { return Vector2<float>(0.f, 0.f); }
    Vector2<float> getExtendedWorldSize() const override { return Vector2<float>(float(kWidth), float(kHeight)); }
    // Presenting finishes the drawing and copies nothing: the frames are timed to the point
    // where the picture is complete, as the one-call bounds beside them are.
    void swapBuffers() override { glFinish(); }

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
};

// One window and render system for the whole program (null without a display).
inline RenderSystemOGL* benchRenderSystem() {
    static std::unique_ptr<BenchWindow> window;
    static std::unique_ptr<RenderSystemOGL> system;
    if (!system) {
        window = std::make_unique<BenchWindow>();
        if (!window->ok()) return nullptr;
        system = std::make_unique<RenderSystemOGL>(window.get());
        system->init();
    }
    return system.get();
}

// The phases of frames, added up in milliseconds: update (effectors, animation, script
// handlers), pre-render (world matrices, opacity) and drawing up to the finished picture; the
// three together are the frame.
struct FrameTimes {
    double update = 0;
    double prerender = 0;
    double render = 0;
    // The update again, as processor time of the calling thread: on a shared machine the wall
    // time of the update also holds the time the thread waited for a processor.
    double updateThreadCpu = 0;
};

// Milliseconds of processor time the calling thread has used.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec * 1e-6;
}

// One frame of the entity tree as the game's main loop runs it: update, pre-render, drawing and
// presentation. With the render system's deferred swap (the main loop's way) the picture is
// finished when the next frame begins, so the next update runs while the rasteriser works:
// `render` then holds the wait for the previous picture and the submission, and the three
// phases add up to the loop's period. Without it every frame is finished before the next update. Call
// finishTimedFrames after the last frame.
inline void runTimedFrame(RenderSystemOGL* system, FrameTimes& times) {
    using Clock = std::chrono::steady_clock;
    EntityManager* manager = INSTANCE(EntityManager);
    RenderedObject* root = manager->getRoot();
    const double cpu0 = threadCpuMs();
    const auto t0 = Clock::now();
    manager->update(1.f / 60.f);
    const auto t1 = Clock::now();
    times.updateThreadCpu += threadCpuMs() - cpu0;
    root->updateGlobalState(nullptr, 1.f, false);
    const auto t2 = Clock::now();
    system->beginFrame();
    root->render();
    system->endFrame();
    system->present();
    const auto t3 = Clock::now();
    times.update += std::chrono::duration<double, std::milli>(t1 - t0).count();
    times.prerender += std::chrono::duration<double, std::milli>(t2 - t1).count();
    times.render += std::chrono::duration<double, std::milli>(t3 - t2).count();
}

// The last frame's picture, finished (its wait counted as drawing).
inline void finishTimedFrames(RenderSystemOGL* system, FrameTimes& times) {
    const auto start = std::chrono::steady_clock::now();
    system->finishPresentation();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    times.render += ms;
}

// One frame of the tree drawn without updating it: pending attachments, the pre-render pass and
// drawing.
inline void drawBenchFrame(RenderSystemOGL& system) {
    EntityManager* manager = INSTANCE(EntityManager);
    manager->reattach();
    RenderedObject* root = manager->getRoot();
    root->updateGlobalState(nullptr, 1.f, false);
    system.beginFrame();
    root->render();
    system.endFrame();
}

// A data root in a temporary folder of the given name whose Fonts/ holds links to installed
// fonts (link name, target), made the resource root with the built-in resources and the entity
// manager; the folder goes with the object.
struct BenchFontRoot {
    BenchFontRoot(const std::string& name, const std::vector<std::pair<std::string, std::string>>& fonts) {
        namespace fs = std::filesystem;
        folder = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
        fs::create_directories(folder / "Fonts");
        for (const auto& font : fonts) fs::create_symlink(font.second, folder / "Fonts" / font.first);
        INSTANCE(ResourceManager)->setRootDirectoryPath(folder.string() + "/");
        INSTANCE(ResourceManager)->createBuiltInResources();
        INSTANCE(EntityManager);
    }
    ~BenchFontRoot() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
};

inline const char* const kBenchDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace QOREngine
