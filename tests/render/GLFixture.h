#pragma once
// A real SDL2 window with an OpenGL compatibility context for render tests (run under Xvfb with
// Mesa's software renderer), the render system created on it, and pixel read-back helpers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Math/Colorf.h"
#include "Core/Pointers/RefCounted.h"
#include "Render/RenderSystemOGL.h"

namespace QOREngine {
class Entity;
class SpriteEntity;
class Texture;
class InputDispatcher;
class RenderedObject;
class ScriptManager;
}  // namespace QOREngine

namespace QORTest {

class TestGLWindow : public QOREngine::RenderWindow {
public:
    TestGLWindow(int width, int height);
    ~TestGLWindow() override;
    bool ok() const { return m_context != nullptr; }

    QOREngine::Vector2<float> getWindowSize() const override {
        return QOREngine::Vector2<float>(static_cast<float>(m_width), static_cast<float>(m_height));
    }
    QOREngine::Vector2<float> getWorldOrigin() const override { return m_worldOrigin; }
    QOREngine::Vector2<float> getExtendedWorldSize() const override { return m_worldSize; }
    void swapBuffers() override {
        SDL_GL_SwapWindow(m_window);
        ++m_swaps;
    }
    int swapCount() const { return m_swaps; }

    void setWorld(QOREngine::Vector2<float> origin, QOREngine::Vector2<float> size) {
        m_worldOrigin = origin;
        m_worldSize = size;
    }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    SDL_Window* m_window = nullptr;
    int m_swaps = 0;
    SDL_GLContext m_context = nullptr;
    int m_width;
    int m_height;
    QOREngine::Vector2<float> m_worldOrigin;
    QOREngine::Vector2<float> m_worldSize;
};

struct Pixel {
    int r, g, b, a;
};

// The fixture: a 128 x 96 window whose world is the same size (one world unit = one pixel),
// the render system initialised with GL error checking on.
class GLTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 96;

    void SetUp() override;
    void TearDown() override;

    // Pixel at window position (x, y) with y growing downwards like the world.
    Pixel readPixel(int x, int y) const;
    // The whole window as RGBA bytes, bottom row first.
    std::vector<uint8_t> readWindow() const;
    static bool near(const Pixel& p, int r, int g, int b, int tolerance = 3);
    // One frame of the entity tree as the game draws it: the deferred operations, the
    // pre-render pass from the root, then the root's drawing between begin and end of frame.
    void drawFrame();
    std::string describe(int x, int y) const;
    // A w x h untextured quad with its top-left corner at the object's position, attached to the
    // parent (the entity manager's root when null).
    static QOREngine::RenderedObject* quad(float x, float y, float w, float h, const QOREngine::Colorf& colour,
                                           QOREngine::Entity* parent = nullptr);
    // A sprite of the texture at (x, y), turned and scaled, attached to the parent (the entity
    // manager's root when null).
    static QOREngine::SpriteEntity* sprite(QOREngine::Texture* texture, float x, float y, float degrees, float scale,
                                           QOREngine::Entity* parent = nullptr);
    // A w x h picture of colour gradients with alpha (any size, powers of two or not).
    static QOREngine::Ptr<QOREngine::Texture> gradientTexture(int w, int h);
    // The pixels of an RGBA frame that are not the black background.
    static int countLit(const std::vector<uint8_t>& frame);
    // The largest difference of one channel between two RGBA frames at byte offset i.
    static int pixelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t i);

    // Makes a new context current, sharing nothing with the old one (as a screen-mode change
    // that re-creates the window does), and tells the render system; false when none is made.
    // restoreContext makes the old one current again and tells the render system too.
    bool switchToFreshContext();
    void restoreContext();

    std::unique_ptr<TestGLWindow> m_window;
    std::unique_ptr<QOREngine::RenderSystemOGL> m_renderSystem;
    SDL_GLContext m_oldContext = nullptr;
    SDL_GLContext m_freshContext = nullptr;
};

// The game's own data (game/Data) under the real script host: the window shows the whole
// 1366 x 768 world scaled down, frames run through the input dispatcher as in the game.
class DemoDataTest : public GLTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // One game frame: the dispatcher's update (post-loading, tree update, deferred operations),
    // the pre-render pass and the drawing.
    void frame(float dt = 0.05f);
    // Window pixel of a world point.
    Pixel worldPixel(float x, float y);
    Pixel worldPixel(const QOREngine::Vector2<float>& p) { return worldPixel(p.x, p.y); }
    // tostring() of a Lua expression evaluated in the script host.
    std::string eval(const std::string& expression);

    QOREngine::InputDispatcher* m_dispatcher = nullptr;
    QOREngine::ScriptManager* m_host = nullptr;
};

#define EXPECT_PIXEL(x, y, r, g, b) \
    EXPECT_TRUE(near(readPixel((x), (y)), (r), (g), (b))) << describe((x), (y))

}  // namespace QORTest
