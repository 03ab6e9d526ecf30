#include "Scripting/ScriptFunctions.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "GameObjects/RTTObject.h"
#include "Main/IWindow.h"
#include "GameObjects/SpriteEntity.h"
#include "Render/RenderSystem.h"
#include "Render/Surface.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "Utilities/BitmapSave.h"
#include "Utilities/SafePath.h"
#include "Utilities/StorageFolder.h"

namespace QOREngine {
namespace ScriptFunctions {

namespace {

using Point = Vector2<float>;
const double kPi = 3.141592653589793;

// The inverse of the matrix's 2D affine part applied to p; false when it has none.
bool inverseTransform(const Matrix44& m, const Point& p, Point& out) {
    const float a = m.m[0], b = m.m[1], c = m.m[4], d = m.m[5];
    const float det = a * d - b * c;
    if (det == 0.f || !std::isfinite(det)) return false;
    const float px = p.x - m.m[12], py = p.y - m.m[13];
    out = Point((px * d - py * c) / det, (py * a - px * b) / det);
    return std::isfinite(out.x) && std::isfinite(out.y);
}

void worldCorners(SpriteEntity* sprite, Point corners[4]) {
    const Rectangle<float>& box = sprite->getBoundingBox();
    for (int i = 0; i < 4; ++i) corners[i] = sprite->getWorldMatrix().transformPoint(box.getCorner(i));
}

// Brings the world matrices of a tree up to date, depth first; plain entities (the scene's
// roots) pass their parent's matrix on to their children.
void updateTreeMatrices(Entity* entity, const Matrix44* parentWorld) {
    for (Entity* child : entity->getChilds()) {
        if (child->isOfKind(QORKindRenderedObject)) {
            RenderedObject* drawn = static_cast<RenderedObject*>(child);
            drawn->updateWorldMatrix(parentWorld);
            updateTreeMatrices(drawn, &drawn->getWorldMatrix());
        } else {
            updateTreeMatrices(child, parentWorld);
        }
    }
}

// The file a script writes at `path` in the storage folder as it is now; false (a row said why)
// when the folder cannot be reached or made, or the path is not inside it. Without a storage
// folder the path is refused as before.
bool resolveForWriting(const std::string& path, std::string& file, const char* caller) {
    const std::string folder = StorageFolder::pathForWriting();
    if (folder.empty() && !StorageFolder::place().empty()) return false;
    return ResolvePathInside(folder, path, file, caller, true);
}

// The texture's pixels as a PNG at the resolved file (path is the name the script gave): true
// only when written where the next start looks.
bool writeTexturePNG(Texture* texture, const std::string& file, const std::string& path) {
    if (!texture) return false;
    const Vector2<int> size = texture->getOriginalSize();
    PixelsBuffer pixels = texture->extractContent(0, 0, size.x, size.y);
    if (pixels.isEmpty() || pixels.width <= 0 || pixels.height <= 0) {
        QOR_LOG_ERROR("saveTextureToFile: no pixels to write for '%s'.", path.c_str());
        return false;
    }
    return BitmapSave_PNG(pixels.data.data(), Vector2<int>(pixels.width, pixels.height), file) &&
           StorageFolder::writtenWhereTheGameIs("The picture " + file);
}

}  // namespace

bool isPointInSprite(SpriteEntity* sprite, const Point& point) {
    if (!sprite) return false;
    Point local;
    if (!inverseTransform(sprite->getWorldMatrix(), point, local)) return false;
    const Rectangle<float>& box = sprite->getBoundingBox();
    return box.getLeftTop().x <= local.x && local.x <= box.getRightBottom().x && box.getLeftTop().y <= local.y &&
           local.y <= box.getLeftBottom().y;
}

bool isLinesCross(const Point& a1, const Point& a2, const Point& b1, const Point& b2) {
    if (std::min(a1.x, a2.x) > std::max(b1.x, b2.x) || std::max(a1.x, a2.x) < std::min(b1.x, b2.x) ||
        std::min(a1.y, a2.y) > std::max(b1.y, b2.y) || std::max(a1.y, a2.y) < std::min(b1.y, b2.y))
        return false;
    float d = (b2.y - b1.y) * (a2.x - a1.x) - (b2.x - b1.x) * (a2.y - a1.y);
    if (d == 0.f) return false;
    float u = (a2.x - a1.x) * (a1.y - b1.y) - (a2.y - a1.y) * (a1.x - b1.x);
    float t = (b2.x - b1.x) * (a1.y - b1.y) - (b2.y - b1.y) * (a1.x - b1.x);
    if (d < 0.f) {
        d = -d;
        u = -u;
        t = -t;
    }
    return 0.f <= u && u <= d && 0.f <= t && t <= d;
}

bool isSpriteRectIntersection(SpriteEntity* a, SpriteEntity* b) {
    if (!a || !b) return false;
    Point ca[4], cb[4];
    worldCorners(a, ca);
    worldCorners(b, cb);
    for (const Point& p : ca)
        if (isPointInSprite(b, p)) return true;
    for (const Point& p : cb)
        if (isPointInSprite(a, p)) return true;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (isLinesCross(ca[i], ca[(i + 1) % 4], cb[j], cb[(j + 1) % 4])) return true;
    return false;
}

namespace {
// The points of a sprite tested against another lie on a grid two units apart (0, 2, 4, ...
// below the side's length). Only those within the box the other sprite covers in this one's
// space can be inside it, so the walk keeps to them; past this many along a side of that part
// (an overlap over 2048 units) they spread out evenly instead, which keeps the test bounded.
constexpr int kMaxIntersectionSamples = 1024;

struct SampleAxis {
    double first = 0.0;
    double step = 2.0;
    int count = 0;
};

// The grid points of a side of the given length within [from, to] (no points on a side that is
// not a positive length, or on a part that is not finite).
SampleAxis sampleAxis(float length, double from, double to) {
    SampleAxis axis;
    if (!(length > 0.f)) return axis;
    const double lo = std::max(0.0, std::ceil(from / 2.0));
    const double hi = std::min(std::ceil(static_cast<double>(length) / 2.0) - 1.0, std::floor(to / 2.0));
    if (!(lo <= hi) || !std::isfinite(hi - lo)) return axis;
    axis.first = lo * 2.0;
    if (hi - lo + 1.0 <= kMaxIntersectionSamples) {
        axis.count = static_cast<int>(hi - lo + 1.0);
    } else {
        axis.count = kMaxIntersectionSamples;
        axis.step = (hi - lo) * 2.0 / (kMaxIntersectionSamples - 1);
    }
    return axis;
}
}  // namespace

bool isSpriteIntersection(SpriteEntity* a, SpriteEntity* b) {
    if (!isSpriteRectIntersection(a, b)) return false;
    Texture* textureA = a->getTexture();
    Texture* textureB = b->getTexture();
    if (!textureA && !textureB) return true;
    // The box b covers, in a's grid units (a's local point plus its hot spot), a unit wider on
    // each side for rounding; the whole sprite when a cannot be inverted.
    Point corners[4];
    worldCorners(b, corners);
    double minX = 0.0, maxX = a->getWidth(), minY = 0.0, maxY = a->getHeight();
    Point local[4];
    bool inverted = true;
    for (int i = 0; i < 4 && inverted; ++i) inverted = inverseTransform(a->getWorldMatrix(), corners[i], local[i]);
    if (inverted) {
        minX = minY = std::numeric_limits<double>::infinity();
        maxX = maxY = -minX;
        for (const Point& p : local) {
            const Point q = p + a->getHotSpot();
            minX = std::min(minX, q.x - 1.0);
            maxX = std::max(maxX, q.x + 1.0);
            minY = std::min(minY, q.y - 1.0);
            maxY = std::max(maxY, q.y + 1.0);
        }
    }
    const SampleAxis across = sampleAxis(a->getWidth(), minX, maxX), down = sampleAxis(a->getHeight(), minY, maxY);
    for (int i = 0; i < across.count; ++i)
        for (int j = 0; j < down.count; ++j) {
            const float x = static_cast<float>(across.first + i * across.step);
            const float y = static_cast<float>(down.first + j * down.step);
            if (textureA && !textureA->isPointOpaque(Point(x, y))) continue;
            const Point world = a->getWorldMatrix().transformPoint(Point(x, y) - a->getHotSpot());
            if (!isPointInSprite(b, world)) continue;
            Point local;
            if (!inverseTransform(b->getWorldMatrix(), world, local)) continue;
            if (!textureB || textureB->isPointOpaque(local + b->getHotSpot())) return true;
        }
    return false;
}

Point reflectPointAtLine(const Point& a, const Point& b, const Point& p) {
    const float length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    if (length == 0.f || !std::isfinite(length)) return p;
    const Point n((b.y - a.y) / length, (a.x - b.x) / length);
    const float dist = std::fabs((b.x - a.x) * p.y + (a.y - b.y) * p.x + (a.x * b.y - a.y * b.x)) / length;
    if ((p.y - a.y) * (b.x - a.x) - (b.y - a.y) * (p.x - a.x) > 0.f) return p + n * (2.f * dist);
    return p - n * (2.f * dist);
}

void reflectSpriteAtLine(RenderedObject* object, const Point& lineA, const Point& lineB) {
    if (!object) return;
    Point a = lineA, b = lineB;
    if (RenderedObject* parent = object->getRenderParent()) {
        parent->directUpdateWorldMatrix();
        if (!inverseTransform(parent->getWorldMatrix(), lineA, a) || !inverseTransform(parent->getWorldMatrix(), lineB, b))
            return;
    }
    const Point oldPosition = object->getPosition();
    const Point newPosition = reflectPointAtLine(a, b, oldPosition);
    object->setPosition(newPosition);
    const double r = object->getRotationDeg() * kPi / 180.0;
    const Point q = oldPosition + Point(static_cast<float>(std::cos(r)), static_cast<float>(std::sin(r)));
    const Point reflected = reflectPointAtLine(a, b, q);
    const float m = reflected.x - newPosition.x;
    const float angle = m != 0.f ? static_cast<float>(std::atan((reflected.y - newPosition.y) / m) * 180.0 / kPi) : 90.f;
    const Point scale = object->getScale();
    object->setScale(m <= 0.f ? Point(-scale.x, scale.y) : Point(scale.x, -scale.y));
    object->setTransformChanged(true);
    object->setScrRotationDeg(angle);
}

void reflectMeshAtLine(RenderedObject* object, const Point& a, const Point& b) {
    if (!object) return;
    object->directUpdateWorldMatrix();
    Surface* surface = object->getSurface(0);
    if (!surface) return;
    Point* vertices = surface->getVertices();
    const Matrix44& world = object->getWorldMatrix();
    for (uint32_t i = 0; vertices && i < surface->getVerticesCount(); ++i) {
        Point local;
        if (inverseTransform(world, reflectPointAtLine(a, b, world.transformPoint(vertices[i])), local)) vertices[i] = local;
    }
    object->setChanged(true);
}

bool renderToFile(Entity* object, const std::string& path, const Point& size) {
    if (!object) return false;
    std::string file;
    if (!resolveForWriting(path, file, "renderToFile")) return false;
    const int width = static_cast<int>(size.x), height = static_cast<int>(size.y);
    if (width < 1 || height < 1) {
        QOR_LOG_ERROR("renderToFile: size %dx%d is too small.", width, height);
        return false;
    }
    if (!GetRenderSystem()) return false;
    RTTObject* rtt = CreateRTTEntity(width, height);
    rtt->setName("renderToFileRTT");
    rtt->setManuallyUpdated(true);
    // The capture's top-left corner is the window's top-left corner in the scene's coordinates
    // (the scene's (0, 0) without a window), so a picture of the window size shows what the
    // player sees.
    Point corner(0.f, 0.f);
    if (IWindow* window = IWindow::m_instance) {
        corner = window->getWorldOrigin();
        if (const RenderedObject* root = INSTANCE(EntityManager)->getRoot()) corner = corner - root->getPosition();
    }
    rtt->setPosition(corner + Point(width / 2.f, height / 2.f));
    if (object->isOfKind(QORKindRenderedObject)) {
        RenderedObject* drawn = static_cast<RenderedObject*>(object);
        drawn->directUpdateWorldMatrix();
        updateTreeMatrices(drawn, &drawn->getWorldMatrix());
    } else {
        Entity* ancestor = object->getParent();
        while (ancestor && !ancestor->isOfKind(QORKindRenderedObject)) ancestor = ancestor->getParent();
        RenderedObject* drawnAncestor = static_cast<RenderedObject*>(ancestor);
        if (drawnAncestor) drawnAncestor->directUpdateWorldMatrix();
        updateTreeMatrices(object, drawnAncestor ? &drawnAncestor->getWorldMatrix() : nullptr);
    }
    rtt->renderEntity(object);
    const bool written = writeTexturePNG(rtt->getTexture(), file, path);
    if (!rtt->willBeDestroyed()) INSTANCE(EntityManager)->destroyEntity(rtt);
    return written;
}

bool saveTextureToFile(Texture* texture, const std::string& path) {
    if (!texture) return false;
    std::string file;
    if (!resolveForWriting(path, file, "saveTextureToFile")) return false;
    return writeTexturePNG(texture, file, path);
}

bool saveFramebufferToFile(const std::string& path) {
    std::string file;
    if (!resolveForWriting(path, file, "saveFramebufferToFile")) return false;
    RenderSystem* renderSystem = GetRenderSystem();
    return renderSystem && renderSystem->makeScreenshot(file);
}

Ptr<Texture> createEmptyTexture(const Point& size, const std::string& name) {
    const int width = static_cast<int>(size.x), height = static_cast<int>(size.y);
    if (width < 1 || height < 1) {
        QOR_LOG_ERROR("createEmptyTexture: size %dx%d is too small.", width, height);
        return Ptr<Texture>();
    }
    Ptr<Texture> texture = CreateEmptyTexture(Vector2<int>(width, height), PixelFormatRGBA8888, name);
    INSTANCE(ResourceManager)->holdTexture(texture);
    return texture;
}

bool deleteSavedFile(const std::string& path, std::string* error) {
    if (error) error->clear();
    std::string file;
    if (!ResolvePathInside(StorageFolder::path(), path, file, "deleteSavedFile", false)) return false;
    std::error_code code;
    std::filesystem::remove(file, code);
    if (code) {
        QOR_LOG_ERROR("deleteSavedFile: '%s': %s", path.c_str(), code.message().c_str());
        if (error) *error = code.message();
        return false;
    }
    return true;
}

}  // namespace ScriptFunctions
}  // namespace QOREngine
