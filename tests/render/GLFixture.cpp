/*
 * Gives the render tests a hidden OpenGL window, helpers that build and draw an entity tree, and
 * ways to read its pixels back. GLTest makes the window and its context first, then the render
 * system that works on them, and takes them down in reverse. A test hangs objects under the entity
 * root, calls drawFrame() and compares window pixels with expected colours. DemoDataTest adds the
 * input dispatcher, script host and a 1366 x 768 world, and its frame() also moves time on.
 */
#include "GLFixture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "Scripting/ScriptManager.h"
#include "GameObjects/RenderedObject.h"
#include "GameObjects/SpriteEntity.h"
#include "Render/Surface.h"

namespace QORTest {

// World units start equal to window pixels. A failed step is recorded and ends the constructor
// early, so SetUp() asks ok() before building on the window.
TestGLWindow::TestGLWindow(int width, int height)
    : m_width(width), m_height(height), m_worldSize(static_cast<float>(width), static_cast<float>(height)) {
    // GLEW is built for GLX: keep SDL on the X11/GLX path.
    // Video is initialised once for the whole test program (re-opening the display for every
    // test is slow and occasionally refused).
    static const bool videoReady = [] {
        // The hint has to come before the video start, which is when SDL picks its driver.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }();
    if (!videoReady) {
        ADD_FAILURE() << "SDL video: " << SDL_GetError();
        return;
    }
    // SDL reads these attributes while creating the window and context, so they must be set before
    // both. The stencil bits are needed by the mask tests, and 8 bits a channel let colours be
    // compared in steps of 1/255.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    m_window = SDL_CreateWindow("render test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!m_window) {
        ADD_FAILURE() << "SDL window: " << SDL_GetError();
        return;
    }
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) {
        ADD_FAILURE() << "GL context: " << SDL_GetError();
        return;
    }
    SDL_GL_MakeCurrent(m_window, m_context);
}

TestGLWindow::~TestGLWindow() {
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
}

void GLTest::SetUp() {
    m_window = std::make_unique<TestGLWindow>(kWidth, kHeight);
    ASSERT_TRUE(m_window->ok());
    m_renderSystem = std::make_unique<QOREngine::RenderSystemOGL>(m_window.get());
    m_renderSystem->setCheckGLErrors(true);
    m_renderSystem->init();
}

// A test may end while still in the fresh context, so the first one is made current again before
// the render system and the window that owns it go.
void GLTest::TearDown() {
    if (m_freshContext) restoreContext();
    m_renderSystem.reset();
    m_window.reset();
}

// Imitates a lost context: the same window gets a second context, while the first stays alive for
// restoreContext(). On false nothing has to be restored.
bool GLTest::switchToFreshContext() {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    m_oldContext = SDL_GL_GetCurrentContext();
    m_freshContext = SDL_GL_CreateContext(window);
    if (!m_freshContext) return false;
    SDL_GL_MakeCurrent(window, m_freshContext);
    // Told only once the new context is current, because GL calls go to whichever context is
    // current.
    m_renderSystem->onContextRecreated();
    return true;
}

void GLTest::restoreContext() {
    SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), m_oldContext);
    SDL_GL_DeleteContext(m_freshContext);
    // Cleared so that TearDown() does not restore a second time.
    m_freshContext = nullptr;
    m_renderSystem->onContextRecreated();
}

// Rows come bottom first, as OpenGL returns them, unlike the top-down y of readPixel().
std::vector<uint8_t> GLTest::readWindow() const {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Pixel GLTest::readPixel(int x, int y) const {
    uint8_t rgba[4] = {};
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // OpenGL counts rows from the bottom: in a 96-pixel-high window, y = 15 reads row 80.
    glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return Pixel{rgba[0], rgba[1], rgba[2], rgba[3]};
}

// The tolerance is inclusive and applies to each channel by itself; alpha is not compared.
bool GLTest::near(const Pixel& p, int r, int g, int b, int tolerance) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

// Reads the pixel anew, so call it before anything else is drawn.
std::string GLTest::describe(int x, int y) const {
    const Pixel p = readPixel(x, y);
    std::ostringstream out;
    out << "pixel (" << x << ", " << y << ") is (" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
    return out.str();
}

// The corners run from the local origin, so x and y place the top-left corner relative to the
// parent, or to the root when parent is null.
QOREngine::RenderedObject* GLTest::quad(float x, float y, float w, float h, const QOREngine::Colorf& colour,
                                        QOREngine::Entity* parent) {
    QOREngine::RenderedObject* object = new QOREngine::RenderedObject();
    object->getSurface(0)->setVertices({{0.f, 0.f}, {0.f, h}, {w, h}, {w, 0.f}});
    object->getSurface(0)->setTexCoords({{0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}});
    object->setPosition(QOREngine::Vector2<float>(x, y));
    object->setColor(colour);
    object->attachTo(parent ? parent : INSTANCE(QOREngine::EntityManager)->getRoot());
    return object;
}

QOREngine::SpriteEntity* GLTest::sprite(QOREngine::Texture* texture, float x, float y, float degrees, float scale,
                                        QOREngine::Entity* parent) {
    using namespace QOREngine;
    SpriteEntity* object = new SpriteEntity();
    object->setTexture(texture);
    object->setPosition(Vector2<float>(x, y));
    object->setRotationDeg(degrees);
    object->setScale(Vector2<float>(scale, scale));
    object->attachTo(parent ? parent : INSTANCE(EntityManager)->getRoot());
    return object;
}

// Red grows to the right and green downwards, blue cycles through 0, 100 and 200, and every fourth
// column is partly transparent, so shifted or mirrored drawing shows. In a 4 x 4 texture, pixel
// (3, 1) is (191, 63, 100, 255).
QOREngine::Ptr<QOREngine::Texture> GLTest::gradientTexture(int w, int h) {
    using namespace QOREngine;
    Ptr<Texture> texture = CreateEmptyTexture(Vector2<int>(w, h), PixelFormatRGBA8888, "gradient");
    PixelsBuffer pixels(w, h, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.setPixel(x, y, Colorf(float(x * 255 / w), float(y * 255 / h), float((x + y) % 3 * 100),
                                         x % 4 == 0 ? 160.f : 255.f));
    texture->updateContent(pixels);
    return texture;
}

// A pixel is lit when its red, green and blue add up to more than 30: (10, 10, 10) is not, (11,
// 10, 10) is.
int GLTest::countLit(const std::vector<uint8_t>& frame) {
    int lit = 0;
    for (size_t i = 0; i + 2 < frame.size(); i += 4) lit += frame[i] + frame[i + 1] + frame[i + 2] > 30 ? 1 : 0;
    return lit;
}

// Here i is the byte offset of a pixel's red value, a multiple of 4, not a pixel number. The
// result is the largest difference of the four channels, alpha included.
int GLTest::pixelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t i) {
    int difference = 0;
    for (size_t c = 0; c < 4; ++c) difference = std::max(difference, std::abs(a[i + c] - b[i + c]));
    return difference;
}

// Tree changes are settled first, then global state is updated, then the tree is drawn. No time
// passes, unlike in DemoDataTest::frame().
void GLTest::drawFrame() {
    QOREngine::EntityManager* manager = INSTANCE(QOREngine::EntityManager);
    manager->reattach();
    QOREngine::RenderedObject* root = manager->getRoot();
    root->updateGlobalState(nullptr, 1.f, false);
    m_renderSystem->beginFrame();
    root->render();
    m_renderSystem->endFrame();
}

void DemoDataTest::SetUp() {
    GLTest::SetUp();
    m_window->setWorld(QOREngine::Vector2<float>(0.f, 0.f), QOREngine::Vector2<float>(1366.f, 768.f));
    // Must follow setWorld(), so that the viewport is set for the new world.
    m_renderSystem->resetViewport();
    INSTANCE(QOREngine::EntityManager);
    m_dispatcher = INSTANCE(QOREngine::InputDispatcher);
    INSTANCE(QOREngine::ResourceManager)->setRootDirectoryPath(std::string(QOR_GAME_DATA_DIR) + "/");
    m_host = INSTANCE(QOREngine::ScriptManager);
}

// The singletons go while the render system and context still exist, entities first, and the next
// test starts with new ones.
void DemoDataTest::TearDown() {
    QOREngine::EntityManager::destroyInstance();
    QOREngine::InputDispatcher::destroyInstance();
    QOREngine::ScriptManager::destroyInstance();
    QOREngine::ResourceManager::destroyInstance();
    GLTest::TearDown();
}

void DemoDataTest::frame(float dt) {
    m_dispatcher->processFrame(dt);
    QOREngine::RenderedObject* root = INSTANCE(QOREngine::EntityManager)->getRoot();
    root->updateGlobalState(nullptr, 1.f, false);
    m_renderSystem->beginFrame();
    root->render();
    m_renderSystem->endFrame();
}

// Scales world units to window pixels and cuts off the fraction: in a 128 x 96 window, (300, 40)
// reads pixel (28, 5). One pixel spans about 10.7 x 8 units, so finer details cannot be told
// apart.
Pixel DemoDataTest::worldPixel(float x, float y) {
    return readPixel(static_cast<int>(x * kWidth / 1366.f), static_cast<int>(y * kHeight / 768.f));
}

// Takes a single Lua expression and overwrites the global result, which tests also use themselves.
// Values come back as text, such as "true" or "nil".
std::string DemoDataTest::eval(const std::string& expression) {
    EXPECT_TRUE(m_host->doString("result = tostring(" + expression + ")")) << expression;
    return m_host->getGlobalString("result");
}

}  // namespace QORTest
