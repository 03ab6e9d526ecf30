#pragma once
// The textured rectangle: one quad (surface 0) showing a texture whole, one cell of a frame
// sheet played as an animation, or a fixed pixel rectangle of the texture. Follows the
// texture's asynchronous loading, sizes itself from the image, and keeps only opaque texels
// hittable.
#include <string>

#include "Core/Notification/Notification.h"
#include "GameObjects/RenderedObject.h"

namespace QOREngine {

class Texture;

class SpriteEntity : public RenderedObject {
public:
    enum EMode { EModeReverse = 1, EModePingPong = 2, EModeLoop = 4 };

    SpriteEntity();
    ~SpriteEntity() override;

    InputResponder* findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) override;
    bool isOfKind(int kind) const override {
        return kind == QORKindEntity || kind == QORKindRenderedObject || kind == QORKindSprite;
    }
    void updateSelf(float dt) override;
    void drawSelf() override;
    void setHotSpot(const Vector2<float>& hotSpot) override;

    virtual void play();
    virtual void stop() { m_playing = false; }
    virtual void resume() { m_playing = true; }
    virtual void setSize(const Vector2<float>& size);
    virtual void setSize(int width, int height) { setSize(Vector2<float>(float(width), float(height))); }
    virtual void setAnimationSize(int width, int height) { setAnimationSize(Vector2<float>(float(width), float(height))); }
    virtual void setAnimationSize(const Vector2<float>& size);
    virtual void rewind(bool toEnd);

    // Textures: by data-relative path (deferred or instant loading), or directly (null removes).
    void setTexture(const std::string& path);
    void setTextureInstant(const std::string& path);
    void setTexture(Texture* texture);
    std::string getTextureResourcePath() const;

    const Vector2<float>& getSize() const { return m_size; }
    float getWidth() const { return m_size.x; }
    float getHeight() const { return m_size.y; }
    void setAnimationFrameSize(const Vector2<float>& size);
    const Vector2<float>& getAnimationFrameSize() const { return m_frameSize; }
    void setTextureRect(const Rectangle<float>& rect);
    void setTextureRect(int x, int y, int width, int height);
    void changeTextureRect(float dx, float dy);

    void setMode(int mode);
    int getMode() const { return m_mode; }
    // Refuses counts below 1.
    void setFramesCount(int framesCount);
    int getFramesCount() const { return m_framesCount; }
    int getColsCount() const { return m_colsCount; }
    int getRowsCount() const { return m_rowsCount; }
    int getPlayLength() const { return m_playLength; }
    void setFPS(float fps) { m_fps = fps; }
    float getFPS() const { return m_fps; }
    void setFrame(int frame);
    int getFrame() const;
    float getPlayPosition() const { return m_playPosition; }
    bool isPlaying() const { return m_playing; }
    void setSmoothed(bool smoothed) { m_smoothed = smoothed; }
    bool isSmoothed() const { return m_smoothed; }

    // The frame a play step shows (loop, ping-pong and clamping applied).
    int normalizedFrameNum(int frame) const;
    // Applies a frame's cell to surface 0's texture coordinates.
    void setTextureCoordsForFrame(int frameNum);
    // The texture's readiness: size, sheet layout and texture coordinates.
    void updateOnTextureLoad(Texture* texture);

    LazyNotification<void(Entity*)> onFinish;
    LazyNotification<void(Entity*)> onStart;

protected:
    void appendDumpSize(std::string& row) const override;

private:
    void updatePlayLength();
    void renderFrame(int frame, float opacity);
    void renderSmoothed();
    void applyTextureRect(Texture* texture);

    bool m_explicitHotSpot = false;
    Connection m_textureConnection;
    Vector2<float> m_size;
    int m_mode = 0;
    bool m_smoothed = false;
    bool m_playing = false;
    bool m_explicitFramesCount = false;
    int m_framesCount = 1;
    Vector2<float> m_frameSize;
    int m_rowsCount = 0;
    int m_colsCount = 0;
    float m_fps = 0.f;
    int m_playLength = 0;
    float m_playPosition = 0.f;
    int m_lastAppliedFrame = -1;
    // Surface 0's texture coordinates hold a cell (or a texture rect) rather than the whole
    // image: a sheet that comes down to one frame must then be applied once more.
    bool m_cellCoordsApplied = false;
    bool m_textureRectMode = false;
    Rectangle<float> m_textureRect;
    Texture* m_extentAppliedTexture = nullptr;
    Vector2<float> m_explicitHotSpotValue;
};

// Factories (the texture is requested when the path is not empty; the sprite is named after
// the file and its object id). The "saved" forms read the file from the storage folder; names
// that are absolute or contain ".." are refused.
SpriteEntity* CreateSpriteEntity(const std::string& path);
SpriteEntity* CreateSpriteEntityInstant(const std::string& path);
SpriteEntity* CreateSavedSpriteEntity(const std::string& path);
SpriteEntity* CreateSavedSpriteEntityInstant(const std::string& path);

}  // namespace QOREngine
