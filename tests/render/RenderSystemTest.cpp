#include <GL/glew.h>

#include <thread>

#include "Core/Log/Log.h"
#include "Core/Math/Matrix44.h"
#include "GLFixture.h"
#include "support/TestSupport.h"
#include "Render/RenderSystem.h"
#include "ResourceManager/ResourceManager.h"

using namespace QOREngine;
using namespace QORTest;

TEST(UpperPOTValue, Table) {
    const struct {
        int size, expected;
    } cases[] = {{1, 1}, {2, 2}, {3, 4}, {255, 256}, {256, 256}, {257, 512}, {600, 1024}, {0, 1}, {-3, 1}};
    for (const auto& c : cases) EXPECT_EQ(UpperPOTValue(c.size), c.expected) << c.size;
}

TEST_F(GLTest, DefaultsAndInit) {
    EXPECT_EQ(RenderSystem::getInstance(), m_renderSystem.get());
    EXPECT_GE(m_renderSystem->getMaxTextureSize(), 2048u);
    EXPECT_TRUE(m_renderSystem->isTextureNonPowerOfTwoSupport());
    EXPECT_NE(m_renderSystem->getFrameBuffer(), 0u);
    // A second request keeps the same frame buffer.
    const uint32_t fbo = m_renderSystem->getFrameBuffer();
    EXPECT_TRUE(m_renderSystem->generateFrameBuffer());
    EXPECT_EQ(m_renderSystem->getFrameBuffer(), fbo);
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    EXPECT_GE(stencilBits, 8);
}

TEST_F(GLTest, ClearColourFillsTheFrame) {
    m_renderSystem->setClearColor(Colorf(1.f, 0.5f, 0.f, 1.f));
    m_renderSystem->beginFrame();
    m_renderSystem->endFrame();
    EXPECT_PIXEL(0, 0, 255, 128, 0);
    EXPECT_PIXEL(kWidth - 1, kHeight - 1, 255, 128, 0);
    EXPECT_PIXEL(64, 40, 255, 128, 0);
}

TEST_F(GLTest, DrawingNoObjectIsReportedWithTheDocumentedText) {
    LogBuffer log;
    m_renderSystem->beginFrame();
    m_renderSystem->render(nullptr);
    m_renderSystem->endFrame();
    EXPECT_NE(log.getContent().find("ASSERTION FAILED - (renderedObject != NULL)"), std::string::npos)
        << log.getContent();
}

TEST_F(GLTest, OrthoMatrixMapsTheWorldCorners) {
    const Matrix44 m = m_renderSystem->makeOrthoMatrix(0.f, 1366.f, 768.f, 0.f, -6.f, 100.f);
    const Vector2f topLeft = m.transformPoint(Vector2f(0.f, 0.f));
    const Vector2f bottomRight = m.transformPoint(Vector2f(1366.f, 768.f));
    EXPECT_NEAR(topLeft.x, -1.f, 1e-6f);
    EXPECT_NEAR(topLeft.y, 1.f, 1e-6f);
    EXPECT_NEAR(bottomRight.x, 1.f, 1e-6f);
    EXPECT_NEAR(bottomRight.y, -1.f, 1e-6f);
}

// The main loop's way: present() hands the frame to the driver and the swap waits for the next
// frame's beginning (or a window change), so the next update overlaps the rasterisation. The
// picture in the back buffer stays the one drawn until then, and a screenshot is still read
// from it at present().
TEST_F(GLTest, ADeferredSwapShowsTheFrameWhenTheNextOneBegins) {
    TempFolder folder;
    const std::string path = (folder.path() / "shot.jpg").string();
    m_renderSystem->setDeferredSwap(true);
    const int swaps = m_window->swapCount();
    m_renderSystem->setClearColor(Colorf(1.f, 0.f, 0.f, 1.f));
    m_renderSystem->beginFrame();
    m_renderSystem->endFrame();
    ASSERT_TRUE(m_renderSystem->makeScreenshot(path));
    m_renderSystem->present();
    EXPECT_TRUE(m_renderSystem->getLastScreenshotResult());
    EXPECT_TRUE(m_renderSystem->isSwapPending());
    EXPECT_EQ(m_window->swapCount(), swaps);
    EXPECT_TRUE(near(readPixel(10, 10), 255, 0, 0)) << describe(10, 10);
    // A second present (the paused loop draws and presents twice) still swaps once.
    m_renderSystem->present();
    EXPECT_EQ(m_window->swapCount(), swaps);

    m_renderSystem->setClearColor(Colorf(0.f, 0.f, 1.f, 1.f));
    m_renderSystem->beginFrame();
    EXPECT_EQ(m_window->swapCount(), swaps + 1);
    EXPECT_FALSE(m_renderSystem->isSwapPending());
    m_renderSystem->endFrame();
    m_renderSystem->present();
    m_renderSystem->finishPresentation();
    EXPECT_EQ(m_window->swapCount(), swaps + 2);
    m_renderSystem->finishPresentation();
    EXPECT_EQ(m_window->swapCount(), swaps + 2);

    // A file opened for a load shows the waiting frame first (a loading screen drawn in the
    // frame before appears before the load), but only on the drawing thread: a loader thread's
    // file leaves it waiting.
    const std::string file = (folder.path() / "level.txt").string();
    writeFile(file, "data");
    m_renderSystem->beginFrame();
    m_renderSystem->endFrame();
    m_renderSystem->present();
    ResourceManager* resources = INSTANCE(ResourceManager);  // made on this (the main) thread
    std::thread loader([&] { EXPECT_TRUE(resources->openFile(file)); });
    loader.join();
    EXPECT_TRUE(m_renderSystem->isSwapPending());
    EXPECT_EQ(m_window->swapCount(), swaps + 2);
    EXPECT_TRUE(resources->openFile(file));
    EXPECT_FALSE(m_renderSystem->isSwapPending());
    EXPECT_EQ(m_window->swapCount(), swaps + 3);

    // Turning the deferral off shows a waiting frame at once; then every present swaps.
    m_renderSystem->beginFrame();
    m_renderSystem->endFrame();
    m_renderSystem->present();
    EXPECT_EQ(m_window->swapCount(), swaps + 3);
    m_renderSystem->setDeferredSwap(false);
    EXPECT_EQ(m_window->swapCount(), swaps + 4);
    m_renderSystem->beginFrame();
    m_renderSystem->endFrame();
    m_renderSystem->present();
    EXPECT_EQ(m_window->swapCount(), swaps + 5);
    EXPECT_FALSE(m_renderSystem->isSwapPending());
    ResourceManager::destroyInstance();
}

TEST_F(GLTest, ScreenshotIsTakenBeforeTheSwap) {
    TempFolder folder;
    const std::string path = (folder.path() / "shot.jpg").string();
    m_renderSystem->setClearColor(Colorf(0.f, 0.f, 1.f, 1.f));
    m_renderSystem->beginFrame();
    ASSERT_TRUE(m_renderSystem->makeScreenshot(path));
    EXPECT_TRUE(m_renderSystem->hasPendingScreenshot());
    m_renderSystem->endFrame();
    m_renderSystem->present();
    EXPECT_FALSE(m_renderSystem->hasPendingScreenshot());
    EXPECT_TRUE(m_renderSystem->getLastScreenshotResult());
    EXPECT_GT(readFile(path).size(), 100u);
}
