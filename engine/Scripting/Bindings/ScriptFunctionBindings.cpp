// The free script functions of no class: geometry tests, reflections, rendering and saving
// pictures, blank textures, deleting saved files, the file-name functions and triangulation.
// A nil object argument raises a script error instead of reaching the engine.
#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "GameObjects/SpriteEntity.h"
#include "ResourceManager/Texture.h"
#include "Core/Log/Log.h"
#include "Scripting/Bindings/ScriptRegistration.h"
#include "Scripting/ScriptFunctions.h"
#include "Scripting/ScriptShutdown.h"
#include "Scripting/Triangulation.h"
#include "Utilities/FileUtilities.h"

namespace QOREngine {

namespace {

// Returns the pointer it was given, so the check can sit inside the argument list of the engine
// call. The second parameter is the name the script called, used only in the message: a nil sprite
// gives "isPointInSprite: the object argument is nil".
template <class T>
T* required(T* object, const char* function) {
    // The std::string conversion is needed because two C strings can't be joined with +.
    if (!object) throw std::invalid_argument(std::string(function) + ": the object argument is nil");
    return object;
}

bool isPointInSprite(SpriteEntity* sprite, const Vector2f& point) {
    return ScriptFunctions::isPointInSprite(required(sprite, "isPointInSprite"), point);
}
bool isSpriteRectIntersection(SpriteEntity* a, SpriteEntity* b) {
    // C++ leaves open which argument is checked first; both use the same name, so the script sees
    // the same error either way.
    return ScriptFunctions::isSpriteRectIntersection(required(a, "isSpriteRectIntersection"),
                                                     required(b, "isSpriteRectIntersection"));
}
bool isSpriteIntersection(SpriteEntity* a, SpriteEntity* b) {
    return ScriptFunctions::isSpriteIntersection(required(a, "isSpriteIntersection"), required(b, "isSpriteIntersection"));
}
// Takes any RenderedObject, not just a SpriteEntity, as does reflectMeshAtLine.
void reflectSpriteAtLine(RenderedObject* object, const Vector2f& a, const Vector2f& b) {
    ScriptFunctions::reflectSpriteAtLine(required(object, "reflectSpriteAtLine"), a, b);
}
void reflectMeshAtLine(RenderedObject* object, const Vector2f& a, const Vector2f& b) {
    ScriptFunctions::reflectMeshAtLine(required(object, "reflectMeshAtLine"), a, b);
}
// The capture is an entity of its own: none is made while the application shuts down (false).
bool renderToFile(Entity* object, const std::string& path, const Vector2f& size) {
    // Tested before the object, so during shutdown even a nil object answers false and raises no
    // error.
    if (refusesNewObjects("renderToFile")) return false;
    return ScriptFunctions::renderToFile(required(object, "renderToFile"), path, size);
}
bool saveTextureToFile(Texture* texture, const std::string& path) {
    return ScriptFunctions::saveTextureToFile(required(texture, "saveTextureToFile"), path);
}
// The resource manager holds the texture (ScriptFunctions::createEmptyTexture).
LuaCheckedPtr<Texture> createEmptyTexture(const Vector2f& size, const std::string& name) {
    // The creation is passed as a lambda, leaving it to madeForScript to run it. The lambda
    // captures size and name by reference, so it must run before this function returns. The get()
    // takes a raw pointer from a temporary owner, which is why the texture needs another holder to
    // stay alive.
    return madeForScript<Texture>("createEmptyTexture",
                                  [&] { return ScriptFunctions::createEmptyTexture(size, name).get(); });
}
// Keeps two outcomes apart: an error text becomes a script error, while false without a text is
// returned as a plain answer the script can test.
bool deleteSavedFile(const std::string& path) {
    std::string error;
    const bool deleted = ScriptFunctions::deleteSavedFile(path, &error);
    if (!error.empty()) throw std::runtime_error("deleteSavedFile: " + error);
    return deleted;
}

// The names (files and folders) in the folder that match the shell-style mask, sorted.
std::vector<std::string> parseDirectory(const std::string& folder, const std::string& mask) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload answers false for a missing folder instead of throwing. A path that
    // names a file also ends here, and the script gets an empty list.
    if (!std::filesystem::is_directory(folder, error)) {
        QOR_LOG_WARNING("Resource path '%s' does not exist", folder.c_str());
        return names;
    }
    // Stepping with increment(error) instead of ++ keeps a read failure from throwing: the loop
    // stops and the names found so far are returned. Subfolders are listed but not entered.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // An empty mask takes every name. fnmatch answers 0 for a match, and with no flags * also
        // matches a leading dot: "*.png" takes "a.png" and ".png" but not "a.png.bak".
        if (mask.empty() || fnmatch(mask.c_str(), name.c_str(), 0) == 0) names.push_back(name);
    }
    // Directory iteration has no guaranteed order. The sort compares characters, not numbers, so
    // "10.png" comes before "2.png".
    std::sort(names.begin(), names.end());
    return names;
}

// The results go into the two lists the script passes in, and the return value is only the bool of
// triangulation, so the caller must create both lists first.
bool triangulate(const std::vector<Vector2f>& points, std::vector<Vector2f>& vertices, std::vector<unsigned short>& indices) {
    return triangulation(points, vertices, indices);
}
bool triangulate2(const std::vector<Vector2f>& points, std::vector<Vector2f>& vertices,
                  std::vector<unsigned short>& indices) {
    return triangulation2(points, vertices, indices);
}

}  // namespace

void registerScriptFunctionBindings(lua_State* L) {
    using namespace luabind;
    // The strings are the names scripts call and need not match the C++ ones: parseDirectory is
    // reached as ParseDirectory, triangulate as triangulation. Functions that take an object
    // pointer are bound through the wrappers above to get the nil check; binding the
    // ScriptFunctions version directly would skip it.
    module(L)[
        def("isPointInSprite", &isPointInSprite),
        def("isLinesCross", &ScriptFunctions::isLinesCross),
        def("isSpriteRectIntersection", &isSpriteRectIntersection),
        def("isSpriteIntersection", &isSpriteIntersection),
        def("reflectPointAtLine", &ScriptFunctions::reflectPointAtLine),
        def("reflectSpriteAtLine", &reflectSpriteAtLine),
        def("reflectMeshAtLine", &reflectMeshAtLine),
        def("renderToFile", &renderToFile),
        def("saveTextureToFile", &saveTextureToFile),
        def("saveFramebufferToFile", &ScriptFunctions::saveFramebufferToFile),
        def("createEmptyTexture", &createEmptyTexture),
        def("deleteSavedFile", &deleteSavedFile),
        def("ParseDirectory", &parseDirectory),
        def("ExtractFileName", &ExtractFileName),
        def("GetParentFolderPath", &GetParentFolderPath),
        def("ExtractFileExtention", &ExtractFileExtention),
        def("triangulation", &triangulate),
        def("triangulation2", &triangulate2)
    ];
}

}  // namespace QOREngine
