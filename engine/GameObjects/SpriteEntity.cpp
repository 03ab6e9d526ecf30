/*
 * Draws a quad on surface 0 and animates it by choosing which cell of a sheet its texture
 * coordinates cover. A texture arrives through setTexture, and updateOnTextureLoad derives the
 * grid, the frame count and any unset sizes from it once it is ready. From then on updateSelf
 * moves m_playPosition, measured in frames, and drawSelf turns it into a frame number and rewrites
 * the coordinates just before rendering. m_lastAppliedFrame remembers the cell already written, so
 * code that changes the sheet, count or position sets it to -1 to force a rewrite. The play length
 * depends on both mode and frame count and is recomputed when either changes.
 */
#include "GameObjects/SpriteEntity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Render/RenderSystem.h"
#include "Render/Surface.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"

namespace QOREngine {

namespace {
// Most wraps one update may make (a huge time step or frame rate never stalls a frame).
const int kMaxWrapsPerUpdate = 1000;
}  // namespace

SpriteEntity::SpriteEntity() {
    m_name = "SpriteEntity";
    // Corners run top-left, bottom-left, bottom-right, top-right. setSize lays out the vertices in
    // the same order, and the code that writes single corners by index relies on it.
    getSurface(0)->setTexCoords({{0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}});
}

SpriteEntity::~SpriteEntity() {
    // The readiness callback captures this, so it must be disconnected before the sprite goes
    // away.
    m_textureConnection.remove();
    onStart.removeAll();
    onFinish.removeAll();
}

// ---- textures

void SpriteEntity::setTexture(const std::string& path) {
    if (path.empty()) {
        setTexture(static_cast<Texture*>(nullptr));
        return;
    }
    Ptr<Texture> texture = GetTexture(path, false);
    setTexture(texture.get());
}

void SpriteEntity::setTextureInstant(const std::string& path) {
    if (path.empty()) {
        setTexture(static_cast<Texture*>(nullptr));
        return;
    }
    Ptr<Texture> texture = GetTexture(path, true);
    setTexture(texture.get());
}

// The old extent is undone while the old texture is still on the surface, then the callback is
// swapped along with the texture. Size, frame size and an explicit frame count carry over to the
// next texture, because updateOnTextureLoad fills in sizes only where both components are zero.
void SpriteEntity::setTexture(Texture* texture) {
    Surface* surface = getSurface(0);
    Vector2<float>* texCoords = surface->getTexCoords();
    if (surface->getTexture() && surface->getTexture() == m_extentAppliedTexture) {
        // Back to unit texture coordinates before another texture comes.
        const Vector2<float> extent = m_extentAppliedTexture->getTexCoordsExtent();
        // With an extent of 0.75, a corner stored as 0.75 returns to 1. A zero extent is skipped
        // because it cannot be divided by.
        if (QOR_CHECK(texCoords != NULL) && extent.x > 0.f && extent.y > 0.f)
            for (uint32_t i = 0; i < surface->getTexCoordsCount(); ++i) texCoords[i] /= extent;
        m_extentAppliedTexture = nullptr;
    }
    // Dropped before the swap, so a late load of the previous texture cannot reach
    // updateOnTextureLoad.
    m_textureConnection.remove();
    surface->setTexture(texture);
    m_lastAppliedFrame = -1;
    if (texture)
        m_textureConnection = texture->setReadinessCallback(
            [this, texture](Resource*) { updateOnTextureLoad(texture); });
}

std::string SpriteEntity::getTextureResourcePath() const {
    Texture* texture = getTexture();
    return texture ? texture->getRelativePath() : std::string();
}

// Turns the pixel rectangle into coordinates by dividing by the allocated texture size, not the
// picture size: an edge at pixel 64 of a 256 pixel wide allocation becomes 0.25. The size of the
// quad is left alone, so the rectangle is stretched over whatever setSize gave.
void SpriteEntity::applyTextureRect(Texture* texture) {
    if (m_frameSize.x == 0.f && m_frameSize.y == 0.f) m_frameSize = m_textureRect.getSize();
    Surface* surface = getSurface(0);
    const Vector2<int> alloc = texture->getTextureSize();
    if (QOR_CHECK(surface->getTexCoords() != NULL) && surface->getTexCoordsCount() >= 4 && alloc.x > 0 &&
        alloc.y > 0) {
        Vector2<float>* texCoords = surface->getTexCoords();
        const Vector2<float> size(static_cast<float>(alloc.x), static_cast<float>(alloc.y));
        texCoords[0] = m_textureRect.getLeftTop() / size;
        texCoords[1] = m_textureRect.getLeftBottom() / size;
        texCoords[2] = m_textureRect.getRightBottom() / size;
        texCoords[3] = m_textureRect.getRightTop() / size;
    }
    // The rect's coordinates are in allocation units: no extent is applied on top of them.
    m_extentAppliedTexture = nullptr;
    // If the sprite later leaves rect mode for a sheet of one frame, this flag makes
    // setTextureCoordsForFrame replace the rectangle's coordinates instead of returning early.
    m_cellCoordsApplied = true;
    m_lastAppliedFrame = -1;
    m_colsCount = m_rowsCount = m_framesCount = 1;
    updatePlayLength();
}

// Runs from the readiness callback, and directly from the size and rect setters when the texture
// is already there, so it has to bear being repeated for the same texture. Rect mode leaves early
// and never reaches the grid calculation.
void SpriteEntity::updateOnTextureLoad(Texture* texture) {
    QOR_ASSERT(texture == getTexture());
    if (!texture || texture != getTexture()) return;
    if (m_textureRectMode) {
        applyTextureRect(texture);
        setChanged(true);
        return;
    }
    Surface* surface = getSurface(0);
    // Guards against applying the extent twice: a second pass at 0.75 would shrink a corner from
    // 0.75 to 0.5625.
    if (texture != m_extentAppliedTexture) {
        m_extentAppliedTexture = texture;
        const Vector2<float> extent = texture->getTexCoordsExtent();
        Vector2<float>* texCoords = surface->getTexCoords();
        if (QOR_CHECK(texCoords != NULL))
            for (uint32_t i = 0; i < surface->getTexCoordsCount(); ++i) texCoords[i] *= extent;
    }
    const Vector2<int> image = texture->getOriginalSize();
    // A zero frame size means the whole picture is one frame. The quad then takes the frame size
    // if it has no size of its own, so this order matters.
    if (m_frameSize.x == 0.f && m_frameSize.y == 0.f)
        m_frameSize = Vector2<float>(static_cast<float>(image.x), static_cast<float>(image.y));
    if (m_size.x == 0.f && m_size.y == 0.f) setSize(m_frameSize);

    // A missing image or a cell below one pixel makes one 1 x 1 cell: never a division by zero.
    QOR_ASSERT(m_frameSize.x >= 1 && m_frameSize.y >= 1);
    if (m_frameSize.x >= 1.f && m_frameSize.y >= 1.f && image.x > 0 && image.y > 0) {
        // A cell wider than the picture is one column (and no float beyond an int is converted).
        auto cellsAlong = [](int pixels, float cell) {
            // Partial cells at the edge are dropped: 256 pixels in cells of 100 give 2 columns.
            // The cell size is cut to a whole number first, so 64.9 counts as 64.
            return cell >= static_cast<float>(pixels) ? 1 : std::max(1, pixels / static_cast<int>(cell));
        };
        m_colsCount = cellsAlong(image.x, m_frameSize.x);
        m_rowsCount = cellsAlong(image.y, m_frameSize.y);
    } else {
        m_colsCount = m_rowsCount = 1;
    }
    // Counted in 64 bits: a huge picture in small cells has more of them than an int holds.
    const int cells = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(m_colsCount) * m_rowsCount,
                                                         std::numeric_limits<int>::max()));
    // An explicit count survives only if the grid can hold it. In a 4 x 2 sheet a count of 6
    // stays, while 10 is cut to 8. Without an explicit count, each load takes all the cells.
    if (!(m_explicitFramesCount && m_framesCount <= cells)) {
        if (m_framesCount > cells)
            QOR_LOG_INFO("Sprite %s framesCount = %d > rows*cols (%dx%d), truncating to %d",
                         getNamesChain(true).c_str(), m_framesCount, m_colsCount, m_rowsCount, cells);
        m_framesCount = cells;
        updatePlayLength();
    }
    QOR_ASSERT(0 < m_framesCount && m_framesCount <= cells);
    m_lastAppliedFrame = -1;
    setChanged(true);
}

// ---- size and hot spot

void SpriteEntity::setSize(const Vector2<float>& newSize) {
    QOR_ASSERT(newSize.x >= 0.f && newSize.y >= 0.f);
    // Negative components become zero, and so does a NaN, because std::max returns its first
    // argument when the comparison fails.
    m_size = Vector2<float>(std::max(0.f, newSize.x), std::max(0.f, newSize.y));
    const float w = m_size.x, h = m_size.y;
    getSurface(0)->setVertices({{0.f, 0.f}, {0.f, h}, {w, h}, {w, 0.f}});
    m_hotSpot = Vector2<float>(0.f, 0.f);
    // A hot spot set by the user survives resizing; otherwise it follows the centre, (50, 20) for
    // a 100 x 40 quad. The base method is called directly because this class's own setHotSpot
    // would record the centre as an explicit choice.
    RenderedObject::setHotSpot(m_explicitHotSpot ? m_explicitHotSpotValue : Vector2<float>(w / 2, h / 2));
    m_boundingBoxDirty = true;
    setChanged(true);
}

void SpriteEntity::setHotSpot(const Vector2<float>& hotSpot) {
    m_explicitHotSpot = true;
    m_explicitHotSpotValue = hotSpot;
    RenderedObject::setHotSpot(hotSpot);
}

// Makes the quad and the sheet cell the same size and leaves rect mode. If the texture is not
// ready yet, the new grid is worked out when it loads.
void SpriteEntity::setAnimationSize(const Vector2<float>& size) {
    setSize(size);
    m_textureRectMode = false;
    m_frameSize = size;
    Texture* texture = getTexture();
    if (texture && texture->isReady()) updateOnTextureLoad(texture);
}

// Changes only the cell, so the quad keeps its size and the frame is scaled to fit it. A size of
// (0, 0) makes the whole picture one cell on the next update.
void SpriteEntity::setAnimationFrameSize(const Vector2<float>& size) {
    m_textureRectMode = false;
    m_frameSize = size;
    Texture* texture = getTexture();
    if (texture && texture->isReady()) updateOnTextureLoad(texture);
}

void SpriteEntity::setTextureRect(const Rectangle<float>& rect) {
    // Cleared so that applyTextureRect takes the frame size from the new rectangle.
    m_frameSize = Vector2<float>(0.f, 0.f);
    m_textureRect = rect;
    m_textureRectMode = true;
    Texture* texture = getTexture();
    if (texture && texture->isReady()) updateOnTextureLoad(texture);
}

void SpriteEntity::setTextureRect(int x, int y, int width, int height) {
    const float fx = float(x), fy = float(y), fw = float(width), fh = float(height);
    // Corners go in the same order as the quad's: x 10, y 20, width 30, height 40 give (10, 20),
    // (10, 60), (40, 60), (40, 20).
    setTextureRect(Rectangle<float>(Vector2<float>(fx, fy), Vector2<float>(fx, fy + fh), Vector2<float>(fx + fw, fy + fh),
                                    Vector2<float>(fx + fw, fy)));
}

// The unit of the shift depends on the mode. In rect mode it is pixels of the texture; otherwise
// it is added straight to the texture coordinates, where 0.5 is half the allocated texture.
void SpriteEntity::changeTextureRect(float dx, float dy) {
    const Vector2<float> d(dx, dy);
    if (m_textureRectMode) {
        const Rectangle<float>& r = m_textureRect;
        const Vector2<float> frameSize = m_frameSize;
        // r refers to m_textureRect itself, which is fine because the shifted rectangle is
        // complete before setTextureRect assigns it.
        setTextureRect(Rectangle<float>(r.getLeftTop() + d, r.getLeftBottom() + d, r.getRightBottom() + d, r.getRightTop() + d));
        // setTextureRect cleared the frame size, so the earlier value is put back.
        m_frameSize = frameSize;
        return;
    }
    Surface* surface = getSurface(0);
    Vector2<float>* texCoords = surface->getTexCoords();
    for (uint32_t i = 0; texCoords && i < surface->getTexCoordsCount(); ++i) texCoords[i] += d;
    setChanged(true);
}

// ---- frames

void SpriteEntity::updatePlayLength() {
    const long long frames = m_framesCount;
    // Four frames last 4 steps played plainly and 7 in ping-pong (0 1 2 3 2 1 0). A looping
    // ping-pong lasts 6, since the closing 0 is also the first step of the next pass. One frame in
    // a looping ping-pong gives 0, which callers must allow for.
    const long long length = (m_mode & EModePingPong) ? frames * 2 - 1 - ((m_mode & EModeLoop) ? 1 : 0) : frames;
    // Forth and back through more frames than half an int holds: as far as an int counts.
    m_playLength = static_cast<int>(std::min<long long>(length, std::numeric_limits<int>::max()));
}

void SpriteEntity::setMode(int mode) {
    m_mode = mode;
    updatePlayLength();
}

// A count of zero or less is refused. The count is not compared with the grid here; that happens
// when updateOnTextureLoad next runs.
void SpriteEntity::setFramesCount(int framesCount) {
    if (!QOR_CHECK(framesCount > 0)) return;
    m_explicitFramesCount = true;
    m_framesCount = framesCount;
    updatePlayLength();
    m_lastAppliedFrame = -1;
}

// The argument is a position in the play sequence, not a cell index: in a ping-pong of 4 frames, 5
// shows frame 1 on the way back. Values out of range are brought in later by normalizedFrameNum.
void SpriteEntity::setFrame(int frame) {
    m_playPosition = static_cast<float>(frame);
    m_lastAppliedFrame = -1;
}

int SpriteEntity::getFrame() const {
    // Rounding follows the direction of travel, so a frame is held for a full step after it is
    // reached: position 2.5 shows frame 2 going forward and frame 3 in reverse.
    const float position = (m_mode & EModeReverse) ? std::ceil(m_playPosition) : std::floor(m_playPosition);
    return normalizedFrameNum(static_cast<int>(position));
}

// Maps any sequence position to a valid frame. Positions already inside the sheet pass unchanged,
// others wrap when looping or clamp to the ends when not, and the second half of a ping-pong is
// folded back.
int SpriteEntity::normalizedFrameNum(int frame) const {
    const int frames = std::max(1, m_framesCount);
    if (frame >= 0 && frame < frames) return frame;
    int m = 0;
    if (m_playLength > 0) {
        if (m_mode & EModeLoop) {
            m = frame % m_playLength;
            // The remainder of a negative number is negative in C++: with length 4, -1 becomes 3.
            if (m < 0) m += m_playLength;
        } else {
            m = std::max(0, std::min(frame, m_playLength - 1));
        }
    }
    // With 4 frames, step 4 folds to 2 and step 6 to 0. The sum is done in 64 bits because twice
    // the frame count may not fit an int.
    if ((m_mode & EModePingPong) && m >= frames) m = static_cast<int>(2LL * frames - 2 - m);
    const int frameNum = m;
    QOR_ASSERT(0 <= frameNum && frameNum < m_framesCount);
    return std::max(0, std::min(frameNum, frames - 1));
}

void SpriteEntity::setTextureCoordsForFrame(int frameNum) {
    QOR_ASSERT(0 <= frameNum && frameNum < m_framesCount);
    // One frame keeps the image's own coordinates, unless an earlier cell (of this or of the
    // previous texture or sheet) is still on the surface: then its single cell is applied.
    // (A texture rect is a single frame that stays as it is.)
    if (frameNum == m_lastAppliedFrame || (m_framesCount <= 1 && (!m_cellCoordsApplied || m_textureRectMode)))
        return;
    if (!QOR_CHECK(getTexture() != NULL) || !QOR_CHECK(getTexture()->isReady())) return;
    Texture* texture = getTexture();
    Surface* surface = getSurface(0);
    const Vector2<int> alloc = texture->getTextureSize();
    if (!QOR_CHECK(surface->getTexCoords() != NULL) || surface->getTexCoordsCount() < 4 || alloc.x <= 0 ||
        alloc.y <= 0 || m_colsCount <= 0)
        return;
    Vector2<float>* texCoords = surface->getTexCoords();
    const int frame = std::max(0, std::min(frameNum, m_framesCount - 1));
    // Recorded only after the checks above have passed, so a frame refused for a texture that is
    // not ready is tried again at the next draw.
    m_lastAppliedFrame = frame;
    m_cellCoordsApplied = true;
    // A cell below one pixel made the whole image one cell.
    const Vector2<int> image = texture->getOriginalSize();
    const Vector2<float> cell = m_frameSize.x >= 1.f && m_frameSize.y >= 1.f
                                    ? m_frameSize
                                    : Vector2<float>(static_cast<float>(image.x), static_cast<float>(image.y));
    // Cells are numbered row by row: with 4 columns, frame 6 is column 2, row 1. With 64 pixel
    // cells its corner is (128, 64), or (0.5, 0.25) in a 256 x 256 allocation.
    const int column = frame % m_colsCount, row = frame / m_colsCount;
    const Vector2<float> corner(column * cell.x, row * cell.y);
    const Vector2<float> size(static_cast<float>(alloc.x), static_cast<float>(alloc.y));
    texCoords[0] = corner / size;
    texCoords[1] = Vector2<float>(corner.x, corner.y + cell.y) / size;
    texCoords[2] = (corner + cell) / size;
    texCoords[3] = Vector2<float>(corner.x + cell.x, corner.y) / size;
}

// Starts from the first step in the direction of play, which in reverse is the last step: 3 for a
// length of 4. m_playing is set before onStart, so a handler that stops the sprite is not
// overruled.
void SpriteEntity::play() {
    m_playPosition = (m_mode & EModeReverse) ? static_cast<float>(m_playLength - 1) : 0.f;
    m_lastAppliedFrame = -1;
    m_playing = true;
    onStart.notify(this);
}

void SpriteEntity::rewind(bool toEnd) {
    const bool reverse = (m_mode & EModeReverse) != 0;
    // The end of a reversed play is position 0, so the two flags select the last step only when
    // they differ. Whether the sprite is playing does not change, and no event is sent.
    m_playPosition = toEnd != reverse ? static_cast<float>(m_playLength - 1) : 0.f;
    m_lastAppliedFrame = -1;
}

// Turns the elapsed time into frames and spends them in pieces that stop at the end of the
// sequence, so each loop passed sends its own onStart. From position 3 of 4 with 2.5 frames to go,
// one frame reaches the end and wraps, and the other 1.5 leave the position at 1.5.
void SpriteEntity::updateSelf(float dt) {
    // A still sprite stops here, before its surface and texture are looked at.
    if (!m_playing || m_fps == 0.f) return;
    Texture* texture = getTexture();
    if (!texture || !texture->isReady()) return;
    // A pass of no steps (one frame played ping-pong with loop) has nothing to advance.
    if (m_playLength <= 0) return;
    const float length = static_cast<float>(m_playLength);
    // setFrame, a new mode or a smaller count can leave the position outside the sequence; the
    // steps below need it between 0 and length.
    m_playPosition = std::max(0.f, std::min(m_playPosition, length));
    float remaining = m_fps * dt;
    // An infinite amount would never be used up by subtraction. A negative one simply skips the
    // loop.
    if (!std::isfinite(remaining)) return;
    int wraps = 0;
    const bool reverse = (m_mode & EModeReverse) != 0;
    while (remaining > 0.f) {
        if (!reverse) {
            const float step = std::min(remaining, length - m_playPosition);
            m_playPosition += step;
            remaining -= step;
            if (m_playPosition >= length) {
                if (m_mode & EModeLoop) {
                    m_playPosition = 0.f;
                    onStart.notify(this);
                } else {
                    // The position rests one past the last step, and normalizedFrameNum clamps it
                    // back, so a plain play of 4 frames keeps showing frame 3.
                    m_playPosition = length;
                    // Cleared before onFinish, so a handler may call play() again; the return then
                    // leaves its new position untouched.
                    m_playing = false;
                    onFinish.notify(this);
                    return;
                }
            }
        } else {
            const float step = std::min(remaining, m_playPosition);
            m_playPosition -= step;
            remaining -= step;
            if (m_playPosition <= 0.f) {
                if (m_mode & EModeLoop) {
                    // Looping maps position length to frame 0, so a reversed loop of 4 frames
                    // shows 0, then 3, 2, 1.
                    m_playPosition = length;
                    onStart.notify(this);
                } else {
                    m_playPosition = 0.f;
                    m_playing = false;
                    onFinish.notify(this);
                    return;
                }
            }
        }
        // A handler may have stopped the play or changed the sheet.
        if (!m_playing || m_playLength <= 0 || ++wraps >= kMaxWrapsPerUpdate) return;
    }
}

// ---- drawing

void SpriteEntity::drawSelf() {
    RenderSystem* renderSystem = GetRenderSystem();
    if (!renderSystem) return;
    Texture* texture = getTexture();
    // A sprite without a texture is still handed to the renderer, while one whose texture is still
    // loading draws nothing this frame.
    if (!texture) {
        renderSystem->render(this);
        return;
    }
    if (!texture->isReady()) return;
    if (m_smoothed) {
        renderSmoothed();
        return;
    }
    // Coordinates are brought up to date only here, at draw time. In rect mode applyTextureRect
    // has already written them.
    if (!m_textureRectMode) setTextureCoordsForFrame(getFrame());
    renderSystem->render(this);
}

// Leaves its opacity in m_color.a, so the caller has to restore the colour, as renderSmoothed
// does.
void SpriteEntity::renderFrame(int frame, float opacity) {
    setTextureCoordsForFrame(frame);
    QOR_ASSERT(0.f <= opacity && opacity <= 1.0f);
    m_color.a = std::max(0.f, std::min(1.f, opacity));
    if (RenderSystem* renderSystem = GetRenderSystem()) renderSystem->render(this);
}

// Blends neighbouring frames by drawing three times. At position 2.25 played forward, g is 0.75,
// so frame 1 is drawn at 0.75 of the alpha, frame 2 at full alpha and frame 3 at 0.25. Neighbours
// go through normalizedFrameNum, so a plain loop blends its last frame with frame 0.
void SpriteEntity::renderSmoothed() {
    const float a = m_color.a;
    const int frame = getFrame();
    const float g = std::ceil(m_playPosition) - m_playPosition;
    renderFrame(normalizedFrameNum(frame - 1), a * g);
    renderFrame(frame, a);
    renderFrame(normalizedFrameNum(frame + 1), a - a * g);
    m_color.a = a;
}

// ---- hits

InputResponder* SpriteEntity::findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) {
    // The base test decides first, and its answer stands when it is another object or nothing.
    // Only a hit on the sprite itself goes on to the pixel test. Adding the hot spot moves the
    // point's origin to the quad's corner: with hot spot (50, 20), local (-50, -20) becomes (0,
    // 0).
    InputResponder* result = RenderedObject::findResponderAt(localPoint, query);
    if (result != this || !m_hitAlphaTested) return result;
    Texture* texture = getTexture();
    if (!texture) return result;
    // The texel that many pixels from the quad's top-left corner (clamped into the image).
    return texture->isPointOpaque(localPoint + m_hotSpot) ? result : nullptr;
}

void SpriteEntity::appendDumpSize(std::string& row) const {
    char buffer[64];
    // Fractions are cut off, and two ints of at most 11 characters each fit the buffer with the
    // label.
    std::snprintf(buffer, sizeof(buffer), "  size = %dx%d", static_cast<int>(m_size.x), static_cast<int>(m_size.y));
    row += buffer;
}

// ---- factories

namespace {

std::string spriteName(const std::string& path, const SpriteEntity* sprite) {
    // Accepts both kinds of separator. Path "ui/btn.png" on object 7 gives "btn.png #7", so
    // sprites sharing a picture can be told apart.
    const size_t slash = path.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return base + " #" + std::to_string(sprite->getObjectId());
}

// Returns an object made with plain new that nothing here deletes. An empty path yields a sprite
// with no texture that keeps the constructor's name.
SpriteEntity* createSprite(const std::string& path, bool instant, bool saved) {
    SpriteEntity* sprite = new SpriteEntity();
    if (path.empty()) return sprite;
    Ptr<Texture> texture = saved ? GetSavedTexture(path, instant) : GetTexture(path, instant);
    sprite->setTexture(texture.get());
    sprite->setName(spriteName(path, sprite));
    return sprite;
}

}  // namespace

SpriteEntity* CreateSpriteEntity(const std::string& path) {
    // The flags are instant, then saved; the four factories cover their four combinations.
    return createSprite(path, false, false);
}
SpriteEntity* CreateSpriteEntityInstant(const std::string& path) {
    return createSprite(path, true, false);
}
SpriteEntity* CreateSavedSpriteEntity(const std::string& path) {
    return createSprite(path, false, true);
}
SpriteEntity* CreateSavedSpriteEntityInstant(const std::string& path) {
    return createSprite(path, true, true);
}

}  // namespace QOREngine
