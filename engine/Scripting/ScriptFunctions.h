#pragma once
// The global script functions that belong to no engine class: geometric tests between sprites,
// points and lines, mirroring at a line, rendering a tree into an image file, saving textures
// and the frame, blank textures and deleting saved files. Every path given for writing or
// deleting is resolved inside the storage folder (absolute paths and ".." that leave it are
// refused with an error row and a false result).
#include <string>

#include "Core/Math/Vector2.h"
#include "Core/Pointers/RefCounted.h"

namespace QOREngine {

class Entity;
class RenderedObject;
class SpriteEntity;
class Texture;

namespace ScriptFunctions {

// The point (world coordinates) inside the sprite's bounding box, edges included, through the
// inverse of its world matrix as it stands; false for a singular matrix.
bool isPointInSprite(SpriteEntity* sprite, const Vector2<float>& point);
// Segments a1-a2 and b1-b2; parallel or collinear segments never cross; touching ends do.
bool isLinesCross(const Vector2<float>& a1, const Vector2<float>& a2, const Vector2<float>& b1,
                  const Vector2<float>& b2);
bool isSpriteRectIntersection(SpriteEntity* a, SpriteEntity* b);
// The rectangle test, then every second pixel of a against b's hit mask.
bool isSpriteIntersection(SpriteEntity* a, SpriteEntity* b);
// P mirrored at the line through a and b; P itself when a equals b.
Vector2<float> reflectPointAtLine(const Vector2<float>& a, const Vector2<float>& b, const Vector2<float>& p);
void reflectSpriteAtLine(RenderedObject* object, const Vector2<float>& a, const Vector2<float>& b);
void reflectMeshAtLine(RenderedObject* object, const Vector2<float>& a, const Vector2<float>& b);

// Renders the object's tree (a drawn object, or a plain entity such as the game root) once into
// a texture of size (truncated) whose top-left corner is the window's (the scene's (0, 0)
// without a window) and writes it as PNG under the storage folder.
bool renderToFile(Entity* object, const std::string& path, const Vector2<float>& size);
// The texture's image as an RGBA PNG under the storage folder.
bool saveTextureToFile(Texture* texture, const std::string& path);
// Asks the render system for a picture of the next drawn frame under the storage folder.
bool saveFramebufferToFile(const std::string& path);
// A blank texture (sizes truncated; null below 1), kept alive by the resource manager.
Ptr<Texture> createEmptyTexture(const Vector2<float>& size, const std::string& name);
// Removes storage folder + path; a missing file is no error. False with the reason in `error`
// when an existing file cannot be removed or the path is refused (error empty then).
bool deleteSavedFile(const std::string& path, std::string* error = nullptr);

}  // namespace ScriptFunctions
}  // namespace QOREngine
