#pragma once
// The abstract drawing service: frames, GPU handles, drawing of rendered objects, debug
// primitives, scissor boxes, stencil masks, the current camera and the lights. One instance
// exists while the game window does; RenderSystemOGL is the implementation.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Math/Colorf.h"
#include "Core/Math/Vector2.h"
#include "Core/Pointers/RefCounted.h"
#include "ResourceManager/PixelFormat.h"

namespace QOREngine {

class Camera;
class Font;
class Light;
class Matrix44;
class RenderedObject;
class RenderedObject3D;

// A scissor rectangle in window pixels, origin at the window's bottom-left corner.
struct ScissorBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Validated so that scripts can hold it through a checked pointer.
class RenderSystem : public Validated {
public:
    using Handle = uint32_t;

    RenderSystem();
    virtual ~RenderSystem();
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    virtual void init() = 0;
    virtual void beginFrame() = 0;
    virtual void endFrame() = 0;
    virtual void present() = 0;
    // Shows a frame that present() left to be swapped (see RenderSystemOGL::setDeferredSwap);
    // nothing when there is none, or when called on another thread than the drawing one.
    virtual void finishPresentation() {}

    // Textures: width and height are the allocation size; data may be null for an empty texture.
    virtual Handle createTextureHandle(Handle& handle, int width, int height, const void* data,
                                       PixelFormat format) = 0;
    virtual void deleteTextureHandle(Handle handle) = 0;
    virtual Vector2<int> getTextureSize(const Vector2<int>& imageSize) = 0;
    // Updates a region of an existing texture; the region is clipped to the allocation and the
    // texture is never re-specified or resized.
    virtual void setTextureData(Handle handle, int x, int y, int width, int height, const void* data,
                                PixelFormat format) = 0;

    virtual Handle createShaderHandle(Handle& handle, const char* vertexProgram, const char* pixelProgram) = 0;
    virtual void deleteShaderHandle(Handle program) = 0;

    virtual bool generateFrameBuffer() = 0;
    virtual void deleteFrameBuffer() = 0;
    virtual uint32_t getFrameBuffer() = 0;
    virtual uint32_t generateRenderBuffer();
    virtual void deleteBuffers();
    virtual void setRenderTarget(RenderedObject* object) = 0;
    // The object being drawn into (null: the window).
    virtual RenderedObject* getRenderTarget() const { return nullptr; }
    // An object that goes away is dropped from the targets wherever it stands; when it was being
    // drawn into, drawing goes back to the target around it (or the window).
    virtual void forgetRenderTarget(RenderedObject* object) { (void)object; }

    virtual void render(RenderedObject* object) = 0;
    virtual void render3D(RenderedObject3D* object) = 0;
    // Draws what render() has collected and not drawn yet. Every call of the render system that
    // changes drawing state or reads pixels does it first; code that touches GL state itself
    // between render() calls calls it before.
    virtual void flushBatch() {}
    // The extended world the window shows (top-left corner and size in world units), which the
    // 3D camera's projections cover.
    virtual Vector2<float> getWorldOrigin3D() const { return Vector2<float>(0.f, 0.f); }
    virtual Vector2<float> getExtendedWorldSize3D() const { return Vector2<float>(1366.f, 768.f); }

    virtual void drawLine(const Vector2<float>& a, const Vector2<float>& b) = 0;
    virtual void drawPoint(const Matrix44& transform, float size, const Colorf& color) = 0;
    virtual void drawRect(const Vector2<float>& a, const Vector2<float>& b) = 0;
    virtual void drawRectAt(const Vector2<float>& centre, const Vector2<float>& size, float angle) = 0;
    virtual void drawRectCentered(const Vector2<float>& centre, float width, float height, float angle) = 0;
    virtual void drawRectOutline(const Matrix44& transform, const Vector2<float> corners[4], const Colorf& color) = 0;
    virtual void drawCircle(const Vector2<float>& centre, float radius) = 0;
    virtual void drawDebugText(const std::string& text, const Vector2<float>& position, float size, Font* font) = 0;
    virtual void updateFPS(float elapsed) = 0;

    virtual void setColor(const Colorf& color);
    virtual void setClearColor(const Colorf& color);

    virtual int getAttribLocation(Handle program, const char* name) = 0;
    virtual int getUniformLocation(Handle program, const char* name) = 0;

    virtual void enableScissorBox(const Vector2<float>& a, const Vector2<float>& b) = 0;
    virtual void disableScissorBox() = 0;
    virtual int getFPS() = 0;
    virtual uint32_t getMaxTextureSize() { return m_maxTextureSize.load(); }
    virtual void releaseFrameBuffer() = 0;
    virtual void resetViewport() = 0;
    // Reads the whole level 0 of a texture as RGBA into a buffer of allocation width x height x 4.
    virtual void readPixelsFromVRAM(Handle handle, void* destination) = 0;
    // Reads a rectangle of level 0 that lies inside the allocation as RGBA rows of width pixels,
    // the same bytes the whole read gives there; false when it cannot be read on its own (the
    // caller then reads the whole texture).
    virtual bool readTextureRegion(Handle, int, int, int, int, void*) { return false; }
    virtual void setTextureNonPowerOfTwoSupport(bool support) { m_textureNonPowerOfTwoSupport = support; }
    virtual bool isTextureNonPowerOfTwoSupport() { return m_textureNonPowerOfTwoSupport.load(); }
    virtual void setCurrentCamera(Camera* camera) { m_currentCamera = camera; }
    virtual Camera* getCurrentCamera() { return m_currentCamera; }
    virtual void addLight(Light* light);
    virtual void removeLight(Light* light);
    virtual void applyLights() = 0;
    virtual void updateLightPositions() = 0;
    virtual void applySamplerState(RenderedObject* object) = 0;
    // Asks for a JPEG of the frame; the frame is captured after drawing, before it is presented.
    // Every request made before then is kept and written from that one capture, in request order
    // (a path asked for twice is written once). A request is refused at once, with a row saying
    // why, when no file can be written at the path now (a folder in the file's place, a folder
    // that is missing or takes no new file): true means the file is asked for and its place takes
    // it. What then happens to the file (a disk that fills up) has its row at the capture, one row
    // a file, and goes to `written` there (not called for a refused request); a request still
    // waiting when the render system goes gets a row too.
    using ScreenshotWritten = std::function<void(bool written)>;
    virtual bool makeScreenshot(const std::string& path, ScreenshotWritten written) = 0;
    bool makeScreenshot(const std::string& path) { return makeScreenshot(path, nullptr); }
    virtual void enableStencil() = 0;
    virtual void useStencilMask(bool inside) = 0;
    virtual void disableStencil() = 0;
    virtual void enableCullingBackFace(bool enable) = 0;
    virtual void setMipmapsEnabled(bool enabled) { m_mipmapsEnabled = enabled; }
    virtual bool isMipmapsEnabled() { return m_mipmapsEnabled; }
    virtual void setFrameBufferSupported(bool supported) { m_frameBufferSupported = supported; }
    virtual bool isFrameBufferSupported() { return m_frameBufferSupported; }
    virtual void setAuxFlag(bool flag) { m_auxFlag = flag; }
    virtual bool getAuxFlag() { return m_auxFlag; }

    // Non-virtual helpers.
    const std::vector<Light*>& getLights() const { return m_lights; }
    const std::vector<ScissorBox*>& getScissorBoxes() const { return m_scissorBoxes; }
    const Colorf& getClearColor() const { return m_clearColor; }
    const Colorf& getColor() const { return m_color; }
    bool isFrameBegun() const { return m_frameBegun; }
    bool isRenderingToTexture() const { return m_renderToTexture; }
    uint32_t getMaxLights() const { return m_maxLights; }

    // The live render system, or null (no log row; GetRenderSystem logs).
    static RenderSystem* getInstance() { return s_instance.load(std::memory_order_acquire); }
    // Before the drawing thread starts work that may hold it for long (a file opened for a
    // load), a frame still waiting for its swap is shown: a loading screen drawn in the frame
    // before appears before the load. On any other thread it does nothing.
    static void showPresentedFrameBeforeBlocking() {
        if (RenderSystem* renderSystem = getInstance()) renderSystem->finishPresentation();
    }

    // GPU names (textures, programs, frame buffers) belong to the GL context that made them.
    // Every new or re-created context starts a new generation; a name of an older generation
    // died with its context and is dropped, never deleted (it may name another object now).
    static uint32_t getContextGeneration() { return s_contextGeneration.load(std::memory_order_acquire); }
    // The window destroyed its context and made a new one current: forget every name and
    // mirrored state of the old one and set the start state up again.
    virtual void onContextRecreated();

protected:
    // Hands a light refused by addLight to the entity manager for destruction, once.
    virtual void destroyRefusedLight(Light* light);

    std::vector<ScissorBox*> m_scissorBoxes;
    std::vector<Light*> m_lights;
    uint32_t m_frameBuffer = 0;
    // Read by the loader thread (decoders size their buffers from them).
    std::atomic<uint32_t> m_maxTextureSize{256};
    bool m_frameBegun = false;
    bool m_renderToTexture = false;
    bool m_frameBufferSupported = true;
    bool m_auxFlag = false;
    int m_3dMode = 0;
    Colorf m_clearColor = Colorf(0.f, 0.f, 0.f, 0.f);
    Colorf m_color = Colorf(1.f, 1.f, 1.f, 1.f);
    Colorf m_lastColor = Colorf(-1.f, -1.f, -1.f, -1.f);  // matches no colour: the first one is sent
    Camera* m_currentCamera = nullptr;
    bool m_mipmapsEnabled = false;
    bool m_lightingEnabled = false;
    std::atomic<bool> m_textureNonPowerOfTwoSupport{true};
    uint32_t m_maxLights = 8;

    static void beginContextGeneration() { s_contextGeneration.fetch_add(1, std::memory_order_acq_rel); }

private:
    static std::atomic<RenderSystem*> s_instance;
    static std::atomic<uint32_t> s_contextGeneration;
};

// The live render system; logs an info row and answers null before it exists.
RenderSystem* GetRenderSystem();

// The smallest power of two not below the size; 1 for sizes below 1.
int UpperPOTValue(int size);

}  // namespace QOREngine
