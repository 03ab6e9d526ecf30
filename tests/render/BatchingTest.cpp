// Batched drawing: a mixed scene, texts (bitmap and TrueType), particles, nine-patches and a
// nearest-filtered sprite drawn with batching on and off must give the same image, the surfaces
// that share state (and the particles of emitters) must go out in one call, and every state
// change, texture upload and render target switch must draw what was collected before it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "Core/Entity/EntityManager.h"
#include "GLFixture.h"
#include "text/TextTestSupport.h"
#include "GameObjects/NinePatchSpriteEntity.h"
#include "GameObjects/Particle/ParticleEntity.h"
#include "GameObjects/RenderedObject.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "Render/Surface.h"
#include "ResourceManager/FontManager.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

class BatchingTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        m_renderSystem->setClearColor(Colorf(0.f, 0.f, 0.f, 1.f));
        m_root = INSTANCE(EntityManager)->getRoot();
    }
    void TearDown() override {
        m_textures.clear();
        m_shader = nullptr;
        EntityManager::destroyInstance();
        FontManager::destroyInstance();
        ResourceManager::destroyInstance();
        GLTest::TearDown();
    }

    // A 16 x 16 picture with colour gradients, a hole and a soft alpha edge (linear filtering
    // shows any change of texture coordinates).
    Texture* pattern(uint32_t seed) {
        Ptr<Texture> texture = CreateEmptyTexture(Vector2<int>(16, 16), PixelFormatRGBA8888, "pattern");
        PixelsBuffer pixels(16, 16, 0, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int d2 = (x - 8) * (x - 8) + (y - 8) * (y - 8);
                const float alpha = d2 < 9 ? 0.f : d2 > 56 ? 128.f : 255.f;
                pixels.setPixel(x, y, Colorf(float((x * 16 + seed * 40) % 256), float(y * 16), float((x * y + seed) % 256), alpha));
            }
        texture->updateContent(pixels);
        m_textures.push_back(texture);
        return texture.get();
    }

    Texture* gradient(int w, int h) {
        m_textures.push_back(gradientTexture(w, h));
        return m_textures.back().get();
    }

    // An emitter of up to 500 particles of many colours, sizes and turns, with a fixed
    // pseudo-random sequence, grown for a second and then still.
    ParticleEntity* emitter(Texture* texture, float x, float y, int particles, Entity* parent) {
        ParticleSystemInfo info;
        info.emission = particles;
        info.lifetime = -1.f;
        info.particleLifeMin = info.particleLifeMax = 100.f;
        info.spread = 6.28f;
        info.speedMin = 4.f;
        info.speedMax = 40.f;
        info.sizeStart = 0.3f;
        info.sizeEnd = 1.2f;
        info.sizeVar = 1.f;
        info.spinEnd = 90.f;
        info.spinVar = 1.f;
        info.colorStart = Colorf(1.f, 0.2f, 0.1f, 1.f);
        info.colorEnd = Colorf(0.1f, 0.6f, 1.f, 0.3f);
        info.colorVar = 1.f;
        info.alphaVar = 1.f;
        ParticleEntity* object = CreateParticleEntity();
        uint32_t state = 12345u + static_cast<uint32_t>(x);
        object->setRandomSource([state]() mutable {
            state = state * 1103515245u + 12345u;
            return (state >> 16) & 32767u;
        });
        object->setTexture(texture);
        object->setParticleInfo(info);
        object->setGenerateAreaSize(12.f, 8.f);
        object->setPosition(Vector2<float>(x, y));
        object->attachTo(parent);
        INSTANCE(EntityManager)->reattach();
        m_root->updateGlobalState(nullptr, 1.f, false);
        object->fire();
        for (int step = 0; step < 10; ++step) object->updateSelf(0.1f);
        return object;
    }

    // The frame drawn without and with batching: the number of differing pixels (0 when they
    // are equal to the bit) and the draw calls of each.
    struct Comparison {
        int differing = 0;
        int largest = 0;
        int unbatchedDraws = 0;
        int batchedDraws = 0;
        int lit = 0;  // pixels of the batched frame that are not the black background
    };
    Comparison compareBatchedAndUnbatched() {
        Comparison result;
        m_renderSystem->setBatchingEnabled(false);
        int draws = m_renderSystem->getSurfaceDrawCount();
        drawFrame();
        result.unbatchedDraws = m_renderSystem->getSurfaceDrawCount() - draws;
        const std::vector<uint8_t> unbatched = readWindow();
        m_renderSystem->setBatchingEnabled(true);
        draws = m_renderSystem->getSurfaceDrawCount();
        drawFrame();
        result.batchedDraws = m_renderSystem->getSurfaceDrawCount() - draws;
        const std::vector<uint8_t> batched = readWindow();
        for (size_t i = 0; i < batched.size(); i += 4) {
            const int difference = pixelDifference(batched, unbatched, i);
            if (difference != 0) ++result.differing;
            result.largest = std::max(result.largest, difference);
        }
        result.lit = countLit(batched);
        return result;
    }

    // Textured by the pattern through a shader that halves the red channel.
    Shader* halfRedShader() {
        m_renderSystem->setUseShaders(true);
        m_shader = new Shader();
        m_shader->setProgramTexts(
            "attribute vec2 vert_position; attribute vec2 tex_coords; uniform mat4 u_world; uniform mat4 u_proj;"
            " varying vec2 v_uv;"
            " void main() { v_uv = tex_coords; gl_Position = u_proj * u_world * vec4(vert_position, 0.0, 1.0); }",
            "uniform sampler2D g_texture; uniform vec4 g_color; varying vec2 v_uv;"
            " void main() { vec4 c = texture2D(g_texture, v_uv) * g_color; gl_FragColor = vec4(c.r * 0.5, c.g, c.b, c.a); }");
        m_shader->postLoad();
        m_shader->setMatrixSemantic("u_world", Shader::EMatrixWorld);
        m_shader->setMatrixSemantic("u_proj", Shader::EMatrixProj);
        return m_shader.get();
    }

    // One frame as drawFrame, with a render target filled between the window's clear and the
    // tree (as an off-screen pass would).
    void drawFrameWithTarget(RenderedObject* target, const std::vector<RenderedObject*>& offscreen) {
        INSTANCE(EntityManager)->reattach();
        m_root->updateGlobalState(nullptr, 1.f, false);
        m_renderSystem->beginFrame();
        m_renderSystem->setRenderTarget(target);
        for (RenderedObject* object : offscreen) {
            object->updateWorldMatrix(nullptr);
            m_renderSystem->render(object);
        }
        m_renderSystem->setRenderTarget(nullptr);
        m_root->render();
        m_renderSystem->endFrame();
    }

    RenderedObject* m_root = nullptr;
    std::vector<Ptr<Texture>> m_textures;
    Ptr<Shader> m_shader;
};

}  // namespace

TEST_F(BatchingTest, MixedSceneLooksTheSameBatchedAndUnbatched) {
    Texture* shared = pattern(1);
    Texture* other = pattern(2);
    quad(0.f, 0.f, 128.f, 96.f, Colorf(0.1f, 0.1f, 0.3f, 1.f));  // untextured background
    // Sprites sharing one texture: turned, scaled, overlapping.
    sprite(shared, 10.f, 10.f, 0.f, 1.f);
    sprite(shared, 20.f, 14.f, 30.f, 1.5f);
    sprite(shared, 34.f, 12.f, 45.f, 1.f);
    sprite(shared, 46.f, 10.f, 17.5f, 2.f);
    sprite(shared, 60.5f, 12.25f, 0.f, 0.5f);
    // A blend change between sprites of the same texture, then a colour change.
    sprite(shared, 72.f, 12.f, 10.f, 1.5f)->setBlend(EBlendModeColorAdd);
    sprite(shared, 86.f, 12.f, 0.f, 1.f);
    sprite(shared, 100.f, 12.f, 60.f, 1.f)->setColor(Colorf(0.5f, 1.f, 0.5f, 0.8f));
    sprite(other, 114.f, 12.f, 5.f, 1.f);
    // Nearest filtering on a scaled sprite between linear ones of the same texture: the batch
    // must not draw it (or its neighbours) with the other filter.
    SpriteEntity* sharp = sprite(shared, 112.f, 60.f, 0.f, 2.5f);
    sharp->setTextureMagFilteringMode(ETextureFilteringMagNearest);
    sharp->setTextureMinFilteringMode(ETextureFilteringMinNearest);
    sprite(shared, 118.f, 86.f, 0.f, 1.75f);
    // A scissor box clipping turned children.
    RenderedObject* clip = quad(4.f, 30.f, 0.f, 0.f, Colorf(1.f, 1.f, 1.f, 1.f));
    clip->setScissorBox(Vector2<float>(0.f, 0.f), Vector2<float>(30.f, 20.f));
    sprite(shared, 8.f, 8.f, 20.f, 2.f, clip);
    sprite(shared, 26.f, 14.f, -35.f, 1.5f, clip);
    // A stencil mask: the user shows only inside the mask's quad.
    RenderedObject* mask = quad(40.f, 30.f, 20.f, 20.f, Colorf(1.f, 1.f, 1.f, 1.f));
    SpriteEntity* masked = sprite(shared, 50.f, 40.f, 25.f, 2.f);
    masked->setMaskObject(mask);
    masked->setMaskInside(true);
    // A shaded sprite between plain ones.
    sprite(shared, 70.f, 40.f, 0.f, 1.f);
    sprite(shared, 82.f, 40.f, 15.f, 1.f)->setShader(halfRedShader());
    sprite(shared, 94.f, 40.f, -15.f, 1.f);
    // Two triangles through indices.
    RenderedObject* indexed = quad(104.f, 32.f, 16.f, 16.f, Colorf(1.f, 1.f, 1.f, 1.f));
    indexed->getSurface(0)->setTexture(shared);
    ASSERT_TRUE(indexed->getSurface(0)->setIndices({0, 1, 2, 0, 2, 3}));
    indexed->setRotationDeg(12.f);
    // A render target filled with sprites of the shared texture, shown by a quad below.
    // (The target and what it draws hang under a hidden holder: the tree owns them, the window
    // pass skips them.)
    RenderedObject* holder = quad(0.f, 0.f, 0.f, 0.f, Colorf(1.f, 1.f, 1.f, 1.f));
    holder->setVisible(false);
    Ptr<Texture> canvas = CreateEmptyTexture(Vector2<int>(32, 32), PixelFormatRGBA8888, "canvas");
    RenderedObject* target = quad(16.f, 16.f, 0.f, 0.f, Colorf(1.f, 1.f, 1.f, 1.f), holder);
    target->getSurface(0)->setTexture(canvas.get());
    target->setHotSpot(Vector2<float>(16.f, 16.f));
    std::vector<RenderedObject*> offscreen;
    for (int i = 0; i < 3; ++i) offscreen.push_back(sprite(shared, 8.f + 8.f * i, 10.f + 6.f * i, 20.f * i, 1.f, holder));
    quad(4.f, 60.f, 32.f, 32.f, Colorf(1.f, 1.f, 1.f, 1.f))->getSurface(0)->setTexture(canvas.get());
    for (int i = 0; i < 6; ++i) sprite(shared, 48.f + 12.f * i, 72.f + (i % 2) * 6.f, 33.f * i, 1.f + 0.25f * i);

    m_renderSystem->setBatchingEnabled(false);
    int draws = m_renderSystem->getSurfaceDrawCount();
    drawFrameWithTarget(target, offscreen);
    const int unbatchedDraws = m_renderSystem->getSurfaceDrawCount() - draws;
    const std::vector<uint8_t> unbatched = readWindow();

    m_renderSystem->setBatchingEnabled(true);
    draws = m_renderSystem->getSurfaceDrawCount();
    drawFrameWithTarget(target, offscreen);
    const int batchedDraws = m_renderSystem->getSurfaceDrawCount() - draws;
    const std::vector<uint8_t> batched = readWindow();

    EXPECT_LT(batchedDraws, unbatchedDraws);
    // Points taken through the world matrix on the CPU could round differently from the GL's
    // own transform and move an edge or a texture coordinate by a hair; with Mesa's software
    // renderer they do not, so the images must be equal to the bit.
    int differing = 0, largest = 0;
    for (size_t i = 0; i < batched.size(); i += 4) {
        int difference = 0;
        for (int c = 0; c < 4; ++c) difference = std::max(difference, std::abs(batched[i + c] - unbatched[i + c]));
        if (difference != 0) ++differing;
        largest = std::max(largest, difference);
    }
    EXPECT_EQ(differing, 0) << "largest difference " << largest;
    // Not a blank frame: most of the window shows the scene, not the background.
    int scene = 0;
    for (size_t i = 0; i < batched.size(); i += 4)
        scene += std::abs(batched[i] - 25) + std::abs(batched[i + 1] - 25) + std::abs(batched[i + 2] - 76) > 6 ? 1 : 0;
    EXPECT_GT(scene, kWidth * kHeight / 3);
}

TEST_F(BatchingTest, SurfacesSharingStateGoOutInOneCall) {
    Texture* shared = pattern(3);
    Texture* other = pattern(4);
    std::vector<SpriteEntity*> row;
    for (int i = 0; i < 10; ++i) row.push_back(sprite(shared, 8.f + 11.f * i, 20.f, 9.f * i, 1.f));
    int draws = m_renderSystem->getSurfaceDrawCount();
    drawFrame();
    EXPECT_EQ(m_renderSystem->getSurfaceDrawCount() - draws, 1);

    // Each change of texture, blend mode or colour starts a new call.
    struct Case {
        const char* name;
        std::function<void(SpriteEntity*)> change;
    };
    SpriteEntity* middle = row[4];
    const Case cases[] = {
        {"texture", [&](SpriteEntity* s) { s->setTexture(other); }},
        {"blend", [](SpriteEntity* s) { s->setBlend(EBlendModeColorAdd); }},
        {"colour", [](SpriteEntity* s) { s->setColor(Colorf(1.f, 0.5f, 0.5f, 1.f)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(middle);
        draws = m_renderSystem->getSurfaceDrawCount();
        drawFrame();
        EXPECT_EQ(m_renderSystem->getSurfaceDrawCount() - draws, 3);
        middle->setTexture(shared);
        middle->setBlend(EBlendModeDefault);
        middle->setColor(Colorf(1.f, 1.f, 1.f, 1.f));
    }
}

TEST_F(BatchingTest, TextureUploadDrawsWhatWasCollectedBefore) {
    // Two quads of one texture; the texture turns from red to green between them.
    Ptr<Texture> texture = CreateEmptyTexture(Vector2<int>(4, 4), PixelFormatRGBA8888, "flip");
    PixelsBuffer red(4, 4, 0, 0), green(4, 4, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            red.setPixel(x, y, Colorf(255.f, 0.f, 0.f, 255.f));
            green.setPixel(x, y, Colorf(0.f, 255.f, 0.f, 255.f));
        }
    texture->updateContent(red);
    RenderedObject* first = quad(10.f, 10.f, 20.f, 20.f, Colorf(1.f, 1.f, 1.f, 1.f));
    RenderedObject* second = quad(50.f, 10.f, 20.f, 20.f, Colorf(1.f, 1.f, 1.f, 1.f));
    for (RenderedObject* object : {first, second}) {
        object->getSurface(0)->setTexture(texture.get());
        object->updateWorldMatrix(nullptr);
    }
    m_renderSystem->beginFrame();
    m_renderSystem->render(first);
    texture->updateContent(green);
    m_renderSystem->render(second);
    m_renderSystem->endFrame();
    EXPECT_PIXEL(20, 20, 255, 0, 0);
    EXPECT_PIXEL(60, 20, 0, 255, 0);
}

TEST_F(BatchingTest, TextsParticlesNinePatchesAndFilteredSpritesLookTheSameBatchedAndUnbatched) {
    // The Debian fonts under a data root of the test's own; the bitmap system font is built in.
    TempFolder folder;
    useFontDataRoot(folder.path());
    INSTANCE(FontManager)->setDefaultFontStyleSettings("latin", "Fonts/Sans.ttf", 13.f, 0.f, 0.f, false);
    INSTANCE(FontManager)->setDefaultFontStyleSettings("cjk", "Fonts/MicroHei.ttc", 15.f, 0.f, 0.f, false);
    Texture* shared = pattern(5);
    Texture* odd = gradient(12, 10);

    auto text = [](const char* style, const std::string& content, float x, float y, float degrees, const Colorf& colour,
                   Entity* parent) {
        TextEntity* object = CreateTextEntity();
        if (style) object->setFontStyle(style);
        object->setText(content);
        object->setXY(x, y);
        object->setRotationDeg(degrees);
        object->setColor(colour);
        object->attachTo(parent);
        return object;
    };
    auto ninePatch = [](Texture* texture, float x, float y, float w, float h, float degrees, Entity* parent) {
        NinePatchSpriteEntity* object = new NinePatchSpriteEntity("");
        object->setTexture(texture);
        const Vector2<int> size = texture->getOriginalSize();
        object->setInsets(size.x * 0.25f, size.y * 0.25f, size.x * 0.75f, size.y * 0.75f);
        object->setSize(Vector2<float>(w, h));
        object->setPosition(Vector2<float>(x, y));
        object->setRotationDeg(degrees);
        object->attachTo(parent);
        return object;
    };
    struct Case {
        const char* name;
        bool fewerCalls;  // some of the case's objects share a call
        std::function<void(Entity*)> build;
    };
    const Case cases[] = {
        {"bitmap text", true,
         [&](Entity* p) {
             text(nullptr, "Batched text 0123", 4.f, 6.f, 0.f, Colorf(1.f, 1.f, 1.f, 1.f), p);
             text(nullptr, "second line, turned", 10.f, 30.f, 12.f, Colorf(1.f, 1.f, 1.f, 1.f), p);
             sprite(shared, 60.f, 60.f, 20.f, 2.f, p);
             text(nullptr, "over a sprite", 30.f, 60.f, -8.f, Colorf(0.5f, 1.f, 1.f, 0.7f), p);
         }},
        {"TrueType text", false,
         [&](Entity* p) {
             text("latin", "TrueType text", 4.f, 4.f, 0.f, Colorf(1.f, 1.f, 1.f, 1.f), p);
             text("latin", "turned and scaled", 8.f, 30.f, 15.f, Colorf(1.f, 0.6f, 0.2f, 1.f), p)->setScale(
                 Vector2<float>(1.3f, 1.3f));
             sprite(shared, 70.f, 70.f, 30.f, 2.f, p);
             text("cjk", "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", 20.f, 62.f, -10.f,
                  Colorf(0.6f, 1.f, 0.6f, 0.8f), p);
         }},
        {"particles", true,
         [&](Entity* p) {
             emitter(shared, 40.f, 48.f, 300, p);
             emitter(shared, 90.f, 40.f, 200, p)->setBlend(EBlendModeColorAdd);
         }},
        {"nine-patches", true,
         [&](Entity* p) {
             ninePatch(shared, 6.f, 6.f, 50.f, 30.f, 0.f, p);
             ninePatch(odd, 64.f, 10.f, 54.f, 40.f, 10.f, p);
             ninePatch(odd, 70.f, 56.f, 30.f, 30.f, 40.f, p);
             ninePatch(odd, 20.f, 50.f, 70.f, 36.f, -6.f, p)->setColor(Colorf(1.f, 0.7f, 0.7f, 0.9f));
         }},
        {"nearest-filtered scaled sprite", false,
         [&](Entity* p) {
             sprite(shared, 30.f, 40.f, 0.f, 3.f, p);
             // Sampling settings belong to the texture: the nearest-filtered sprite has its own.
             SpriteEntity* nearest = sprite(pattern(7), 80.f, 48.f, 25.f, 3.5f, p);
             nearest->setTextureMinFilteringMode(ETextureFilteringMinNearest);
             nearest->setTextureMagFilteringMode(ETextureFilteringMagNearest);
             sprite(odd, 100.f, 20.f, 0.f, 2.5f, p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderedObject* holder = quad(0.f, 0.f, 0.f, 0.f, Colorf(1.f, 1.f, 1.f, 1.f));
        c.build(holder);
        const Comparison result = compareBatchedAndUnbatched();
        EXPECT_EQ(result.differing, 0) << "largest difference " << result.largest;
        if (c.fewerCalls) EXPECT_LT(result.batchedDraws, result.unbatchedDraws);
        EXPECT_GT(result.lit, kWidth * kHeight / 20);  // the case drew something
        INSTANCE(EntityManager)->destroyEntity(holder);
        INSTANCE(EntityManager)->reattach();
    }
}

TEST_F(BatchingTest, FiveThousandParticlesGoOutInAFewCalls) {
    Texture* shared = pattern(6);
    RenderedObject* holder = quad(0.f, 0.f, 0.f, 0.f, Colorf(1.f, 1.f, 1.f, 1.f));
    std::vector<ParticleEntity*> emitters;
    for (int i = 0; i < 10; ++i) emitters.push_back(emitter(shared, 12.f + 11.f * i, 20.f + 6.f * i, 5000, holder));
    int live = 0;
    for (ParticleEntity* e : emitters) live += e->getParticleAlive();
    ASSERT_EQ(live, 5000);
    const Comparison result = compareBatchedAndUnbatched();
    EXPECT_LE(result.batchedDraws, 10);
    EXPECT_GE(result.unbatchedDraws, 5000);
    EXPECT_EQ(result.differing, 0) << "largest difference " << result.largest;

    // A plain sprite of the same texture between emitters keeps its own colour rule, and the
    // emitters after it still share calls.
    sprite(shared, 60.f, 50.f, 0.f, 2.f, holder)->setColor(Colorf(0.2f, 1.f, 0.2f, 1.f));
    for (int i = 0; i < 2; ++i) emitters.push_back(emitter(shared, 30.f + 50.f * i, 80.f, 500, holder));
    const Comparison mixed = compareBatchedAndUnbatched();
    EXPECT_LE(mixed.batchedDraws, result.batchedDraws + 2);
    EXPECT_EQ(mixed.differing, 0) << "largest difference " << mixed.largest;
}
