// The resource manager's rendering resources on a real GL context: the texture, empty-texture
// and shader getters, the texture memory log, and making every texture and shader again
// (in the same context, and after the context was destroyed and a new one made current).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/Log/Log.h"
#include "GLFixture.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"
#include "Utilities/BitmapSave.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

const char* kShaderText =
    ";vs\n"
    "attribute vec2 vert_position;\n"
    "void main() { gl_Position = vec4(vert_position, 0.0, 1.0); }\n"
    ";ps\n"
    "uniform vec4 g_color;\n"
    "uniform float edge_x;\n"
    "void main() { gl_FragColor = g_color * edge_x; }\n";

class RenderingResourcesTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        m_manager = INSTANCE(ResourceManager);
        m_manager->setRootDirectoryPath(m_folder.str() + "/");
    }
    void TearDown() override {
        ResourceManager::destroyInstance();
        GLTest::TearDown();
    }

    // A solid RGBA image of one colour.
    void writeImage(const std::string& name, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = r;
            pixels[i + 1] = g;
            pixels[i + 2] = b;
            pixels[i + 3] = 255;
        }
        std::filesystem::create_directories((m_folder.path() / name).parent_path());
        ASSERT_TRUE(BitmapSave_PNG(pixels.data(), Vector2<int>(width, height), (m_folder.path() / name).string()));
    }
    // The first pixel of a texture as the GPU holds it.
    Pixel firstTexel(Texture* texture) {
        PixelsBuffer buffer = texture->extractContent(0, 0, 1, 1);
        const Colorf c = buffer.getPixel(0, 0);
        return Pixel{int(c.r), int(c.g), int(c.b), int(c.a)};
    }
    // Whether the sum of the data sizes of these textures is the manager's count.
    uint32_t sumOf(const std::vector<Texture*>& textures) {
        uint32_t sum = 0;
        for (Texture* texture : textures) sum += texture->getHandleUnchecked() != 0 ? texture->getDataSize() : 0;
        return sum;
    }

    TempFolder m_folder;
    ResourceManager* m_manager = nullptr;
};

}  // namespace

TEST_F(RenderingResourcesTest, GettersShareTheCachesAndEmptyTexturesAreKeyedApart) {
    writeImage("a.png", 4, 2, 200, 10, 10);
    Ptr<Texture> texture = m_manager->getTexture("a.png", true);
    ASSERT_TRUE(texture && texture->isReady());
    EXPECT_EQ(GetTexture("a.png", false), texture);  // the shorthand is the same operation
    EXPECT_EQ(m_manager->m_textures->size(), 1u);

    // A side of 0 or less is reported and gives nothing (no texture, no bytes counted).
    const Vector2<int> bad[] = {{0, 4}, {4, 0}, {-3, 4}, {4, -1}, {0, 0}};
    for (const Vector2<int>& size : bad) {
        LogBuffer log;
        EXPECT_FALSE(m_manager->createEmptyTexture(size, PixelFormatRGBA8888, "bad")) << size.x << "x" << size.y;
        EXPECT_NE(log.getContent().find("ASSERTION FAILED - (size.x > 0 && size.y > 0)"), std::string::npos);
    }
    EXPECT_EQ(m_manager->m_emptyTextures->size(), 0u);

    // Two empty textures of one name are two entries; each is ready and counted at once.
    Ptr<Texture> first = m_manager->createEmptyTexture(Vector2<int>(16, 8), PixelFormatRGBA8888, "canvas");
    Ptr<Texture> second = CreateEmptyTexture(Vector2<int>(3, 3), PixelFormatA8, "canvas");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_NE(first->getRelativePath(), second->getRelativePath());
    for (Texture* t : {first.get(), second.get()}) {
        EXPECT_TRUE(t->isReady());
        EXPECT_NE(t->getHandle(), 0u);
        const std::string& path = t->getRelativePath();
        EXPECT_EQ(path.substr(path.size() - 6), "canvas");
        EXPECT_EQ(path, t->getFullPath());
    }
    EXPECT_EQ(m_manager->m_emptyTextures->size(), 2u);
    EXPECT_EQ(m_manager->getTextureMemoryUsage(), 4u * 2 * 4 + 16 * 8 * 4 + 3 * 3);
    second = nullptr;
    EXPECT_EQ(m_manager->m_emptyTextures->size(), 1u);
    EXPECT_EQ(m_manager->getTextureMemoryUsage(), 4u * 2 * 4 + 16 * 8 * 4);

    // Shaders are always waited for.
    QORTest::writeFile(m_folder.path() / "s.shader", kShaderText);
    Ptr<Shader> shader = m_manager->getShader("s.shader");
    ASSERT_TRUE(shader);
    EXPECT_TRUE(shader->isReady());
    EXPECT_EQ(m_manager->getShader("s.shader"), shader);
}

TEST_F(RenderingResourcesTest, MisuseIsReportedUnderTheReadinessFlagAndTheShaderStream) {
    writeImage("a.png", 2, 2, 1, 2, 3);
    {
        // Never loaded: not ready, so its handle is asked for too early.
        Ptr<Texture> unloaded(new Texture("a.png", m_folder.str() + "/a.png"));
        LogBuffer log;
        EXPECT_EQ(unloaded->getHandle(), 0u);
        EXPECT_NE(log.getContent().find("ASSERTION FAILED - (m_isReady)"), std::string::npos) << log.getContent();
    }
    {
        // Decoding again a texture that is already ready.
        Ptr<Texture> ready = m_manager->getTexture("a.png", true);
        ASSERT_TRUE(ready && ready->isReady());
        LogBuffer log;
        ready->load();
        EXPECT_NE(log.getContent().find("ASSERTION FAILED - (! m_isReady)"), std::string::npos) << log.getContent();
        EXPECT_EQ(log.getContent().find("ASSERTION FAILED - (m_isReady)"), std::string::npos) << log.getContent();
    }
    {
        // Loaded here rather than on the loader thread, so that the row is held by this buffer.
        Ptr<Shader> missing(new Shader("missing.shader", m_folder.str() + "/missing.shader"));
        LogBuffer log;
        missing->load();
        EXPECT_NE(log.getContent().find("ASSERTION FAILED - (shaderStream != NULL)"), std::string::npos)
            << log.getContent();
    }
}

TEST_F(RenderingResourcesTest, TextureMemoryLogListsLargestFirst) {
    m_renderSystem->setTextureNonPowerOfTwoSupport(false);
    writeImage("wide.png", 600, 300, 1, 2, 3);
    writeImage("Data/small.png", 32, 32, 1, 2, 3);
    Ptr<Texture> wide = m_manager->getTexture("wide.png", true);
    Ptr<Texture> small = m_manager->getTexture("Data/small.png", true);
    Ptr<Texture> canvas = m_manager->createEmptyTexture(Vector2<int>(64, 64), PixelFormatRGBA8888, "canvas");
    ASSERT_TRUE(wide && small && canvas);

    LogBuffer log;
    m_manager->logTextureMemoryUsage();
    const std::string text = log.getContent();
    const std::string rule(104, '-');
    const std::string rows[] = {
        "Texture memory usage:  " + rule,
        " 2048 kB  |  'wide.png'  1024x512  (from 600x300)",
        "   16 kB  |  '" + canvas->getRelativePath() + "'  64x64",
        "    4 kB  |  'Data/small.png'  32x32",
        "Overall: 2 MB  " + rule,
    };
    size_t at = 0;
    for (const std::string& row : rows) {
        const size_t found = text.find(row, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << row << "\n" << text;
        at = found + row.size();
    }
    EXPECT_EQ(text.find("(from 32x32)"), std::string::npos);
}

TEST_F(RenderingResourcesTest, ReloadInTheSameContextReplacesEveryNameAndKeepsTheCount) {
    m_renderSystem->setUseShaders(true);
    writeImage("red.png", 8, 8, 250, 0, 0);
    writeImage("gone.png", 4, 4, 0, 250, 0);
    QORTest::writeFile(m_folder.path() / "s.shader", kShaderText);
    Ptr<Texture> red = m_manager->getTexture("red.png", true);
    Ptr<Texture> gone = m_manager->getTexture("gone.png", true);
    Ptr<Texture> canvas = m_manager->createEmptyTexture(Vector2<int>(8, 4), PixelFormatRGBA8888, "canvas");
    Ptr<Shader> shader = m_manager->getShader("s.shader");
    ASSERT_TRUE(red && gone && canvas && shader);
    shader->setFloat("edge_x", 0.5f);
    ASSERT_NE(shader->getProgram(), 0u);
    const uint32_t before = m_manager->getTextureMemoryUsage();
    EXPECT_EQ(before, sumOf({red.get(), gone.get(), canvas.get()}));

    const Texture::Handle oldRed = red->getHandle();
    const uint32_t oldProgram = shader->getProgram();
    int reloaded = 0;
    red->onReloaded.add([&](Resource*) { ++reloaded; });
    canvas->onReloaded.add([&](Resource*) { ++reloaded; });
    shader->onReloaded.add([&](Resource*) { ++reloaded; });
    // The file behind one texture went away: it comes back empty and counts nothing.
    std::filesystem::remove(m_folder.path() / "gone.png");

    m_manager->reloadRenderingResources();
    EXPECT_EQ(reloaded, 3);
    for (Texture* t : {red.get(), gone.get(), canvas.get()}) EXPECT_TRUE(t->isReady());
    // The old names were deleted, not leaked: a name that is not reused is no texture now.
    EXPECT_TRUE(red->getHandle() == oldRed || !glIsTexture(oldRed));
    EXPECT_TRUE(shader->getProgram() == oldProgram || !glIsProgram(oldProgram));
    EXPECT_NE(shader->getProgram(), 0u);
    EXPECT_GE(shader->findParameter("edge_x")->location, 0);
    EXPECT_EQ(gone->getHandleUnchecked(), 0u);
    EXPECT_EQ(m_manager->getTextureMemoryUsage(), sumOf({red.get(), gone.get(), canvas.get()}));
    EXPECT_EQ(m_manager->getTextureMemoryUsage(), before - 4u * 4 * 4);
    const Pixel texel = firstTexel(red.get());
    EXPECT_TRUE(near(texel, 250, 0, 0)) << texel.r << "," << texel.g << "," << texel.b;

    // Dropping them all brings the count back to zero (no double counts, no assertion).
    LogBuffer log;
    red = gone = canvas = nullptr;
    shader = nullptr;
    EXPECT_EQ(m_manager->getTextureMemoryUsage(), 0u);
    EXPECT_EQ(log.getContent().find("ASSERTION FAILED"), std::string::npos) << log.getContent();
}

TEST_F(RenderingResourcesTest, NewContextRebuildsTexturesAndShadersWithoutTouchingDeadNames) {
    m_renderSystem->setUseShaders(true);
    writeImage("blue.png", 8, 8, 0, 0, 250);
    QORTest::writeFile(m_folder.path() / "s.shader", kShaderText);
    Ptr<Texture> blue = m_manager->getTexture("blue.png", true);
    Ptr<Texture> canvas = m_manager->createEmptyTexture(Vector2<int>(4, 4), PixelFormatRGBA8888, "canvas");
    Ptr<Shader> shader = m_manager->getShader("s.shader");
    ASSERT_TRUE(blue && canvas && shader);
    const uint32_t generation = RenderSystem::getContextGeneration();

    // A new context is made current, sharing nothing with the old one (as a screen-mode change
    // that re-creates the window does).
    ASSERT_TRUE(switchToFreshContext());
    EXPECT_GT(RenderSystem::getContextGeneration(), generation);
    EXPECT_FALSE(glIsTexture(blue->getHandleUnchecked()));  // the new context knows no names yet

    m_manager->reloadRenderingResources();
    ASSERT_TRUE(blue->isReady());
    EXPECT_TRUE(glIsTexture(blue->getHandle()));
    EXPECT_TRUE(glIsTexture(canvas->getHandle()));
    EXPECT_TRUE(glIsProgram(shader->getProgram()));
    const Pixel texel = firstTexel(blue.get());
    EXPECT_TRUE(near(texel, 0, 0, 250)) << texel.r << "," << texel.g << "," << texel.b;
    EXPECT_EQ(m_manager->getTextureMemoryUsage(), sumOf({blue.get(), canvas.get()}));
    EXPECT_NE(m_renderSystem->getFrameBuffer(), 0u);  // a frame buffer name of the new context

    // Released in the new context; then back to the fixture's own context.
    blue = canvas = nullptr;
    shader = nullptr;
    EXPECT_EQ(m_manager->getTextureMemoryUsage(), 0u);
    restoreContext();
}

// A frame left for its swap by the main loop (a loading screen, say) is shown before an instant
// load makes the main thread wait, whichever thread opens the file.
TEST_F(RenderingResourcesTest, AFrameWaitingForItsSwapIsShownBeforeAnInstantLoad) {
    writeImage("big.png", 512, 256, 30, 60, 90);
    m_renderSystem->setDeferredSwap(true);
    m_renderSystem->beginFrame();
    m_renderSystem->endFrame();
    m_renderSystem->present();
    ASSERT_TRUE(m_renderSystem->isSwapPending());
    const int swaps = m_window->swapCount();
    Ptr<Texture> texture = m_manager->getTexture("big.png", true);
    ASSERT_TRUE(texture && texture->isReady());
    EXPECT_FALSE(m_renderSystem->isSwapPending());
    EXPECT_EQ(m_window->swapCount(), swaps + 1);
    // A texture already loaded waits for nothing: the next frame's swap waits for its frame.
    m_renderSystem->beginFrame();
    m_renderSystem->endFrame();
    m_renderSystem->present();
    EXPECT_EQ(m_manager->getTexture("big.png", true), texture);
    EXPECT_TRUE(m_renderSystem->isSwapPending());
    m_renderSystem->setDeferredSwap(false);
}
