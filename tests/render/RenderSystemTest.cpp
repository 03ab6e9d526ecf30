#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "Core/Log/Log.h"
#include "Core/Math/Matrix44.h"
#include "GLFixture.h"
#include "support/TestSupport.h"
#include "Render/RenderSystem.h"
#include "ResourceManager/ResourceManager.h"
#include "support/faults/Faults.h"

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

// A frame save says what happens to its file: refused at once, with its row, where no file can
// be made now; otherwise asked for, and its write's outcome told by its row and to the caller
// when the frame has been drawn. A path asked for more than once in a frame is written once, with
// one row, and every caller is told. A failed write leaves nothing in the folder.
TEST_F(GLTest, AFrameSaveTellsWhatHappenedToItsFile) {
    TempFolder folder;
    const struct {
        const char* name;
        const char* plan;       // calls made to fail (%s: the folder), or none
        bool folderInPlace;     // a folder where the file would go
        const char* refusal;    // the reason of the row at the request; null: the request is taken
        bool written;
        int asked = 1;          // callers asking for the path in the frame
    } cases[] = {
        {"written.jpg", "", false, nullptr, true},
        {"folder_in_place.jpg", "", true, "a folder is in the file's place", false},
        {"missing_folder/shot.jpg", "", false, "No such file or directory", false},
        {"not_a_new_file.jpg", "open:path=%s:errno=EACCES", false, "Permission denied", false},
        {"disk_full.jpg", "write:path=%s:count=0:errno=ENOSPC", false, nullptr, false},
        {"rename_fails.jpg", "rename:path=%s:errno=EIO", false, nullptr, false},
        {"asked_twice.jpg", "", false, nullptr, true, 2},
        {"asked_twice_disk_full.jpg", "write:path=%s:count=0:errno=ENOSPC", false, nullptr, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder.path() / c.name).string();
        if (c.folderInPlace) std::filesystem::create_directory(path);
        char plan[512];
        std::snprintf(plan, sizeof(plan), c.plan, folder.str().c_str());
        ASSERT_EQ(qor_faults_plan(plan), 1);
        LogBuffer log;
        // Each caller's answers.
        std::vector<std::vector<bool>> told(size_t(c.asked));
        bool asked = true;
        for (std::vector<bool>& answers : told)
            asked = m_renderSystem->makeScreenshot(path, [&answers](bool written) { answers.push_back(written); }) &&
                    asked;
        const std::string atRequest = log.getContent();
        m_renderSystem->beginFrame();
        m_renderSystem->endFrame();
        m_renderSystem->present();
        qor_faults_plan("");
        const std::string rows = log.getContent();
        EXPECT_EQ(asked, c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_NE(atRequest.find("Screenshot could not be saved to '" + path + "': " + c.refusal + "."),
                      std::string::npos)
                << atRequest;
            EXPECT_EQ(told, std::vector<std::vector<bool>>(told.size()));
        } else {
            EXPECT_EQ(told, std::vector<std::vector<bool>>(told.size(), {c.written}));
            EXPECT_EQ(m_renderSystem->getLastScreenshotResult(), c.written);
            EXPECT_EQ(countOf(rows, c.written ? "Screenshot saved to '" + path + "'."
                                              : "Screenshot could not be saved to '" + path + "'."),
                      1)
                << rows;
        }
        EXPECT_EQ(std::filesystem::is_regular_file(path), c.written);
        if (c.written) EXPECT_GT(readFile(path).size(), 100u);
        if (c.folderInPlace) EXPECT_TRUE(std::filesystem::is_empty(path));
    }
    // Nothing else was left in the folder: no temporary file of a failed write.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"asked_twice.jpg", "folder_in_place.jpg", "written.jpg"}));
}

// A frame save asked for after the last frame was drawn is told of when the render system goes.
TEST_F(GLTest, AFrameSaveWithoutAFrameHasItsRow) {
    TempFolder folder;
    const std::string path = (folder.path() / "never_drawn.jpg").string();
    LogBuffer log;
    bool told = false;
    ASSERT_TRUE(m_renderSystem->makeScreenshot(path, [&](bool) { told = true; }));
    m_renderSystem.reset();
    EXPECT_NE(log.getContent().find("Screenshot could not be saved to '" + path +
                                    "': no frame was drawn after it was asked for."),
              std::string::npos)
        << log.getContent();
    EXPECT_FALSE(told);
    EXPECT_FALSE(std::filesystem::exists(path));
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
