// Batched drawing: a mixed scene drawn with batching on and off must give the same image, the
// surfaces that share state must go out in one call, and every state change, texture upload
// and render target switch must draw what was collected before it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "Core/Entity/EntityManager.h"
#include "GLFixture.h"
#include "GameObjects/RenderedObject.h"
#include "GameObjects/SpriteEntity.h"
#include "Render/Surface.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"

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

    SpriteEntity* sprite(Texture* texture, float x, float y, float degrees, float scale, Entity* parent = nullptr) {
        SpriteEntity* object = new SpriteEntity();
        object->setTexture(texture);
        object->setPosition(Vector2<float>(x, y));
        object->setRotationDeg(degrees);
        object->setScale(Vector2<float>(scale, scale));
        object->attachTo(parent ? parent : m_root);
        return object;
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

    // The whole window, bottom row first.
    std::vector<uint8_t> readWindow() const {
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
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
