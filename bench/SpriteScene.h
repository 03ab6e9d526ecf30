#pragma once
// The sprite scene of the frame benchmarks: N rotated 64 x 64 sprites (one image with alpha, half
// scale), each moved and turned every frame by its own Lua update handler, made by the script
// host on a data root of its own; the scene goes with the object (the entity manager, the script
// host and the resources with it).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Entity/EntityManager.h"
#include "GameObjects/RenderedObject.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/ScriptManager.h"
#include "Utilities/BitmapSave.h"

namespace QOREngine {

inline std::filesystem::path& spriteFolderPath() {
    static std::filesystem::path folder;
    return folder;
}

// The sprite's folder goes (at exit, or before a forked process ends without its exit handlers).
inline void removeSpriteFolder() {
    std::error_code ec;
    if (!spriteFolderPath().empty()) std::filesystem::remove_all(spriteFolderPath(), ec);
}

// A 64 x 64 disc with a soft edge and a stripe, written once as a PNG in a temporary folder of
// the process's own.
inline const std::filesystem::path& spriteFolder() {
    namespace fs = std::filesystem;
    fs::path& folder = spriteFolderPath();
    if (folder.empty()) {
        folder = fs::temp_directory_path() / ("qor-sprite-bench-" + std::to_string(getpid()));
        fs::create_directories(folder);
        std::vector<uint8_t> pixels(64 * 64 * 4);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                uint8_t* p = &pixels[(y * 64 + x) * 4];
                const int d2 = (x - 32) * (x - 32) + (y - 32) * (y - 32);
                p[0] = static_cast<uint8_t>(x * 4);
                p[1] = static_cast<uint8_t>(y * 4);
                p[2] = (x / 8) % 2 ? 200 : 40;
                p[3] = d2 < 28 * 28 ? 255 : d2 < 32 * 32 ? 128 : 0;
            }
        BitmapSave_PNG(pixels.data(), Vector2<int>(64, 64), (folder / "sprite.png").string());
        std::atexit(&removeSpriteFolder);
    }
    return folder;
}

inline const char* const kSpriteSceneScript = R"(
function makeSprites(n)
    for i = 1, n do
        local sprite = CreateSpriteEntityInstant("sprite.png")
        sprite:setScale(0.5)
        local x0, y0 = 16 + (i * 37) % 1334, 16 + (i * 53) % 736
        local phase = i * 0.37
        sprite.onUpdate:add(function(self, dt)
            phase = phase + dt
            self:setXY(x0 + math.sin(phase) * 8, y0 + math.cos(phase) * 8)
            self:setRotationDeg(phase * 40)
        end)
    end
end
)";

// The scene's sprites as the script made them, in drawing order.
inline void collectSprites(Entity* entity, std::vector<RenderedObject*>& sprites) {
    for (Entity* child : entity->getChilds()) {
        if (child->isOfKind(QORKindSprite)) sprites.push_back(static_cast<RenderedObject*>(child));
        collectSprites(child, sprites);
    }
}
inline std::vector<RenderedObject*> sceneSprites() {
    std::vector<RenderedObject*> sprites;
    collectSprites(INSTANCE(EntityManager)->getRoot(), sprites);
    return sprites;
}

struct SpriteScene {
    explicit SpriteScene(int count) {
        INSTANCE(ResourceManager)->setRootDirectoryPath(spriteFolder().string() + "/");
        ScriptManager* host = INSTANCE(ScriptManager);
        ok = host->doString(kSpriteSceneScript) && host->doString("makeSprites(" + std::to_string(count) + ")");
        INSTANCE(EntityManager)->reattach();
    }
    bool ok = false;
    ~SpriteScene() {
        EntityManager::destroyInstance();
        ScriptManager::destroyInstance();
        ResourceManager::destroyInstance();
    }
};

}  // namespace QOREngine
