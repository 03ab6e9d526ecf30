// Render-to-texture objects in a real window: faded captures, manual updates, single drawing of
// a captured tree, nested captures, render-to-file writing a PNG inside the storage folder, and
// the frame and texture saves with the paths they take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "GameObjects/RTTObject.h"
#include "GameObjects/SpriteEntity.h"
#include "ResourceManager/ImageDecoders.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "Scripting/ScriptFunctions.h"
#include "render/GLFixture.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

class RenderToTextureTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        INSTANCE(EntityManager);
        INSTANCE(ResourceManager)->setStoragePath(m_storage.str() + "/");
        m_renderSystem->setClearColor(Colorf(0.f, 0.f, 0.f, 1.f));
    }
    void TearDown() override {
        EntityManager::destroyInstance();
        ResourceManager::destroyInstance();
        GLTest::TearDown();
    }
    static SpriteEntity* quad(float size, const Colorf& color, Entity* parent, Vector2<float> at = Vector2<float>()) {
        SpriteEntity* sprite = new SpriteEntity();
        sprite->setSize(Vector2<float>(size, size));
        sprite->setColor(color);
        sprite->setPosition(at);
        if (parent) sprite->attachTo(parent);
        return sprite;
    }
    static Colorf texel(RTTObject* rtt, int x, int y) { return rtt->getTexture()->extractContent().getPixel(x, y); }
    // A frame whose captures all end inside it (the frame's end closes one left open, and says so).
    void drawBalancedFrame(const std::string& what) {
        LogBuffer log;
        drawFrame();
        EXPECT_EQ(log.getContent().find("capture(s) left open"), std::string::npos) << what;
    }

    TempFolder m_storage;
};

}  // namespace

TEST_F(RenderToTextureTest, HalfOpaqueCaptureHoldsItsChildAtFullStrength) {
    RTTObject* rtt = CreateRTTEntity(32, 32);
    rtt->setPosition(Vector2<float>(64.f, 48.f));
    rtt->setOpacity(0.5f);
    quad(16.f, Colorf(1.f, 0.f, 0.f, 1.f), rtt);
    drawFrame();
    EXPECT_TRUE(rtt->isOfKind(QORKindRTTObject) && rtt->isOfKind(QORKindSprite));
    const Colorf inside = texel(rtt, 16, 16);
    EXPECT_EQ(inside.r, 255.f);
    EXPECT_EQ(inside.a, 255.f);
    EXPECT_EQ(texel(rtt, 2, 2).a, 0.f);     // outside the child: transparent
    EXPECT_PIXEL(64, 48, 128, 0, 0);         // the texture drawn once, at half
    EXPECT_PIXEL(64 - 12, 48, 0, 0, 0);
    EXPECT_FALSE(m_renderSystem->isRenderingToTexture());
}

TEST_F(RenderToTextureTest, ManualModeCapturesOnceOnRequest) {
    RTTObject* rtt = CreateRTTEntity(32, 32);
    rtt->setPosition(Vector2<float>(64.f, 48.f));
    rtt->setManuallyUpdated(true);
    SpriteEntity* child = quad(16.f, Colorf(1.f, 0.f, 0.f, 1.f), rtt);
    drawFrame();
    EXPECT_EQ(texel(rtt, 16, 16).a, 0.f);  // nothing requested yet
    rtt->manuallyUpdate();
    drawFrame();
    EXPECT_FALSE(rtt->isUpdateRequested());
    EXPECT_EQ(texel(rtt, 16, 16).r, 255.f);
    child->setColor(Colorf(0.f, 1.f, 0.f, 1.f));
    drawFrame();
    const Colorf kept = texel(rtt, 16, 16);
    EXPECT_EQ(kept.r, 255.f);  // the stored capture stays
    EXPECT_EQ(kept.g, 0.f);
    EXPECT_PIXEL(64, 48, 0, 255, 0);  // while the live child is drawn to the window
    rtt->renderNow();
    EXPECT_EQ(texel(rtt, 16, 16).g, 255.f);
}

TEST_F(RenderToTextureTest, RenderEntityDrawsTheTreeOnceAndSkipsInvisibleOnes) {
    RTTObject* rtt = CreateRTTEntity(32, 32);
    rtt->setPosition(Vector2<float>(64.f, 48.f));
    rtt->setManuallyUpdated(true);
    RenderedObject* holder = new RenderedObject();
    holder->setPosition(Vector2<float>(64.f, 48.f));
    quad(16.f, Colorf(1.f, 1.f, 1.f, 0.5f), holder);
    drawFrame();
    rtt->renderEntity(holder);
    // Half-transparent white over transparent black, blended once.
    const Colorf once = texel(rtt, 16, 16);
    EXPECT_NEAR(once.r, 128.f, 2.f);
    EXPECT_NEAR(once.a, 128.f, 2.f);

    holder->setVisible(false);
    rtt->renderEntity(holder);
    EXPECT_EQ(texel(rtt, 16, 16).a, 0.f);
}

TEST_F(RenderToTextureTest, NestedCaptureReturnsToTheOuterTarget) {
    RTTObject* outer = CreateRTTEntity(64, 64);
    outer->setPosition(Vector2<float>(64.f, 48.f));
    RTTObject* inner = CreateRTTEntity(16, 16);
    inner->attachTo(outer);
    quad(8.f, Colorf(1.f, 0.f, 0.f, 1.f), inner);
    SpriteEntity* after = quad(8.f, Colorf(0.f, 1.f, 0.f, 1.f), outer, Vector2<float>(-20.f, 0.f));
    after->setOrder(1.f);
    drawFrame();
    const Colorf red = texel(outer, 32, 32), green = texel(outer, 12, 32);
    EXPECT_EQ(red.r, 255.f);
    EXPECT_EQ(green.g, 255.f);  // drawn after the inner capture ended: still into the outer one
    EXPECT_PIXEL(64, 48, 255, 0, 0);
    EXPECT_PIXEL(44, 48, 0, 255, 0);
    EXPECT_FALSE(m_renderSystem->isRenderingToTexture());
    EXPECT_EQ(m_renderSystem->getRenderTarget(), nullptr);
}

// A capturing object used as a mask: drawing the mask starts its capture and ends it again, and
// the captured picture is what marks the stencil (the user shows only where the picture is
// opaque, or only where it is not).
TEST_F(RenderToTextureTest, MaskCaptureEndsAndItsPictureShapesTheMask) {
    RTTObject* mask = CreateRTTEntity(32, 32);
    mask->setPosition(Vector2<float>(64.f, 48.f));
    quad(16.f, Colorf(1.f, 0.f, 0.f, 1.f), mask);  // world 56..72 x 40..56
    SpriteEntity* user = quad(40.f, Colorf(1.f, 1.f, 1.f, 1.f), INSTANCE(EntityManager)->getRoot(),
                              Vector2<float>(64.f, 48.f));
    user->setMaskObject(mask);
    user->setMaskInside(true);
    for (int frame = 0; frame < 2; ++frame) {
        drawBalancedFrame("frame " + std::to_string(frame));
        EXPECT_EQ(m_renderSystem->getRenderTargetDepth(), 0u) << "frame " << frame;
        EXPECT_FALSE(m_renderSystem->isRenderingToTexture());
        EXPECT_EQ(texel(mask, 16, 16).r, 255.f);  // the mask's capture ran
        EXPECT_PIXEL(64, 48, 255, 255, 255);      // the user, inside the captured picture
        EXPECT_PIXEL(50, 48, 0, 0, 0);            // the user's own area outside the picture
        EXPECT_PIXEL(30, 48, 0, 0, 0);
    }
    user->setMaskInside(false);
    drawBalancedFrame("outside");
    EXPECT_EQ(m_renderSystem->getRenderTargetDepth(), 0u);
    EXPECT_PIXEL(64, 48, 0, 0, 0);
    EXPECT_PIXEL(50, 48, 255, 255, 255);
    // A hidden mask is still drawn as a mask: its capture ends too.
    mask->setVisible(false);
    drawBalancedFrame("hidden mask");
    EXPECT_EQ(m_renderSystem->getRenderTargetDepth(), 0u);
    EXPECT_FALSE(m_renderSystem->isRenderingToTexture());
}

// The sequence a script found: a capturing mask, destroyed, then another capturing object. The
// destroyed one is never bound again (under AddressSanitizer a use after free otherwise).
TEST_F(RenderToTextureTest, DestroyedMaskCaptureIsNeverBoundAgain) {
    RTTObject* mask = CreateRTTEntity(64, 64);
    SpriteEntity* user = quad(16.f, Colorf(1.f, 1.f, 1.f, 1.f), INSTANCE(EntityManager)->getRoot());
    user->setMaskObject(mask);
    RTTObject* later = nullptr;
    for (int frame = 1; frame <= 8; ++frame) {
        if (frame == 3) INSTANCE(EntityManager)->destroyEntity(mask);
        if (frame == 5) {
            later = CreateRTTEntity(32, 32);
            quad(8.f, Colorf(0.f, 1.f, 0.f, 1.f), later);
        }
        drawBalancedFrame("frame " + std::to_string(frame));
        EXPECT_EQ(m_renderSystem->getRenderTarget(), nullptr) << "frame " << frame;
    }
    EXPECT_EQ(user->getMaskObject(), nullptr);
    // The later capture draws into its own texture.
    EXPECT_EQ(texel(later, 16, 16).g, 255.f);
}

// A target that goes while captures are open leaves the list of targets wherever it stands:
// drawing goes on into the target around it, and the captures still balance.
TEST_F(RenderToTextureTest, DestroyedTargetLeavesTheOpenCaptures) {
    RTTObject* outer = new RTTObject(16, 16);
    RTTObject* middle = new RTTObject(16, 16);
    RTTObject* inner = new RTTObject(16, 16);
    m_renderSystem->beginFrame();
    m_renderSystem->setRenderTarget(outer);
    m_renderSystem->setRenderTarget(middle);
    m_renderSystem->setRenderTarget(inner);
    ASSERT_EQ(m_renderSystem->getRenderTargetDepth(), 3u);
    delete middle;  // below the current one: the current one stays
    EXPECT_EQ(m_renderSystem->getRenderTarget(), inner);
    EXPECT_EQ(m_renderSystem->getRenderTargetDepth(), 2u);
    delete inner;  // the current one: back to the outer one
    EXPECT_EQ(m_renderSystem->getRenderTarget(), outer);
    EXPECT_TRUE(m_renderSystem->isRenderingToTexture());
    m_renderSystem->setRenderTarget(nullptr);
    EXPECT_EQ(m_renderSystem->getRenderTargetDepth(), 0u);
    EXPECT_FALSE(m_renderSystem->isRenderingToTexture());

    // A capture still open when the frame ends is closed there, with a warning.
    m_renderSystem->setRenderTarget(outer);
    LogBuffer log;
    m_renderSystem->endFrame();
    EXPECT_EQ(m_renderSystem->getRenderTargetDepth(), 0u);
    EXPECT_FALSE(m_renderSystem->isRenderingToTexture());
    EXPECT_NE(log.getContent().find("capture(s) left open"), std::string::npos) << log.getContent();
    delete outer;
}

// A capturing mask inside another capture: the mask's capture ends inside the outer one, which
// goes on (what is drawn after it still lands in the outer texture).
TEST_F(RenderToTextureTest, MaskCaptureInsideAnotherCaptureStaysBalanced) {
    RTTObject* outer = CreateRTTEntity(64, 64);
    outer->setPosition(Vector2<float>(64.f, 48.f));
    RTTObject* mask = CreateRTTEntity(16, 16);
    quad(8.f, Colorf(1.f, 0.f, 0.f, 1.f), mask);
    SpriteEntity* user = quad(8.f, Colorf(0.f, 0.f, 1.f, 1.f), outer);
    user->setMaskObject(mask);
    SpriteEntity* after = quad(8.f, Colorf(0.f, 1.f, 0.f, 1.f), outer, Vector2<float>(-20.f, 0.f));
    after->setOrder(1.f);
    drawBalancedFrame("nested");
    EXPECT_EQ(m_renderSystem->getRenderTargetDepth(), 0u);
    EXPECT_FALSE(m_renderSystem->isRenderingToTexture());
    EXPECT_EQ(texel(outer, 12, 32).g, 255.f);  // drawn after the mask's capture ended
    EXPECT_PIXEL(44, 48, 0, 255, 0);
}

TEST_F(RenderToTextureTest, ScissorBoxesClipInTheCapturesCoordinates) {
    RenderedObject* scene = new RenderedObject();
    SpriteEntity* clip = quad(1.f, Colorf(0.f, 0.f, 0.f, 0.f), scene, Vector2<float>(30.f, 20.f));
    clip->setScissorBox(Vector2<float>(-10.f, -10.f), Vector2<float>(10.f, 10.f));
    quad(60.f, Colorf(1.f, 0.f, 0.f, 1.f), clip);
    drawFrame();
    RTTObject* rtt = CreateRTTEntity(64, 48);
    rtt->setPosition(Vector2<float>(32.f, 24.f));  // captures the world's (0, 0)-(64, 48)
    rtt->setManuallyUpdated(true);
    rtt->renderEntity(scene);
    EXPECT_EQ(texel(rtt, 30, 20).r, 255.f);
    EXPECT_EQ(texel(rtt, 21, 11).r, 255.f);
    EXPECT_EQ(texel(rtt, 30, 35).a, 0.f);  // below the box: clipped
    EXPECT_EQ(texel(rtt, 45, 20).a, 0.f);
}

TEST_F(RenderToTextureTest, RenderToFileWritesTheTruncatedSizeInsideTheStorageFolder) {
    RenderedObject* scene = new RenderedObject();
    quad(20.f, Colorf(1.f, 0.f, 0.f, 1.f), scene, Vector2<float>(10.f, 10.f));
    quad(20.f, Colorf(0.f, 0.f, 1.f, 1.f), scene, Vector2<float>(90.f, 40.f));
    drawFrame();
    ASSERT_TRUE(ScriptFunctions::renderToFile(scene, "shots/scene.png", Vector2<float>(100.9f, 50.2f)));
    const std::string bytes = readFile(m_storage.path() / "shots/scene.png");
    DecodedImage image;
    ASSERT_TRUE(DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "scene.png", TextureSizeRules(), image));
    EXPECT_EQ(image.width, 100);
    EXPECT_EQ(image.height, 50);
    auto at = [&](int x, int y) { return &image.pixels[(static_cast<size_t>(y) * image.textureWidth + x) * 4]; };
    EXPECT_EQ(at(5, 5)[0], 255);   // red at the top-left
    EXPECT_EQ(at(5, 5)[3], 255);
    EXPECT_EQ(at(95, 45)[2], 255);  // blue at the bottom-right
    EXPECT_EQ(at(50, 25)[3], 0);   // transparent between
    drawFrame();  // the temporary capture object goes at the next deferred point
    for (const char* refused : {"../x.png", "/tmp/x", "a/../../b"}) {
        EXPECT_FALSE(ScriptFunctions::renderToFile(scene, refused, Vector2<float>(10.f, 10.f))) << refused;
        EXPECT_FALSE(ScriptFunctions::deleteSavedFile(refused)) << refused;
    }
    EXPECT_FALSE(std::filesystem::exists(m_storage.path().parent_path() / "x.png"));

    // saveTextureToFile also writes under the storage folder; deleteSavedFile removes it.
    Ptr<Texture> blank = ScriptFunctions::createEmptyTexture(Vector2<float>(7.9f, 3.2f), "blank");
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->getOriginalSize(), Vector2<int>(7, 3));
    EXPECT_FALSE(ScriptFunctions::createEmptyTexture(Vector2<float>(0.5f, 3.f), "none"));
    ASSERT_TRUE(ScriptFunctions::saveTextureToFile(blank.get(), "blank.png"));
    EXPECT_TRUE(std::filesystem::exists(m_storage.path() / "blank.png"));
    EXPECT_TRUE(ScriptFunctions::deleteSavedFile("blank.png"));
    EXPECT_FALSE(std::filesystem::exists(m_storage.path() / "blank.png"));
    EXPECT_TRUE(ScriptFunctions::deleteSavedFile("blank.png"));  // a missing file is no error
}

// Every frame save asked for in one frame is written from that frame, each with its own row; a
// path asked for twice is written once.
TEST_F(RenderToTextureTest, EveryFrameSaveOfAFrameIsWrittenFromThatFrame) {
    RenderedObject* before = GLTest::quad(0.f, 0.f, kWidth, kHeight, Colorf(0.f, 1.f, 0.f, 1.f));
    drawFrame();
    m_renderSystem->present();
    before->setVisible(false);
    RenderedObject* red = GLTest::quad(0.f, 0.f, kWidth / 2.f, kHeight, Colorf(1.f, 0.f, 0.f, 1.f));
    RenderedObject* blue = GLTest::quad(kWidth / 2.f, 0.f, kWidth / 2.f, kHeight / 2.f, Colorf(0.f, 0.f, 1.f, 1.f));
    drawFrame();
    const std::vector<uint8_t> frame = readWindow();  // bottom row first
    const char* const names[] = {"fb_first.jpg", "shots/fb_second.jpg", "fb_third.jpg"};
    LogBuffer log;
    for (const char* name : names) ASSERT_TRUE(ScriptFunctions::saveFramebufferToFile(name)) << name;
    ASSERT_TRUE(ScriptFunctions::saveFramebufferToFile("fb_first.jpg"));
    m_renderSystem->present();
    EXPECT_TRUE(m_renderSystem->getLastScreenshotResult());
    const std::string rows = log.getContent();
    // The next frame looks different and must not reach the files.
    red->setVisible(false);
    blue->setVisible(false);
    before->setVisible(true);
    drawFrame();
    m_renderSystem->present();

    std::vector<std::vector<uint8_t>> pictures;
    for (const char* name : names) {
        const std::string row = "Screenshot saved to '" + (m_storage.path() / name).string() + "'.";
        EXPECT_NE(rows.find(row), std::string::npos) << rows;
        EXPECT_EQ(rows.find(row), rows.rfind(row)) << rows;
        const std::string jpeg = readFile(m_storage.path() / name);
        DecodedImage image;
        ASSERT_TRUE(DecodeJpeg(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), name, PixelFormatRGBA8888,
                               TextureSizeRules(), image))
            << name;
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)  // the file's top row first
            std::copy_n(image.pixels.get() + static_cast<size_t>(y) * image.textureWidth * 4, kWidth * 4,
                        picture.begin() + static_cast<size_t>(kHeight - 1 - y) * kWidth * 4);
        // Away from the colour edges the picture is the frame within the JPEG's loss.
        for (int y = 4; y < kHeight; y += 8)
            for (int x = 4; x < kWidth; x += 8) {
                if (std::abs(x - kWidth / 2) < 6 || std::abs(y - kHeight / 2) < 6) continue;
                const size_t i = (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4;
                EXPECT_LE(std::max({std::abs(picture[i] - frame[i]), std::abs(picture[i + 1] - frame[i + 1]),
                                    std::abs(picture[i + 2] - frame[i + 2])}),
                          12)
                    << name << " at " << x << "," << y;
            }
        pictures.push_back(std::move(picture));
    }
    EXPECT_EQ(pictures[1], pictures[0]);
    EXPECT_EQ(pictures[2], pictures[0]);
}

// saveTextureToFile and saveFramebufferToFile take a path below the storage folder, relative or
// absolute; one that leaves it is refused with its row and writes nothing.
TEST_F(RenderToTextureTest, SavesTakePathsInsideTheStorageFolderOnly) {
    TempFolder elsewhere;
    std::filesystem::create_directory_symlink(elsewhere.path(), m_storage.path() / "link");
    const std::string storage = m_storage.str() + "/";
    const struct {
        std::string path;  // without its extension
        std::filesystem::path written;  // empty: refused
    } cases[] = {
        {"rel", m_storage.path() / "rel"},
        {"pics/../rel_normal", m_storage.path() / "rel_normal"},
        {storage + "abs", m_storage.path() / "abs"},
        {storage + "pics/abs_sub", m_storage.path() / "pics/abs_sub"},
        {storage + "pics/../abs_normal", m_storage.path() / "abs_normal"},
        {m_storage.str() + "//abs_slashes", m_storage.path() / "abs_slashes"},
        {elsewhere.str() + "/outside", {}},
        {m_storage.str() + "_outside", {}},  // beside the folder, a name of this run's own
        {"../up_rel", {}},
        {storage + "../up_abs", {}},
        {storage + "pics/../../up_abs_deep", {}},
        {m_storage.str() + "_sibling/sibling", {}},
        {storage + "link/through_link", {}},
    };
    Ptr<Texture> blank = ScriptFunctions::createEmptyTexture(Vector2<float>(4.f, 4.f), "blank");
    ASSERT_TRUE(blank);
    drawFrame();
    LogBuffer log;
    const struct {
        const char* what;
        const char* extension;
    } saves[] = {{"saveTextureToFile", ".png"}, {"saveFramebufferToFile", ".jpg"}};
    for (const auto& c : cases) {
        const bool accepted = !c.written.empty();
        EXPECT_EQ(ScriptFunctions::saveTextureToFile(blank.get(), c.path + ".png"), accepted) << c.path;
        EXPECT_EQ(ScriptFunctions::saveFramebufferToFile(c.path + ".jpg"), accepted) << c.path;
    }
    m_renderSystem->present();
    const std::string rows = log.getContent();
    for (const auto& c : cases) {
        const bool accepted = !c.written.empty();
        for (const auto& save : saves) {
            const std::string refusal =
                std::string(save.what) + ": the path '" + c.path + save.extension + "' leaves its folder; refused.";
            EXPECT_EQ(rows.find(refusal) != std::string::npos, !accepted) << refusal << "\n" << rows;
            if (accepted)
                EXPECT_GT(readFile(c.written.string() + save.extension).size(), 8u) << c.written << save.extension;
        }
    }
    // Nothing reached the folders around the storage folder.
    // (Other tests write fixtures of their own beside their storage folders, so the names looked
    // for in the shared parent folder are this test's own.)
    for (const char* extension : {".png", ".jpg"}) {
        for (const char* name : {"up_rel", "up_abs", "up_abs_deep"})
            EXPECT_FALSE(std::filesystem::exists(m_storage.path().parent_path() / (std::string(name) + extension)))
                << name << extension;
        for (const char* name : {"outside", "through_link"})
            EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / (std::string(name) + extension))) << name << extension;
        EXPECT_FALSE(std::filesystem::exists(m_storage.str() + "_outside" + extension));
    }
    EXPECT_FALSE(std::filesystem::exists(m_storage.str() + "_sibling"));
    // A saved file named by its absolute path is removed the same way.
    EXPECT_TRUE(ScriptFunctions::deleteSavedFile(storage + "abs.png"));
    EXPECT_FALSE(std::filesystem::exists(m_storage.path() / "abs.png"));
}
