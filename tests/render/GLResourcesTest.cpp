// GPU resources of the OpenGL render system: upload formats and row alignment, mipmaps, the
// frame counter, shared sampler state, shader programs (link status, the shader drawing path).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

#include "Core/Entity/EntityManager.h"
#include "GLFixture.h"
#include "GameObjects/RenderedObject.h"
#include "Render/Surface.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

// Creates textures and shader programs on the fixture's live context, then checks what GL really
// holds by reading pixels back or querying its state. readBack fetches a whole texture as RGBA,
// four bytes a pixel whatever format was uploaded, so width and height must be those given at
// creation. A handle of 0 is how a refused texture or a failed program shows. The last test goes
// on to draw, mixing shaded objects and a fixed-function one in a single frame.
std::vector<uint8_t> readBack(RenderSystemOGL* rs, RenderSystem::Handle handle, int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    rs->readPixelsFromVRAM(handle, rgba.data());
    return rgba;
}

}  // namespace

// Rows of 1- and 3-byte pixels whose width is not a multiple of 4 upload tightly packed.
TEST_F(GLTest, OddWidthAlphaAndRgbRowsUploadUnskewed) {
    // An alpha row here is 5 bytes, while GL's default unpack alignment of 4 would step 8 bytes to
    // the next row: pixel 5 would then read 80 where 50 was stored. An RGB row of 15 bytes would
    // likewise be stepped as 16.
    const int width = 5, height = 3;
    std::vector<uint8_t> alpha(width * height);
    for (int i = 0; i < width * height; ++i) alpha[i] = static_cast<uint8_t>(i * 10);
    RenderSystem::Handle a = 0;
    m_renderSystem->createTextureHandle(a, width, height, alpha.data(), PixelFormatA8);
    ASSERT_NE(a, 0u);
    std::vector<uint8_t> back = readBack(m_renderSystem.get(), a, width, height);
    for (int i = 0; i < width * height; ++i) EXPECT_EQ(back[i * 4 + 3], alpha[i]) << i;

    std::vector<uint8_t> rgb(width * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i);
    RenderSystem::Handle c = 0;
    m_renderSystem->createTextureHandle(c, width, height, rgb.data(), PixelFormatRGB888);
    back = readBack(m_renderSystem.get(), c, width, height);
    // Red and blue are both compared so that a swapped channel order shows. Alpha has to read 255
    // because RGB data carries none.
    for (int i = 0; i < width * height; ++i) {
        EXPECT_EQ(back[i * 4 + 0], rgb[i * 3 + 0]) << i;
        EXPECT_EQ(back[i * 4 + 2], rgb[i * 3 + 2]) << i;
        EXPECT_EQ(back[i * 4 + 3], 255) << i;
    }
    // A region at (1, 1) changes only that region.
    const uint8_t patch[3] = {250, 251, 252};
    m_renderSystem->setTextureData(c, 1, 1, 1, 1, patch, PixelFormatRGB888);
    back = readBack(m_renderSystem.get(), c, width, height);
    // Pixel (1, 1) has index 1 * 5 + 1 = 6, so its red is byte 24 of the read-back. Its right
    // neighbour, index 7, must still hold source byte 21.
    EXPECT_EQ(back[(1 * width + 1) * 4], 250);
    EXPECT_EQ(back[(1 * width + 2) * 4], rgb[(1 * width + 2) * 3]);
    m_renderSystem->deleteTextureHandle(a);
    m_renderSystem->deleteTextureHandle(c);

    // Sizes above the maximum and unknown formats make no texture.
    RenderSystem::Handle refused = 7;
    // The handle starts at 7, so a 0 afterwards proves that the refusal wrote it.
    m_renderSystem->createTextureHandle(refused, 1, 1, rgb.data(), PixelFormatNone);
    EXPECT_EQ(refused, 0u);
}

// Mipmaps are switched on before the texture is created, because the filters are expected to be in
// place straight after creation. Magnification stays plain linear, since mipmap levels serve only
// minification.
TEST_F(GLTest, MipmappedTexturesFilterWithMipmaps) {
    std::vector<uint8_t> pixels(64 * 64 * 4, 200);
    m_renderSystem->setMipmapsEnabled(true);
    RenderSystem::Handle handle = 0;
    m_renderSystem->createTextureHandle(handle, 64, 64, pixels.data(), PixelFormatRGBA8888);
    GLint minFilter = 0, magFilter = 0;
    glBindTexture(GL_TEXTURE_2D, handle);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    m_renderSystem->deleteTextureHandle(handle);
}

// The count is published once a full second has been gathered: after the first 0.5 it is still 0,
// the second call brings the sum to 1.0 and the result to 2. The extra 0.25 leaves that 2 in
// place. These steps are exact in binary, so the sum reaches 1.0 without rounding.
TEST_F(GLTest, FrameCounter) {
    EXPECT_EQ(m_renderSystem->getFPS(), 0);
    m_renderSystem->updateFPS(0.5f);
    EXPECT_EQ(m_renderSystem->getFPS(), 0);
    m_renderSystem->updateFPS(0.5f);
    EXPECT_EQ(m_renderSystem->getFPS(), 2);
    m_renderSystem->updateFPS(0.25f);
    EXPECT_EQ(m_renderSystem->getFPS(), 2);
}

TEST_F(GLTest, SharedSamplerStateIsRestoredOnlyByTheObjectThatChangedIt) {
    Ptr<Texture> shared = CreateEmptyTexture(Vector2<int>(4, 4), PixelFormatRGBA8888, "shared");
    RenderedObject nearest, plain;
    for (RenderedObject* object : {&nearest, &plain}) {
        object->getSurface(0)->setVertices({{0.f, 0.f}, {0.f, 4.f}, {4.f, 4.f}, {4.f, 0.f}});
        object->getSurface(0)->setTexCoords({{0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}});
        object->getSurface(0)->setTexture(shared.get());
    }
    // GL keeps the filter in the texture object, so both users of the texture share it. The query
    // binds that texture and leaves it bound.
    auto filter = [&]() {
        GLint value = 0;
        glBindTexture(GL_TEXTURE_2D, shared->getHandle());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
        return value;
    };
    nearest.setTextureMagFilteringMode(ETextureFilteringMagNearest);
    m_renderSystem->applySamplerState(&nearest);
    EXPECT_EQ(filter(), GL_NEAREST);
    m_renderSystem->applySamplerState(&plain);  // defaults, but it set nothing: stays nearest
    EXPECT_EQ(filter(), GL_NEAREST);
    // Linear has to be sent this time, because this object is the one that made the texture
    // nearest.
    nearest.setTextureMagFilteringMode(ETextureFilteringMagLinear);
    m_renderSystem->applySamplerState(&nearest);
    EXPECT_EQ(filter(), GL_LINEAR);
}

TEST_F(GLTest, ShaderProgramsAreBuiltOnlyWhenShadersAreOnAndLinkFailuresReport) {
    const char* vertex = "attribute vec2 vert_position; void main() { gl_Position = vec4(vert_position, 0.0, 1.0); }";
    const char* pixel = "uniform vec4 g_color; void main() { gl_FragColor = g_color; }";
    // Starting at 9 makes the 0 below meaningful: the call must have written it although both
    // sources are valid.
    RenderSystem::Handle program = 9;
    m_renderSystem->createShaderHandle(program, vertex, pixel);
    EXPECT_EQ(program, 0u);  // shaders are off
    EXPECT_EQ(m_renderSystem->getUniformLocation(0, "g_color"), -1);

    m_renderSystem->setUseShaders(true);
    m_renderSystem->createShaderHandle(program, vertex, pixel);
    EXPECT_NE(program, 0u);
    m_renderSystem->deleteShaderHandle(program);
    // The pixel program reads a varying the vertex program never writes: compiles, fails to link.
    const char* unlinked = "varying vec4 v_missing; void main() { gl_FragColor = v_missing; }";
    m_renderSystem->createShaderHandle(program, vertex, unlinked);
    EXPECT_EQ(program, 0u);
    // This source fails at compilation, a stage earlier than the link failure above, with the same
    // result of 0.
    m_renderSystem->createShaderHandle(program, "void main() { this is not glsl }", pixel);
    EXPECT_EQ(program, 0u);
}

TEST_F(GLTest, ShaderPathDrawsWithTheObjectColourAndLeavesTheFixedPathWorking) {
    // Shaders go on first, because program creation yields 0 while they are off.
    m_renderSystem->setUseShaders(true);
    Ptr<Shader> shader(new Shader());
    shader->setProgramTexts(
        "attribute vec2 vert_position; attribute vec2 tex_coords; uniform mat4 u_world; uniform mat4 u_proj;"
        " void main() { gl_Position = u_proj * u_world * vec4(vert_position + tex_coords * 0.0, 0.0, 1.0); }",
        "uniform vec4 g_color; uniform float u_gain; void main() { gl_FragColor = vec4(g_color.rgb * u_gain, 1.0); }");
    shader->postLoad();
    ASSERT_NE(shader->getProgram(), 0u);
    shader->setMatrixSemantic("u_world", Shader::EMatrixWorld);
    shader->setMatrixSemantic("u_proj", Shader::EMatrixProj);
    // The gain marks the shader's output: white comes out near 128, within the tolerance of 3,
    // where fixed-function drawing would give 255.
    shader->setFloat("u_gain", 0.5f);
    shader->setTexture("g_unused", nullptr);  // a texture parameter without texture binds nothing

    // Two shaded objects in a row (the shader's arrays stay on between them), then the fixed path.
    RenderedObject shaded, shadedAgain, fixed;
    for (RenderedObject* object : {&shaded, &shadedAgain, &fixed}) {
        object->getSurface(0)->setVertices({{0.f, 0.f}, {0.f, 20.f}, {20.f, 20.f}, {20.f, 0.f}});
        object->getSurface(0)->setTexCoords({{0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}});
    }
    shaded.setShader(shader.get());
    shaded.setColor(Colorf(1.f, 1.f, 1.f, 1.f));
    shadedAgain.setShader(shader.get());
    shadedAgain.setColor(Colorf(0.f, 1.f, 0.f, 1.f));
    shadedAgain.setPosition(Vector2<float>(80.f, 0.f));
    fixed.setPosition(Vector2<float>(40.f, 0.f));
    fixed.setColor(Colorf(0.f, 0.f, 1.f, 1.f));
    // The objects are in no entity tree, so their world matrices are computed by hand, after the
    // positions are set and before drawing.
    shaded.updateWorldMatrix(nullptr);
    shadedAgain.updateWorldMatrix(nullptr);
    fixed.updateWorldMatrix(nullptr);
    m_renderSystem->setClearColor(Colorf(0.f, 0.f, 0.f, 1.f));
    m_renderSystem->beginFrame();
    m_renderSystem->render(&shaded);
    m_renderSystem->render(&shadedAgain);
    m_renderSystem->render(&fixed);
    m_renderSystem->endFrame();
    // The squares are 20 pixels wide and start at x 0, 80 and 40, so the samples lie in their
    // middles. The last keeps its full blue of 255; drawn by the program it would be 128.
    EXPECT_PIXEL(10, 10, 128, 128, 128);
    EXPECT_PIXEL(90, 10, 0, 128, 0);
    EXPECT_PIXEL(50, 10, 0, 0, 255);
    // The -1 cannot be mistaken for the expected 0, which means that no program is left active.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}
