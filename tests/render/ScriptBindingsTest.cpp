// The render, texture, shader and sprite script classes, driven by Lua through the real script
// host with a real window and render system.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Log/Log.h"
#include "GLFixture.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/ScriptManager.h"
#include "Utilities/BitmapSave.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

// Hands the render system to scripts as a global, the way the engine pushes its objects.
void pushRenderSystemGlobal(lua_State* L, const char* name) {
    ScriptObjectType<RenderSystem>::push(L, GetRenderSystem());
    lua_setglobal(L, name);
}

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
    // Scripts reach the render system through Platform:getRenderSystem only; here the test hands
    // it over as a global.
    ASSERT_TRUE(m_host->doString("renderSystem = nil"));
    pushRenderSystemGlobal(m_host->getLuaState(), "renderSystem");
    EXPECT_EQ(run(R"(
        starts = 0
        sprite = CreateSpriteEntityInstant("Data/a.png")
        sprite.onStart:add(function(s) starts = starts + 1 end)
        sprite:play()
        local rs = renderSystem
        result = starts .. " " .. tostring(rs:isTextureNonPowerOfTwoSupport()) .. " " ..
                 tostring(rs:getMaxTextureSize() >= 2048) .. " " .. tostring(getRenderSystem == nil)
    )"),
              "1 true true true");
}

// A shader is no resource to scripts: its class has no script base.
TEST_F(ScriptBindingsTest, ShaderClassHasNoScriptBase) {
    writeFile(m_folder.path() / "Data/s.shader", ";vs\nvoid main() { gl_Position = vec4(0.0); }\n;ps\nvoid main() {}\n");
    EXPECT_EQ(run(R"(
        local shader = CreateShader("Data/s.shader")
        result = tostring(shader.getRelativePath == nil) .. " " .. tostring(shader.setFloat ~= nil)
        DestroyShader(shader)
    )"),
              "true true");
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

// Alpha-tested hits: a pixel counts when its alpha reaches the minimum set by the script function
// (the low 8 bits of its argument); one below does not. Each column holds one alpha value.
TEST_F(ScriptBindingsTest, MinimumAlphaOfAlphaTestedHits) {
    const uint8_t alphas[8] = {0, 1, 2, 99, 100, 101, 254, 255};
    std::vector<uint8_t> pixels(8 * 2 * 4, 200);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) pixels[(y * 8 + x) * 4 + 3] = alphas[x];
    ASSERT_TRUE(BitmapSave_PNG(pixels.data(), Vector2<int>(8, 2), (m_folder.path() / "Data/alpha.png").string()));
    const struct {
        const char* call;
        int stored;
        int firstOpaqueColumn;
    } cases[] = {{"setMinAlphaTestedValue(1)", 1, 1},
                 {"setMinAlphaTestedValue(100)", 100, 4},
                 {"setMinAlphaTestedValue(256 + 255)", 255, 7},
                 {"setMinAlphaTestedValue(2)", 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(run(std::string(c.call) + " result = tostring(getMinAlphaTestedValue())"), std::to_string(c.stored));
        EXPECT_EQ(Texture::getMinAlphaTestedValue(), c.stored);
        // A texture made after the setting builds its mask with it (the last one went with its
        // last reference).
        Ptr<Texture> texture = GetTexture("Data/alpha.png", true);
        ASSERT_TRUE(texture && texture->hasHitMask());
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(texture->isPointOpaque(Vector2<float>(x + 0.5f, 1.f)), x >= c.firstOpaqueColumn)
                << "column " << x << " alpha " << int(alphas[x]);
    }
    Texture::setMinAlphaTestedValue(1);
}

TEST_F(ScriptBindingsTest, ThreeDSceneFromScriptsWithCurrentCameraAndPicking) {
    m_window->setWorld(Vector2<float>(0.f, 0.f), Vector2<float>(1366.f, 768.f));
    pushRenderSystemGlobal(m_host->getLuaState(), "renderSystem");
    EXPECT_EQ(run(R"(
        local rs = renderSystem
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
    input->mouseButton(KeyMouseLeft, true, 1);
    input->mouseButton(KeyMouseLeft, false, 1);
    EXPECT_EQ(run("result = picked"), "RenderedObject3D 0.40 0.00 1.00");
    EXPECT_EQ(run(R"(
        camera:destroy()
        result = "destroyed"
    )"),
              "destroyed");
    drawFrame();
    EXPECT_EQ(run("result = tostring(renderSystem:getCurrentCamera())"), "nil");
    InputDispatcher::destroyInstance();
}

// Drawing values that no drawing can use, as a script may pass them: each is refused with one
// warning row, the object keeps its setting and the frames draw as before (the sanitizer build
// checks that nothing undefined happens on the way). Huge but finite scissor corners are kept and
// clip nothing.
TEST_F(ScriptBindingsTest, DrawingValuesOutOfRangeAreRefused) {
    writeFile(m_folder.path() / "Data/c.lua", "main = function()\n    return CreateCompositionSequence()\nend\n");
    run(R"(
        container = CreateCompositionContainer("Data/c.lua")
        inner = CreateRenderedObject()
        local points, coords = vector_Vector2f(), vector_Vector2f()
        for _, p in ipairs({{0, 0}, {0, 96}, {128, 96}, {128, 0}}) do
            points:push_back(Vector2f(p[1], p[2]))
            coords:push_back(Vector2f(p[1] / 128, p[2] / 96))
        end
        inner:getSurface(0):setVertices(points)
        inner:getSurface(0):setTexCoords(coords)
        inner:setColor(1, 0, 0, 1)
        inner:setScissorBox(Vector2f(0, 0), Vector2f(64, 48))
        inner:attachTo(container)
        sprite = CreateSpriteEntityInstant("Data/a.png")
        sprite:setVisible(false)
    )");
    const struct {
        const char* call;
        const char* warning;  // nullptr: accepted without a row
    } cases[] = {
        {"container:setScissorBox(Vector2f(0 / 0, 0), Vector2f(32, 24))", "RenderedObject::setScissorBox"},
        {"container:setScissorBox(Vector2f(0, 0), Vector2f(32, 0 / 0))", "RenderedObject::setScissorBox"},
        {"container:setScissorBox(Vector2f(-math.huge, 0), Vector2f(32, 24))", "RenderedObject::setScissorBox"},
        {"container:setScissorBox(Vector2f(0, 0), Vector2f(math.huge, math.huge))", "RenderedObject::setScissorBox"},
        {"container:setBlend(-1)", "RenderedObject:setBlend: -1 is out of range (0 to 5)"},
        {"inner:setBlend(-1)", "RenderedObject:setBlend: -1 is out of range (0 to 5)"},
        {"inner:setBlend(6)", "RenderedObject:setBlend: 6 is out of range (0 to 5)"},
        {"inner:setTextureMinFilteringMode(-1)", "RenderedObject:setTextureMinFilteringMode: -1 is out of range"},
        {"inner:setTextureMagFilteringMode(2)", "RenderedObject:setTextureMagFilteringMode: 2 is out of range"},
        {"sprite:setTextureWrapMode(-1)", "SpriteEntity:setTextureWrapMode: -1 is out of range"},
        {"container:setScissorBox(Vector2f(-1e30, -1e30), Vector2f(1e30, 1e30))", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        std::string log;
        {
            LogBuffer buffer;
            run(c.call);
            for (int frame = 0; frame < 3; ++frame) drawFrame();
            log = buffer.getContent();
        }
        if (c.warning)
            EXPECT_EQ(countOf(log, c.warning), 1) << log;
        else
            EXPECT_EQ(log, "");
        // Each keeps its own setting and the scene draws as before: red inside the inner box only.
        EXPECT_EQ(run("result = inner:getBlend() .. ' ' .. container:getBlend() .. ' ' .. "
                      "inner:getTextureMinFilteringMode() .. ' ' .. inner:getTextureMagFilteringMode()"),
                  "1 1 1 1");
        EXPECT_PIXEL(10, 10, 255, 0, 0);
        EXPECT_PIXEL(60, 44, 255, 0, 0);
        EXPECT_PIXEL(70, 10, 0, 0, 0);
        EXPECT_PIXEL(10, 52, 0, 0, 0);
    }
}

// A surface whose vertex and texture-coordinate counts differ is skipped (drawing it would read
// past the shorter array) and reported in the assertion format once, not in every frame; set
// again, a new mismatch is reported again, and matched arrays draw.
TEST_F(ScriptBindingsTest, ASurfaceWithMismatchedCountsIsSkippedAndReportedOnce) {
    run(R"(
        function points(list)
            local v = vector_Vector2f()
            for _, p in ipairs(list) do v:push_back(Vector2f(p[1], p[2])) end
            return v
        end
        -- Two sprites of the 8 x 4 picture (column 0 transparent), 8 times its size.
        matched = CreateSpriteEntityInstant("Data/a.png")
        matched:setXY(32, 48)
        matched:setScale(8)
        changed = CreateSpriteEntityInstant("Data/a.png")
        changed:setXY(96, 48)
        changed:setScale(8)
        changed:getSurface(0):setVertices(points({{-4, -2}, {-4, 2}, {4, 2}}))
    )");
    const std::string row = "ASSERTION FAILED - (surface.getTexCoordsCount() == surface.getVerticesCount())";
    auto frames = [this](int count) {
        LogBuffer buffer;
        for (int frame = 0; frame < count; ++frame) drawFrame();
        return buffer.getContent();
    };
    std::string log = frames(5);
    EXPECT_EQ(countOf(log, row), 1) << log;
    EXPECT_PIXEL(40, 48, 255, 255, 255);  // the matched sprite draws
    EXPECT_PIXEL(100, 48, 0, 0, 0);       // the other is skipped
    // Matched again: drawn, nothing reported.
    run("changed:getSurface(0):setVertices(points({{-4, -2}, {-4, 2}, {4, 2}, {4, -2}}))");
    log = frames(3);
    EXPECT_EQ(countOf(log, "ASSERTION FAILED"), 0) << log;
    EXPECT_PIXEL(40, 48, 255, 255, 255);
    EXPECT_PIXEL(104, 48, 255, 255, 255);
    // A later mismatch is reported again, once.
    run("changed:getSurface(0):setTexCoords(points({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0.5, 0.5}}))");
    log = frames(4);
    EXPECT_EQ(countOf(log, row), 1) << log;
    EXPECT_PIXEL(104, 48, 0, 0, 0);
    EXPECT_PIXEL(40, 48, 255, 255, 255);
}

TEST_F(ScriptBindingsTest, AMaskReachedWhileItIsDrawnIsDrawnOnce) {
    // Two sprites of the 8 x 4 picture, 8 times its size: "holder" at (32, 48) and "other" at
    // (96, 48), each with a child. A mask that holds an object it masks (no longer flagged as a
    // mask, so it is drawn as well) would draw that object, and so itself, without end.
    run(R"(
        function sprite(name, x, parent)
            local s = CreateSpriteEntityInstant("Data/a.png")
            s:setName(name)
            s:setXY(x, 48)
            s:setScale(8)
            if parent then s:attachTo(parent) end
            return s
        end
    )");
    // Each case: its scene, and how many masks in it hold an object they mask (each reported once).
    const std::vector<std::tuple<const char*, const char*, int>> cases = {
        {"masked by its own parent", R"(
            holder = sprite("holder", 32)
            other = sprite("other", 96)
            child = sprite("child", 0, holder)
            child:setMaskObject(holder)
            holder:setIsMask(false)
        )", 1},
        {"each masked by the other's parent", R"(
            holder = sprite("holder", 32)
            other = sprite("other", 96)
            child = sprite("child", 0, holder)
            otherChild = sprite("otherChild", 0, other)
            child:setMaskObject(other)
            otherChild:setMaskObject(holder)
            holder:setIsMask(false)
            other:setIsMask(false)
        )", 2},
    };
    for (const auto& [name, build, loops] : cases) {
        SCOPED_TRACE(name);
        run(build);
        LogBuffer buffer;
        for (int frame = 0; frame < 3; ++frame) drawFrame();
        const std::string log = buffer.getContent();
        EXPECT_EQ(countOf(log, "is reached again while it is drawn"), loops) << log;
        EXPECT_PIXEL(40, 48, 255, 255, 255);
        EXPECT_PIXEL(104, 48, 255, 255, 255);
        run("holder:destroy() other:destroy()");
        drawFrame();
    }
}
