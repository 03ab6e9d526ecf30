// A screen-mode change that re-creates the window and its OpenGL context (the descriptor's
// m_recreateContextOnModeChange): the game started on data of its own draws a textured sprite,
// switches to fullscreen and back, and after each re-creation the sprite still draws the same
// pixels from textures made again on the new context. Also the window icon of the game hook.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <vector>

#include "AppTestSupport.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Log/Log.h"
#include "GameObjects/RenderedObject.h"
#include "Main/IPlatform.h"
#include "Main/IWindow.h"
#include "Render/RenderSystem.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "Scripting/ScriptManager.h"
#include "Utilities/BitmapSave.h"
#include "platforms/pc/Main/DrawableSize.h"
#include "platforms/pc/Main/WindowPC.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORAppTest;

#if defined(__SANITIZE_ADDRESS__)
// The leak check of this toolchain (GCC 12's sanitizer runtime on glibc 2.36) can crash at exit
// while it walks the dynamic thread-local storage it tracked through __tls_get_addr, once the
// software GL driver has drawn textured frames in this program ("Tracer caught signal 11").
// Leaks are still checked; only that tracking is off for this test program.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

namespace {

struct Rgb {
    int r, g, b;
};

class ContextRecreationTest : public ::testing::Test {
protected:
    void SetUp() override {
        IPlatform::setMessageBoxHandler([this](const std::string& caption, const std::string& text) {
            messageBoxes.push_back(caption + "|" + text);
        });
        descriptor = testDescriptor("QOR Context Test " + std::to_string(getpid()));
        descriptor.m_recreateContextOnModeChange = true;
        // A 64 x 32 texture: the left half red, the right half blue.
        std::vector<uint8_t> pixels(64 * 32 * 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                uint8_t* p = &pixels[(y * 64 + x) * 4];
                p[0] = x < 32 ? 230 : 20;
                p[1] = 20;
                p[2] = x < 32 ? 20 : 230;
                p[3] = 255;
            }
        std::filesystem::create_directories(data.path() / "Data/Textures");
        ASSERT_TRUE(BitmapSave_PNG(pixels.data(), Vector2<int>(64, 32), (data.path() / "Data/Textures/halves.png").string()));
        QORTest::writeFile(data.path() / "Data/Scripts/Init.lua",
                           "function initGame()\n"
                           "  sprite = CreateSpriteEntityInstant('Data/Textures/halves.png')\n"
                           "  sprite:setHotSpot(0, 0)\n"
                           "  sprite:setXY(100, 100)\n"
                           "  sprite:setScale(2)\n"
                           "  RS_MAX = Platform:getRenderSystem():getMaxTextureSize()\n"
                           "end\n");
    }
    void TearDown() override {
        delete app;
        app = nullptr;
        IPlatform::setMessageBoxHandler(nullptr);
    }
    void start() {
        app = new TestApp(descriptor);
        app->getPlatform()->setResourcesDirectoryPath(data.str() + "/");
        app->initApplication();
        logFile = INSTANCE(Log)->getFileName();
    }
    IWindow* window() { return app->getPlatform()->getWindow(); }
    Uint32 windowId() { return SDL_GetWindowID(static_cast<SDL_Window*>(window()->getNativeHandle())); }

    // One frame: the game update (which applies a pending screen mode), then the tree drawn into
    // the back buffer, which is read before anything presents it.
    void frame() {
        INSTANCE(InputDispatcher)->processFrame(0.016f);
        RenderSystem* renderSystem = app->getPlatform()->getRenderSystem();
        ASSERT_NE(renderSystem, nullptr);
        RenderedObject* root = INSTANCE(EntityManager)->getRoot();
        root->updateGlobalState(nullptr, 1.f, false);
        renderSystem->beginFrame();
        root->render();
        renderSystem->endFrame();
        glFinish();
    }
    // A frame presented, as every main-loop turn does: the GL driver takes the window's new size
    // at the swap.
    void presentedFrame() {
        frame();
        app->getPlatform()->getRenderSystem()->present();
    }
    // The window pixel under a point of the sprite's parent (the root sits at the base world's
    // origin).
    Rgb pixelAt(float x, float y) {
        const Vector2<float> origin = window()->getBaseWorldOrigin();
        const Vector2<float> at = window()->worldToWindow(
            Vector2<float>(std::floor(origin.x + 0.5f) + x, std::floor(origin.y + 0.5f) + y));
        const int height = int(window()->getWindowSize().y);
        uint8_t rgba[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(int(at.x), height - 1 - int(at.y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return Rgb{rgba[0], rgba[1], rgba[2]};
    }
    // The sprite (scaled twice: 128 x 64 units from (100, 100)) shows red on its left half and
    // blue on its right half; outside it the clear colour stays.
    void expectSpriteDrawn(const char* when) {
        SCOPED_TRACE(when);
        const Rgb left = pixelAt(130.f, 130.f), right = pixelAt(200.f, 150.f), outside = pixelAt(60.f, 130.f);
        EXPECT_GT(left.r, 200) << left.r << "," << left.g << "," << left.b;
        EXPECT_LT(left.b, 60);
        EXPECT_GT(right.b, 200) << right.r << "," << right.g << "," << right.b;
        EXPECT_LT(right.r, 60);
        EXPECT_LT(outside.r + outside.b, 40) << outside.r << "," << outside.g << "," << outside.b;
    }

    QORTest::TempFolder home{"qor-ctx-home"};
    QORTest::TempFolder runtime{"qor-ctx-runtime"};
    QORTest::TempFolder data{"qor-ctx-data"};
    ScopedEnv dataHome{"XDG_DATA_HOME", home.str().c_str()};
    ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.str().c_str()};
    ScopedEnv audio{"ALSOFT_DRIVERS", "null"};
    QORApplicationDescriptor descriptor;
    TestApp* app = nullptr;
    std::string logFile;
    std::vector<std::string> messageBoxes;
};

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(ContextRecreationTest, ASpriteDrawsTheSamePixelsAfterEachReCreatedContext) {
    start();
    ASSERT_TRUE(static_cast<WindowPC*>(window())->hasContext());
    // Scripts reach the render system through the platform.
    EXPECT_EQ(ScriptManager::existing()->getGlobalNumber("RS_MAX"),
              double(app->getPlatform()->getRenderSystem()->getMaxTextureSize()));
    frame();
    frame();
    expectSpriteDrawn("first window");
    Ptr<Texture> texture = INSTANCE(ResourceManager)->getTexture("Data/Textures/halves.png", false);
    ASSERT_TRUE(texture && texture->isReady());
    const uint32_t bytes = INSTANCE(ResourceManager)->getTextureMemoryUsage();
    EXPECT_GE(bytes, texture->getDataSize());

    // Fullscreen: the window and its context are destroyed and made again in the next frame.
    const Uint32 firstId = windowId();
    const uint32_t generation = RenderSystem::getContextGeneration();
    window()->setFullscreen(true);
    presentedFrame();
    ASSERT_TRUE(window()->isFullscreen()) << (messageBoxes.empty() ? "" : messageBoxes.front());
    EXPECT_NE(windowId(), firstId);
    {
        // The viewport covers the window that exists: under Xvfb no window manager carries out
        // the fullscreen request, and the window keeps the size it was made with.
        unsigned int width = 0, height = 0;
        ASSERT_TRUE(currentDrawableSize(width, height));
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], GLint(width));
        EXPECT_EQ(viewport[3], GLint(height));
        EXPECT_EQ(window()->getWindowSize(), Vector2<float>(float(width), float(height)));
    }
    frame();
    expectSpriteDrawn("fullscreen request on a desktop without a window manager");
    EXPECT_GT(RenderSystem::getContextGeneration(), generation);
    // The texture was made again on the new context from its file.
    EXPECT_TRUE(glIsTexture(texture->getHandle()));
    PixelsBuffer texels = texture->extractContent(30, 0, 4, 1);
    EXPECT_EQ(texels.getPixel(1, 0).r, 230.f);
    EXPECT_EQ(texels.getPixel(2, 0).b, 230.f);
    EXPECT_EQ(INSTANCE(ResourceManager)->getTextureMemoryUsage(), bytes);

    // And back to the window: a third context, the same picture and the same byte count.
    const Uint32 secondId = windowId();
    window()->setFullscreen(false);
    presentedFrame();
    EXPECT_FALSE(window()->isFullscreen());
    EXPECT_NE(windowId(), secondId);
    EXPECT_EQ(window()->getWindowSize(), Vector2<float>(1366.f, 768.f));
    frame();
    expectSpriteDrawn("window again");
    EXPECT_EQ(INSTANCE(ResourceManager)->getTextureMemoryUsage(), bytes);

    const std::string log = QORTest::readFile(logFile);
    EXPECT_EQ(count(log, "Rendering context re-created."), 2u);
    EXPECT_EQ(log.find("ASSERTION FAILED"), std::string::npos);
}

// A text field that has the keys keeps the desktop's text input across a window made again (the
// layout's letters and an input method's text go on reaching it); without one the new window has
// it off.
TEST_F(ContextRecreationTest, AWindowMadeAgainHasTheTextInputAsTheFieldsAskedForIt) {
    start();
    frame();
    IPlatform* platform = app->getPlatform();
    platform->callVirtualKeyboardWithFrame(Rectangle<float>());
    ASSERT_TRUE(SDL_IsTextInputActive());
    window()->setFullscreen(true);
    presentedFrame();
    ASSERT_TRUE(window()->isFullscreen());
    EXPECT_TRUE(SDL_IsTextInputActive()) << "the window made again has the text input off";
    platform->hideVirtualKeyboard();
    EXPECT_FALSE(SDL_IsTextInputActive());
    window()->setFullscreen(false);
    presentedFrame();
    EXPECT_FALSE(SDL_IsTextInputActive()) << "the window made again has the text input on";
}

TEST_F(ContextRecreationTest, ReloadContextCommandKeepsTheContextAndThePicture) {
    descriptor.m_recreateContextOnModeChange = false;
    start();
    frame();
    Ptr<Texture> texture = INSTANCE(ResourceManager)->getTexture("Data/Textures/halves.png", false);
    ASSERT_TRUE(texture && texture->isReady());
    const uint32_t bytes = INSTANCE(ResourceManager)->getTextureMemoryUsage();
    const Uint32 id = windowId();
    int reloaded = 0;
    texture->onReloaded.add([&](Resource*) { ++reloaded; });
    app->reloadContext();
    EXPECT_EQ(reloaded, 1);
    EXPECT_EQ(windowId(), id);
    EXPECT_EQ(INSTANCE(ResourceManager)->getTextureMemoryUsage(), bytes);
    frame();
    expectSpriteDrawn("after reload_context");
}

TEST_F(ContextRecreationTest, WindowIconFromDataAndAMissingOrCorruptOneIsOnlyLogged) {
    start();
    WindowPC* pc = static_cast<WindowPC*>(window());
    // The game's own icon, from the game's data.
    INSTANCE(ResourceManager)->setRootDirectoryPath(std::string(QOR_GAME_DATA_DIR) + "/");
    EXPECT_TRUE(pc->setIconFromFile("Data/Textures/Icon/GameIcon.png"));
    EXPECT_TRUE(pc->hasIcon());
    // Bad files: a row in the log, and the icon set before stays.
    INSTANCE(ResourceManager)->setRootDirectoryPath(data.str() + "/");
    QORTest::writeFile(data.path() / "Data/Textures/broken.png", "\x89PNG\r\n\x1a\nnot really");
    const struct {
        const char* path;
        const char* row;
    } bad[] = {{"Data/Textures/none.png", "Window icon 'Data/Textures/none.png' not found."},
               {"Data/Textures/broken.png", "Window icon 'Data/Textures/broken.png' is not an RGBA PNG image."}};
    for (const auto& c : bad) {
        LogBuffer log;
        EXPECT_FALSE(pc->setIconFromFile(c.path));
        EXPECT_TRUE(pc->hasIcon());
        EXPECT_NE(log.getContent().find(c.row), std::string::npos) << log.getContent();
    }
    EXPECT_TRUE(messageBoxes.empty());
}
