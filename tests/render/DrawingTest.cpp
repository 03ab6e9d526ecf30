// Pixel tests of the drawing path: rendered objects in the real entity tree, drawn by the
// OpenGL render system into a window under Xvfb and read back with glReadPixels.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "GLFixture.h"
#include "GameObjects/RenderedObject.h"
#include "Render/Surface.h"
#include "ResourceManager/Texture.h"
#include "support/TestSupport.h"
#include "support/faults/Faults.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

class DrawingTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        m_renderSystem->setClearColor(Colorf(0.f, 0.f, 0.f, 1.f));
    }
    void TearDown() override {
        m_textures.clear();
        EntityManager::destroyInstance();
        GLTest::TearDown();
    }

    // A 2 x 2 texture: red, green / blue, white (alpha 255), nearest filtering by its users.
    Texture* fourColourTexture() {
        Ptr<Texture> texture = CreateEmptyTexture(Vector2<int>(2, 2), PixelFormatRGBA8888, "four");
        PixelsBuffer pixels(2, 2, 0, 0);
        pixels.setPixel(0, 0, Colorf(255.f, 0.f, 0.f, 255.f));
        pixels.setPixel(1, 0, Colorf(0.f, 255.f, 0.f, 255.f));
        pixels.setPixel(0, 1, Colorf(0.f, 0.f, 255.f, 255.f));
        pixels.setPixel(1, 1, Colorf(255.f, 255.f, 255.f, 255.f));
        texture->updateContent(pixels);
        m_textures.push_back(texture);
        return texture.get();
    }

    std::vector<Ptr<Texture>> m_textures;
};

}  // namespace

TEST_F(DrawingTest, TexturedQuadAtAKnownPlace) {
    RenderedObject* object = quad(20.f, 10.f, 40.f, 40.f, Colorf(1.f, 1.f, 1.f, 1.f));
    object->getSurface(0)->setTexture(fourColourTexture());
    object->setTextureMinFilteringMode(ETextureFilteringMinNearest);
    object->setTextureMagFilteringMode(ETextureFilteringMagNearest);
    drawFrame();
    EXPECT_PIXEL(25, 15, 255, 0, 0);      // top-left quarter
    EXPECT_PIXEL(55, 15, 0, 255, 0);      // top-right
    EXPECT_PIXEL(25, 45, 0, 0, 255);      // bottom-left
    EXPECT_PIXEL(55, 45, 255, 255, 255);  // bottom-right
    EXPECT_PIXEL(19, 15, 0, 0, 0);        // just outside
    EXPECT_PIXEL(61, 45, 0, 0, 0);
    EXPECT_PIXEL(25, 51, 0, 0, 0);
}

TEST_F(DrawingTest, ColourModulatesTheTextureAndUntexturedSurfacesUseTheColour) {
    RenderedObject* textured = quad(0.f, 0.f, 20.f, 20.f, Colorf(1.f, 0.5f, 1.f, 1.f));
    textured->getSurface(0)->setTexture(fourColourTexture());
    textured->setTextureMagFilteringMode(ETextureFilteringMagNearest);
    quad(40.f, 40.f, 10.f, 10.f, Colorf(0.f, 0.f, 1.f, 1.f));
    drawFrame();
    EXPECT_PIXEL(15, 15, 255, 128, 255);
    EXPECT_PIXEL(45, 45, 0, 0, 255);
}

TEST_F(DrawingTest, BlendModes) {
    const struct {
        EBlendMode mode;
        Colorf colour;
        int r, g, b;
    } cases[] = {
        // Background (200, 100, 50) everywhere under the tested quad.
        {EBlendModeDisable, Colorf(1.f, 0.f, 0.f, 0.5f), 255, 0, 0},
        {EBlendModeDefault, Colorf(1.f, 0.f, 0.f, 0.5f), 228, 50, 25},
        {EBlendModeColorMul, Colorf(0.5f, 1.f, 0.f, 1.f), 100, 100, 0},
        {EBlendModeColorAdd, Colorf(0.f, 0.4f, 0.4f, 0.5f), 200, 151, 101},
        {EBlendModePremultipliedAlpha, Colorf(0.2f, 0.2f, 0.2f, 0.5f), 151, 101, 76},
        {EBlendModeOverlay, Colorf(0.5f, 0.5f, 0.5f, 1.f), 200, 100, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        RenderedObject* background = quad(0.f, 0.f, 128.f, 96.f, Colorf(200.f / 255, 100.f / 255, 50.f / 255, 1.f));
        RenderedObject* top = quad(10.f, 10.f, 20.f, 20.f, c.colour);
        top->setBlend(c.mode);
        drawFrame();
        EXPECT_TRUE(near(readPixel(20, 20), c.r, c.g, c.b, 3)) << describe(20, 20);
        EXPECT_PIXEL(60, 60, 200, 100, 50);
        background->destroy();
        top->destroy();
        INSTANCE(EntityManager)->reattach();
    }
}

TEST_F(DrawingTest, OpacityIsCarriedToChildrenAndHidesBelowTheThreshold) {
    RenderedObject* parent = quad(0.f, 0.f, 40.f, 40.f, Colorf(1.f, 1.f, 1.f, 1.f));
    quad(60.f, 0.f, 20.f, 20.f, Colorf(1.f, 1.f, 1.f, 1.f), parent);
    parent->setOpacity(0.5f);
    int shown = 0, hidden = 0;
    parent->onChangeVisibility.add([&](bool visible) { (visible ? shown : hidden)++; });
    drawFrame();
    EXPECT_PIXEL(10, 10, 128, 128, 128);
    EXPECT_PIXEL(70, 10, 128, 128, 128);  // the child takes the parent's opacity
    EXPECT_EQ(hidden, 0);

    parent->setOpacity(0.005f);
    drawFrame();
    EXPECT_PIXEL(10, 10, 0, 0, 0);
    EXPECT_PIXEL(70, 10, 0, 0, 0);
    EXPECT_EQ(hidden, 1);
    drawFrame();
    EXPECT_EQ(hidden, 1);
    parent->setOpacity(1.f);
    drawFrame();
    EXPECT_EQ(shown, 1);
    EXPECT_PIXEL(70, 10, 255, 255, 255);

    // A colour alpha of 0.01 x opacity 0.5 skips only the object's own drawing.
    parent->setColor(Colorf(1.f, 1.f, 1.f, 0.01f));
    parent->setOpacity(0.5f);
    drawFrame();
    EXPECT_PIXEL(10, 10, 0, 0, 0);
    EXPECT_PIXEL(70, 10, 128, 128, 128);
}

TEST_F(DrawingTest, ScissorBoxClipsTheObjectAndItsChildren) {
    RenderedObject* clip = quad(10.f, 10.f, 100.f, 80.f, Colorf(0.f, 1.f, 0.f, 1.f));
    clip->setScissorBox(Vector2<float>(0.f, 0.f), Vector2<float>(30.f, 20.f));
    quad(0.f, 0.f, 100.f, 80.f, Colorf(1.f, 0.f, 0.f, 1.f), clip);
    drawFrame();
    EXPECT_PIXEL(15, 15, 255, 0, 0);   // inside: the child over its parent
    EXPECT_PIXEL(38, 28, 255, 0, 0);
    EXPECT_PIXEL(42, 15, 0, 0, 0);     // right of the box
    EXPECT_PIXEL(15, 32, 0, 0, 0);     // below the box
    GLboolean scissorOn = GL_TRUE;
    glGetBooleanv(GL_SCISSOR_TEST, &scissorOn);
    EXPECT_EQ(scissorOn, GL_FALSE);
    EXPECT_TRUE(m_renderSystem->getScissorBoxes().empty());
}

TEST_F(DrawingTest, ScissorBoxInAWorldThatIsNotTheWindow) {
    // A world of 256 x 192 units from (-10, -20) shown in the 128 x 96 window: one unit is half
    // a pixel, and the scissor box must be converted the same way as the drawing.
    m_window->setWorld(Vector2<float>(-10.f, -20.f), Vector2<float>(256.f, 192.f));
    m_renderSystem->resetViewport();
    RenderedObject* clip = quad(30.f, 40.f, 0.f, 0.f, Colorf(1.f, 1.f, 1.f, 1.f));
    clip->setScissorBox(Vector2<float>(0.f, 0.f), Vector2<float>(60.f, 40.f));
    quad(-40.f, -60.f, 256.f, 192.f, Colorf(1.f, 0.f, 0.f, 1.f), clip);  // the whole world
    drawFrame();
    // World x 30..90, y 40..80 is window x 20..50, y 30..50.
    EXPECT_PIXEL(21, 31, 255, 0, 0);
    EXPECT_PIXEL(48, 48, 255, 0, 0);
    EXPECT_PIXEL(18, 40, 0, 0, 0);
    EXPECT_PIXEL(52, 40, 0, 0, 0);
    EXPECT_PIXEL(35, 28, 0, 0, 0);
    EXPECT_PIXEL(35, 52, 0, 0, 0);
}

TEST_F(DrawingTest, NestedScissorBoxes) {
    const struct {
        const char* name;
        Vector2<float> a, b;
        int x, y, w, h;
    } cases[] = {
        {"inside", {20.f, 20.f}, {40.f, 30.f}, 20, 96 - 30, 20, 10},
        {"overlapping", {50.f, 20.f}, {100.f, 40.f}, 50, 96 - 40, 10, 20},
        {"disjoint", {100.f, 80.f}, {120.f, 90.f}, 100, 56, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_renderSystem->enableScissorBox(Vector2<float>(10.f, 10.f), Vector2<float>(60.f, 40.f));
        m_renderSystem->enableScissorBox(c.a, c.b);
        GLint box[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_EQ(box[0], c.x);
        EXPECT_EQ(box[1], c.y);
        EXPECT_EQ(box[2], c.w);
        EXPECT_EQ(box[3], c.h);
        m_renderSystem->disableScissorBox();
        glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_EQ(box[0], 10);
        EXPECT_EQ(box[1], 96 - 40);
        EXPECT_EQ(box[2], 50);
        m_renderSystem->disableScissorBox();
        GLboolean on = GL_TRUE;
        glGetBooleanv(GL_SCISSOR_TEST, &on);
        EXPECT_EQ(on, GL_FALSE);
    }
}

TEST_F(DrawingTest, StencilMaskInsideAndOutside) {
    for (bool inside : {true, false}) {
        SCOPED_TRACE(inside ? "inside" : "outside");
        RenderedObject* mask = quad(0.f, 0.f, 64.f, 96.f, Colorf(1.f, 1.f, 1.f, 1.f));
        RenderedObject* user = quad(0.f, 0.f, 128.f, 96.f, Colorf(1.f, 1.f, 0.f, 1.f));
        user->setMaskObject(mask);
        user->setMaskInside(inside);
        drawFrame();
        // The mask itself is never drawn in the normal pass.
        EXPECT_PIXEL(30, 40, inside ? 255 : 0, inside ? 255 : 0, 0);
        EXPECT_PIXEL(100, 40, inside ? 0 : 255, inside ? 0 : 255, 0);
        user->destroy();
        mask->destroy();
        INSTANCE(EntityManager)->reattach();
    }
}

TEST_F(DrawingTest, DestroyedMaskIsNeverRead) {
    RenderedObject* mask = quad(0.f, 0.f, 64.f, 96.f, Colorf(1.f, 1.f, 1.f, 1.f));
    RenderedObject* user = quad(0.f, 0.f, 128.f, 96.f, Colorf(0.f, 1.f, 1.f, 1.f));
    user->setMaskObject(mask);
    user->setMaskInside(true);
    mask->destroy();
    drawFrame();  // the manager deletes the mask here; the user forgets it
    EXPECT_EQ(user->getMaskObject(), nullptr);
    drawFrame();
    EXPECT_PIXEL(100, 40, 0, 255, 255);
}

TEST_F(DrawingTest, ParentRotationAndScaleReachChildren) {
    // Parent at (64, 48), rotated 90 degrees clockwise, scaled by 2. Its child is a 10 x 5 quad
    // at local (5, 0): local x runs down the screen, local y to the left, everything doubled.
    RenderedObject* parent = quad(64.f, 48.f, 0.f, 0.f, Colorf(1.f, 1.f, 1.f, 1.f));
    parent->setRotationDeg(90.f);
    parent->setScale(Vector2<float>(2.f, 2.f));
    quad(5.f, 0.f, 10.f, 5.f, Colorf(1.f, 0.f, 1.f, 1.f), parent);
    drawFrame();
    // The child covers screen x 54..64 and y 58..78.
    EXPECT_PIXEL(59, 68, 255, 0, 255);
    EXPECT_PIXEL(55, 59, 255, 0, 255);
    EXPECT_PIXEL(66, 68, 0, 0, 0);
    EXPECT_PIXEL(59, 56, 0, 0, 0);
    EXPECT_PIXEL(59, 80, 0, 0, 0);
    EXPECT_PIXEL(52, 68, 0, 0, 0);
}

TEST_F(DrawingTest, SurfacesThatCannotBeDrawnAreSkippedWhileSiblingsDraw) {
    RenderedObject* object = quad(0.f, 0.f, 40.f, 40.f, Colorf(1.f, 1.f, 1.f, 1.f));
    object->setSurfacesCount(3);
    Surface* unready = object->getSurface(0);
    Surface* broken = object->getSurface(1);
    Surface* good = object->getSurface(2);
    ASSERT_EQ(object->getSurface(3), nullptr);
    Ptr<Texture> loading(new Texture("never.png", "never.png"));  // not ready
    unready->setVertices({{0.f, 0.f}, {0.f, 20.f}, {20.f, 20.f}, {20.f, 0.f}});
    unready->setTexCoords({{0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}});
    unready->setTexture(loading.get());
    broken->setVertices({{20.f, 0.f}, {20.f, 20.f}, {40.f, 20.f}});
    broken->setTexCoords({{0.f, 0.f}, {1.f, 1.f}});  // fewer coordinates than vertices
    good->setVertices({{0.f, 20.f}, {0.f, 40.f}, {20.f, 40.f}, {20.f, 20.f}});
    good->setTexCoords({{0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}});
    EXPECT_FALSE(good->setIndices({0, 1, 9}));  // beyond the vertex count: refused
    EXPECT_FALSE(good->setIndices({0, 1}));
    EXPECT_TRUE(good->setIndices({0, 1, 2, 0, 2, 3}));
    drawFrame();
    EXPECT_PIXEL(10, 10, 0, 0, 0);
    EXPECT_PIXEL(30, 10, 0, 0, 0);
    EXPECT_PIXEL(10, 30, 255, 255, 255);
}

TEST_F(DrawingTest, BlendStateChangesOnlyOnDifference) {
    quad(0.f, 0.f, 10.f, 10.f, Colorf(1.f, 1.f, 1.f, 1.f));
    quad(20.f, 0.f, 10.f, 10.f, Colorf(1.f, 1.f, 1.f, 1.f));
    drawFrame();
    const int afterFirst = m_renderSystem->getBlendChangeCount();
    drawFrame();
    EXPECT_EQ(m_renderSystem->getBlendChangeCount(), afterFirst);  // same mode: no change at all
    // Rendering to a texture makes the next default-mode object issue its factors again.
    RenderedObject* target = new RenderedObject();
    Ptr<Texture> canvas = CreateEmptyTexture(Vector2<int>(16, 16), PixelFormatRGBA8888, "canvas");
    target->getSurface(0)->setTexture(canvas.get());
    m_renderSystem->setRenderTarget(target);
    EXPECT_TRUE(m_renderSystem->isRenderingToTexture());
    m_renderSystem->setBlendMode(EBlendModeDefault);
    EXPECT_EQ(m_renderSystem->getBlendChangeCount(), afterFirst + 1);
    m_renderSystem->setRenderTarget(nullptr);
    m_renderSystem->setBlendMode(EBlendModeDefault);
    EXPECT_EQ(m_renderSystem->getBlendChangeCount(), afterFirst + 2);
    delete target;
}

TEST_F(DrawingTest, RenderToTextureAndIncompleteTargets) {
    Ptr<Texture> canvas = CreateEmptyTexture(Vector2<int>(32, 32), PixelFormatRGBA8888, "canvas");
    RenderedObject* target = new RenderedObject();
    target->getSurface(0)->setTexture(canvas.get());
    target->setPosition(Vector2<float>(16.f, 16.f));
    target->setHotSpot(Vector2<float>(16.f, 16.f));
    m_renderSystem->beginFrame();
    m_renderSystem->setRenderTarget(target);
    RenderedObject* red = new RenderedObject();
    red->getSurface(0)->setVertices({{0.f, 0.f}, {0.f, 16.f}, {32.f, 16.f}, {32.f, 0.f}});
    red->getSurface(0)->setTexCoords({{0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}});
    red->setColor(Colorf(1.f, 0.f, 0.f, 1.f));
    red->updateWorldMatrix(nullptr);
    m_renderSystem->render(red);
    m_renderSystem->setRenderTarget(nullptr);
    const PixelsBuffer pixels = canvas->extractContent();
    EXPECT_EQ(pixels.getPixel(5, 5).r, 255.f);   // the world's top rows land in the first rows
    EXPECT_EQ(pixels.getPixel(5, 25).r, 0.f);

    // A texture without pixels (a file that failed to load) is refused; drawing stays in the window.
    Ptr<Texture> failed(new Texture("missing.png", "missing.png"));
    failed->postLoad();
    failed->setReady(true);
    target->getSurface(0)->setTexture(failed.get());
    m_renderSystem->setRenderTarget(target);
    EXPECT_FALSE(m_renderSystem->isRenderingToTexture());
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);
    delete red;
    delete target;
}

// A draw the driver cannot make for lack of memory, with the debug switch's check after each
// call: the first GL_OUT_OF_MEMORY of the run is answered where the check reads it, as wherever
// else an error is read (the players' save, with the row saying why), and the check's own row
// names the error.
TEST_F(DrawingTest, TheDebugCheckAnswersTheDriverRunningOutOfMemory) {
    quad(20.f, 10.f, 40.f, 40.f, Colorf(1.f, 1.f, 1.f, 1.f));
    LogBuffer log;
    ASSERT_EQ(qor_faults_plan("gldraw:nth=1:errno=ENOMEM"), 1);
    drawFrame();
    const long failed = qor_faults_injected();
    qor_faults_plan("");
    ASSERT_EQ(failed, 1);
    const std::string rows = log.getContent();
    const std::string why = "The graphics driver ran out of memory (GL_OUT_OF_MEMORY, ";
    ASSERT_EQ(QORTest::countOf(rows, why), 1) << rows;
    const size_t where = rows.find(why) + why.size();
    const std::string check = rows.substr(where, rows.find(')', where) - where);
    EXPECT_NE(rows.find(check + " glError GL_OUT_OF_MEMORY"), std::string::npos) << rows;
    // Drawn again, the frame has its quad: nothing else was left behind.
    drawFrame();
    EXPECT_PIXEL(25, 15, 255, 255, 255);
    EXPECT_EQ(QORTest::countOf(log.getContent(), why), 1) << log.getContent();
}
