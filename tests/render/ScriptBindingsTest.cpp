// The render, texture, shader and sprite script classes, driven by Lua through the real script
// host with a real window and render system.
#include <gtest/gtest.h>

#include <vector>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "GLFixture.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Shader.h"
#include "Scripting/ScriptManager.h"
#include "Utilities/BitmapSave.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

class ScriptBindingsTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        INSTANCE(EntityManager);
        INSTANCE(ResourceManager)->setRootDirectoryPath(m_folder.str() + "/");
        std::vector<uint8_t> pixels(8 * 4 * 4, 255);
        for (int y = 0; y < 4; ++y) pixels[(y * 8) * 4 + 3] = 0;  // column 0 transparent
        std::filesystem::create_directories(m_folder.path() / "Data");
        ASSERT_TRUE(BitmapSave_PNG(pixels.data(), Vector2<int>(8, 4), (m_folder.path() / "Data/a.png").string()));
        m_host = INSTANCE(ScriptManager);
    }
    void TearDown() override {
        EntityManager::destroyInstance();
        ScriptManager::destroyInstance();
        ResourceManager::destroyInstance();
        GLTest::TearDown();
    }
    std::string run(const std::string& code) {
        EXPECT_TRUE(m_host->doString(code)) << code;
        return m_host->getGlobalString("result");
    }

    TempFolder m_folder;
    ScriptManager* m_host = nullptr;
};

}  // namespace

TEST_F(ScriptBindingsTest, SpritesTexturesAndSurfaces) {
    EXPECT_EQ(run(R"(
        sprite = CreateSpriteEntityInstant("Data/a.png")
        local size = sprite:getSize()
        local texture = sprite:getTexture()
        result = sprite:getName():sub(1, 7) .. " " .. size.x .. "x" .. size.y .. " " ..
                 texture:getOriginalWidth() .. " " .. texture:getRelativePath() .. " " ..
                 tostring(sprite:getSurface(1) == nil) .. " " .. tostring(sprite:getSurface(-1) == nil)
    )"),
              "a.png # 8x4 8 Data/a.png true true");
    EXPECT_EQ(run(R"(
        local surface = sprite:getSurface(0)
        local bad = vector_unsigned_short()
        bad:push_back(0) bad:push_back(1) bad:push_back(7)
        local good = vector_unsigned_short()
        good:push_back(0) good:push_back(1) good:push_back(2)
        result = tostring(surface:setIndices(bad)) .. " " .. tostring(surface:setIndices(good))
    )"),
              "false true");
    EXPECT_EQ(run(R"(
        local buffer = sprite:getTexture():extractContent(0, 0, 2, 1)
        local transparent = buffer:getPixel(0, 0)
        local opaque = buffer:getPixel(1, 0)
        buffer:setPixel(5, 5, Colorf(1, 2, 3, 4))     -- outside: ignored
        buffer:destroy()
        buffer:destroy()
        result = transparent.a .. " " .. opaque.a .. " " .. buffer:getWidth() .. " " .. buffer:getPixel(0, 0).a
    )"),
              "0 255 0 0");
}

TEST_F(ScriptBindingsTest, SurfaceOfADestroyedObjectIsRefused) {
    run(R"(
        object = CreateRenderedObject()
        surface = object:getSurface(0)
        object:destroy()
    )");
    INSTANCE(EntityManager)->reattach();
    EXPECT_EQ(run(R"(
        local v = vector_Vector2f()
        v:push_back(Vector2f(1, 1))
        local ok = pcall(function() surface:setVertices(v) end)
        result = tostring(ok)
    )"),
              "false");
}

TEST_F(ScriptBindingsTest, SpriteNotificationsAndRenderSystem) {
    EXPECT_EQ(run(R"(
        starts = 0
        sprite = CreateSpriteEntityInstant("Data/a.png")
        sprite.onStart:add(function(s) starts = starts + 1 end)
        sprite:play()
        local rs = getRenderSystem()
        result = starts .. " " .. tostring(rs:isTextureNonPowerOfTwoSupport()) .. " " ..
                 tostring(rs:getMaxTextureSize() >= 2048)
    )"),
              "1 true true");
}

TEST_F(ScriptBindingsTest, ShadersAreReleasedOnce) {
    writeFile(m_folder.path() / "Data/s.shader", ";vs\nvoid main() { gl_Position = vec4(0.0); }\n;ps\nvoid main() {}\n");
    // CreateShader waits for the shader; while the engine holds it too, DestroyShader twice
    // gives back the script's one reference only.
    Ptr<Shader> mine = INSTANCE(ResourceManager)->getShader("Data/s.shader");
    ASSERT_TRUE(mine && mine->isReady());
    const int alone = mine->getReferencesCount();
    EXPECT_EQ(run(R"(
        shader = CreateShader("Data/s.shader")
        shader:setFloat("edge_x", 0.5)
        shader:setInt("edge_x", 2)
        shader:setMatrixSemantic("proj", Shader.EMatrixProj)
        DestroyShader(shader)
        DestroyShader(shader)
        result = "ok"
    )"),
              "ok");
    EXPECT_EQ(mine->getReferencesCount(), alone);
    // A shader the script never gives back is released when the script host closes.
    run("kept = CreateShader('Data/s.shader')");
    EXPECT_EQ(mine->getReferencesCount(), alone + 1);
    ScriptManager::destroyInstance();
    EXPECT_EQ(mine->getReferencesCount(), alone);
    // When the script held the last reference, the shader goes with DestroyShader, and a second
    // call meets a dead object: refused with an error, nothing released twice.
    mine = nullptr;
    m_host = INSTANCE(ScriptManager);
    EXPECT_EQ(run(R"(
        local only = CreateShader("Data/s.shader")
        DestroyShader(only)
        local ok = pcall(DestroyShader, only)
        result = tostring(ok)
    )"),
              "false");
}

TEST_F(ScriptBindingsTest, ThreeDSceneFromScriptsWithCurrentCameraAndPicking) {
    m_window->setWorld(Vector2<float>(0.f, 0.f), Vector2<float>(1366.f, 768.f));
    EXPECT_EQ(run(R"(
        local rs = getRenderSystem()
        camera = CreateCamera()
        camera:setPosition(Vector3(0, 0, 5))
        local first = (rs:getCurrentCamera() == camera)
        rs:setCurrentCamera(nil)
        local none = (rs:getCurrentCamera() == nil)
        rs:setCurrentCamera(camera)
        cube = CreateRenderedObject3D()
        cube:createCube()
        local sprite = CreateSpriteEntityInstant("Data/a.png")
        cube:setTexture(sprite:getTexture())
        sprite:destroy()
        picked = "none"
        cube.onClickBegin:add(function(e, focus)
            local p = e:getPickPosition()
            picked = string.format("%s %.2f %.2f %.2f", e:getName(), p.x, p.y, p.z)
        end)
        result = tostring(first) .. " " .. tostring(none) .. " " .. rs:getCurrentCamera():getName()
    )"),
              "true true Camera");
    drawFrame();
    InputDispatcher* input = INSTANCE(InputDispatcher);
    input->processFrame(0.016f);
    input->onWindowOpened();
    input->processMouseMove(683.f + 68.3f, 384.f);
    input->processFrame(0.016f);
    input->mouseButton(KeyMouseLeft, true);
    input->mouseButton(KeyMouseLeft, false);
    EXPECT_EQ(run("result = picked"), "RenderedObject3D 0.40 0.00 1.00");
    EXPECT_EQ(run(R"(
        camera:destroy()
        result = "destroyed"
    )"),
              "destroyed");
    drawFrame();
    EXPECT_EQ(run("result = tostring(getRenderSystem():getCurrentCamera())"), "nil");
    InputDispatcher::destroyInstance();
}
