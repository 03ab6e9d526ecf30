#pragma once
// The drawable 2D entity: a transform (position, scale, rotation in degrees, hot spot), colour
// and opacity, the world matrix and accumulated opacity of the pre-render pass, a local
// bounding box and the hit test. Drawing itself goes through the virtual hooks drawSelf,
// drawAfterChildren and drawDebugBorder, which the renderer side fills in.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Entity/Entity.h"
#include "Core/Math/Colorf.h"
#include "Core/Math/Matrix44.h"
#include "Core/Math/Rectangle.h"
#include "Core/Math/Vector2.h"

namespace QOREngine {

class Shader;
class Surface;
class Texture;

enum EBlendMode {
    EBlendModeDisable = 0,
    EBlendModeDefault = 1,
    EBlendModeColorMul = 2,
    EBlendModeColorAdd = 3,
    EBlendModePremultipliedAlpha = 4,
    EBlendModeOverlay = 5,
};
enum ETextureWrapMode { ETextureWrapModeClamp = 0, ETextureWrapModeRepeat = 1 };
enum ETextureMinFilteringMode { ETextureFilteringMinNearest = 0, ETextureFilteringMinLinear = 1 };
enum ETextureMagFilteringMode { ETextureFilteringMagNearest = 0, ETextureFilteringMagLinear = 1 };

class RenderedObject : public Entity {
public:
    RenderedObject();
    ~RenderedObject() override;

    InputResponder* findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) override;
    void onParentChanged() override { m_transformChanged = true; }
    void render() override;
    void setVisible(bool visible) override;
    void updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) override;
    bool isOfKind(int kind) const override { return kind == QORKindEntity || kind == QORKindRenderedObject; }
    void setChanged(bool changed) override { m_changed = changed; }
    bool isChanged() const override { return m_transformChanged || m_changed; }
    Vector2<float> parentToLocal(const Vector2<float>& point) const override;

    virtual const Rectangle<float>& getBoundingBox();
    virtual void calculateBoundingBoxFromChildren();
    virtual Rectangle<float> getScrBoundingBox();
    virtual void setBoundingBox(const Rectangle<float>& box);
    // Hands the object to the render system, which draws every surface.
    virtual void drawSelf();
    virtual void drawAfterChildren() {}
    virtual void drawDebugBorder();
    virtual void setHotSpot(const Vector2<float>& hotSpot);
    virtual void setTransformChanged(bool changed) { m_transformChanged = changed; }
    virtual void setMaskObject(RenderedObject* mask);
    virtual void setIsMask(bool isMask) { m_isMask = isMask; }
    virtual void setMaskInside(bool inside) { m_maskInside = inside; }
    virtual bool isGlobalChanged();

    // The nearest RenderedObject ancestor, following the scheduled parent first at each step.
    RenderedObject* getRenderParent() const;

    void updateWorldMatrix(const Matrix44* parentWorld);
    void directUpdateWorldMatrix();
    const Matrix44& getWorldMatrix() const { return m_worldMatrix; }
    Vector2<float> screenToLocal(const Vector2<float>& point);
    Vector2<float> localToScreen(const Vector2<float>& point);

    void setPosition(const Vector2<float>& position);
    void setXY(float x, float y) { setPosition(Vector2<float>(x, y)); }
    void setX(float x);
    void setY(float y);
    const Vector2<float>& getPosition() const { return m_position; }
    float getX() const { return m_position.x; }
    float getY() const { return m_position.y; }
    Vector2<float> getScrPosition();
    void setScrPosition(const Vector2<float>& position);
    void setScrX(float x);
    void setScrY(float y);
    void setRotationDeg(float degrees);
    float getRotationDeg() const { return m_rotation; }
    float getScrRotationDeg() const;
    // The rotation that gives this screen rotation under the render parent.
    void setScrRotationDeg(float degrees);
    void setScale(const Vector2<float>& scale);
    const Vector2<float>& getScale() const { return m_scale; }
    Vector2<float> getScrScale() const;
    // The scale that gives this screen scale under the render parent.
    void setScrScale(const Vector2<float>& scale);
    void setOpacity(float opacity);
    float getOpacity() const { return m_opacity; }
    float getScrOpacity() const;
    // The opacity (clamped to [0, 1]) that gives this screen opacity under the render parent.
    void setScrOpacity(float opacity);
    float getScreenOpacity() const { return m_screenOpacity; }
    void setColor(const Colorf& color);
    const Colorf& getColor() const { return m_color; }
    void setBlend(EBlendMode mode);
    EBlendMode getBlend() const { return m_blendMode; }
    const Vector2<float>& getHotSpot() const { return m_hotSpot; }
    // Corners that are not finite numbers are refused with a warning row.
    void setScissorBox(const Vector2<float>& corner1, const Vector2<float>& corner2);
    bool hasScissorBox() const;
    void setHitIsAlphaTested(bool tested) { m_hitAlphaTested = tested; }
    bool isHitAlphaTested() const { return m_hitAlphaTested; }
    void setPolygonHitTest(bool polygon) { m_polygonHitTest = polygon; }
    RenderedObject* getMaskObject() const { return m_maskObject; }

    // Surfaces: the first one is created with the object. setSurfacesCount clears and keeps the
    // surfaces when the count is unchanged and not zero, otherwise replaces them.
    void setSurfacesCount(uint16_t count);
    void clearSurfaces();
    uint16_t getSurfacesCount() const { return static_cast<uint16_t>(m_surfaces.size()); }
    // Null for an index at or beyond the surface count.
    Surface* getSurface(uint32_t index) const;
    // The first surface's texture (null when none).
    Texture* getTexture() const;
    // The first surface's shader; marks the object changed when it differs.
    void setShader(Shader* shader);
    Shader* getShader() const;

    // Whether the object's box, taken through its world matrix, touches the window's world
    // rectangle; always true while culling is off.
    bool isOnScreen();

    void setTextureWrapMode(ETextureWrapMode mode) { m_wrapMode = mode; }
    ETextureWrapMode getTextureWrapMode() const { return m_wrapMode; }
    void setTextureMinFilteringMode(ETextureMinFilteringMode mode) { m_minFilter = mode; }
    ETextureMinFilteringMode getTextureMinFilteringMode() const { return m_minFilter; }
    void setTextureMagFilteringMode(ETextureMagFilteringMode mode) { m_magFilter = mode; }
    ETextureMagFilteringMode getTextureMagFilteringMode() const { return m_magFilter; }

    // Application switches: off-screen culling (and the window's world rectangle it tests
    // against) and the debug outline of every drawn object.
    static void setCullingEnabled(bool enabled) { s_cullingEnabled = enabled; }
    static bool isCullingEnabled() { return s_cullingEnabled; }
    static void setWorldRectangle(const Vector2<float>& origin, const Vector2<float>& size) {
        s_worldOrigin = origin;
        s_worldSize = size;
    }
    static void setDebugBorderActive(bool active) { s_debugBorderActive = active; }
    static bool isDebugBorderActive() { return s_debugBorderActive; }

    Vector2<float> m_position;
    Vector2<float> m_scale;
    float m_rotation = 0.0f;
    Colorf m_color;
    float m_opacity = 1.0f;
    float m_screenOpacity = 1.0f;
    Vector2<float> m_hotSpot;
    Matrix44 m_worldMatrix;
    bool m_transformChanged = true;
    bool m_changed = false;
    Rectangle<float> m_boundingBox;
    bool m_boundingBoxDirty = false;
    Vector2<float> m_scissorCorner1;
    Vector2<float> m_scissorCorner2;
    bool m_lastVisibility = true;
    EBlendMode m_blendMode = EBlendModeDefault;
    ETextureWrapMode m_wrapMode = ETextureWrapModeClamp;
    ETextureMinFilteringMode m_minFilter = ETextureFilteringMinLinear;
    ETextureMagFilteringMode m_magFilter = ETextureFilteringMagLinear;
    bool m_hitAlphaTested = true;
    bool m_polygonHitTest = false;
    RenderedObject* m_maskObject = nullptr;
    bool m_isMask = false;
    bool m_maskInside = false;
    bool m_samplerStateApplied = false;
    // Set while this object is drawn as a mask; a mask reached again meanwhile (it holds, or is
    // an ancestor of, an object it masks) is not drawn again, and that is reported once.
    bool m_drawingAsMask = false;
    bool m_maskLoopReported = false;
    std::vector<Surface*> m_surfaces;  // owned

protected:
    void appendDumpDetails(std::string& row) const override;
    // The outline the polygon hit test uses (the first surface's vertices, in order); empty
    // here, the renderer side supplies the surfaces.
    virtual const Vector2<float>* getHitOutline(size_t* count) const;
    // The sprite adds its size to the dump row.
    virtual void appendDumpSize(std::string& row) const {}

private:
    // Objects that use this one as their mask; they forget it when it is destroyed.
    std::vector<RenderedObject*> m_maskUsers;

    static bool s_cullingEnabled;
    static bool s_debugBorderActive;
    static Vector2<float> s_worldOrigin;
    static Vector2<float> s_worldSize;
};

// The names of the sampling enumerations' values ("unknown" out of range).
const char* GetEnumName(ETextureWrapMode mode);
const char* GetEnumName(ETextureMinFilteringMode mode);
const char* GetEnumName(ETextureMagFilteringMode mode);

}  // namespace QOREngine
