#pragma once
// The OpenGL render system: a compatibility-profile context (fixed pipeline, client arrays,
// stencil and scissor) with the GL 2.0 shader, multitexture, separate blend and
// EXT_framebuffer_object entry points reached through GLEW.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "Core/Math/Matrix44.h"
#include "Render/RenderSystem.h"

namespace QOREngine {

class Shader;
class Surface;
class Surface3D;
class Texture;

// What the render system needs of the window that owns its GL context. The window's GL context
// must be current on the calling (main) thread for every call of the render system.
class RenderWindow {
public:
    virtual ~RenderWindow() = default;
    // The client area in pixels (the GL drawable size).
    virtual Vector2<float> getWindowSize() const = 0;
    virtual bool isRotated() const { return false; }
    // The extended world shown by the window: its top-left corner and its size in world units.
    virtual Vector2<float> getWorldOrigin() const = 0;
    virtual Vector2<float> getExtendedWorldSize() const = 0;
    virtual void swapBuffers() = 0;
};

class RenderSystemOGL : public RenderSystem {
public:
    explicit RenderSystemOGL(RenderWindow* window);
    ~RenderSystemOGL() override;

    void init() override;
    void beginFrame() override;
    void endFrame() override;
    void present() override;
    void finishPresentation() override;
    // With a deferred swap, present() hands the frame to the driver (glFlush) and the swap that
    // shows it waits until the next frame begins: the next update then runs while the driver
    // rasterises this frame (Mesa's software rasteriser works on its own threads after a flush).
    // What is drawn, and when a screenshot is read, stay as they are. The main loop uses it.
    void setDeferredSwap(bool deferred);
    bool isSwapPending() const { return m_swapPending; }

    Handle createTextureHandle(Handle& handle, int width, int height, const void* data, PixelFormat format) override;
    void deleteTextureHandle(Handle handle) override;
    Vector2<int> getTextureSize(const Vector2<int>& imageSize) override;
    void setTextureData(Handle handle, int x, int y, int width, int height, const void* data,
                        PixelFormat format) override;

    Handle createShaderHandle(Handle& handle, const char* vertexProgram, const char* pixelProgram) override;
    void deleteShaderHandle(Handle program) override;

    bool generateFrameBuffer() override;
    void deleteFrameBuffer() override;
    uint32_t getFrameBuffer() override { return m_frameBuffer; }
    // Targets nest: null ends the innermost capture and goes back to the one around it (or to
    // the window).
    void setRenderTarget(RenderedObject* object) override;
    RenderedObject* getRenderTarget() const override { return m_renderTargets.empty() ? nullptr : m_renderTargets.back(); }
    void forgetRenderTarget(RenderedObject* object) override;
    // Captures started and not ended yet (0 outside any).
    size_t getRenderTargetDepth() const { return m_renderTargets.size(); }

    // Consecutive plain surfaces (no shader, default sampling) that share the texture, blend
    // mode and colour (or that keep their colours per point, inside a VertexColorScope) are
    // collected, their points taken through the projection and each object's world matrix, and
    // drawn with one call when that state changes or anything else touches GL.
    void render(RenderedObject* object) override;
    void render3D(RenderedObject3D* object) override;
    void flushBatch() override;
    // See VertexColorScope.
    void setVertexColors(bool on) { m_vertexColorRun = on; }
    // Debug switch: off, every surface is drawn with its own call and matrix, as a reference for
    // the batched drawing.
    void setBatchingEnabled(bool enabled);
    bool isBatchingEnabled() const { return m_batchingEnabled; }
    // Back from the 3D pass's state and projection to the 2D ones (nothing when not in 3D).
    void leave3DMode();
    Vector2<float> getWorldOrigin3D() const override;
    Vector2<float> getExtendedWorldSize3D() const override;

    void drawLine(const Vector2<float>& a, const Vector2<float>& b) override;
    void drawPoint(const Matrix44& transform, float size, const Colorf& color) override;
    void drawRect(const Vector2<float>& a, const Vector2<float>& b) override;
    void drawRectAt(const Vector2<float>& centre, const Vector2<float>& size, float angle) override;
    void drawRectCentered(const Vector2<float>& centre, float width, float height, float angle) override;
    void drawRectOutline(const Matrix44& transform, const Vector2<float> corners[4], const Colorf& color) override;
    void drawCircle(const Vector2<float>& centre, float radius) override;
    void drawDebugText(const std::string& text, const Vector2<float>& position, float size, Font* font) override;
    void updateFPS(float elapsed) override;

    void setClearColor(const Colorf& color) override;

    int getAttribLocation(Handle program, const char* name) override;
    int getUniformLocation(Handle program, const char* name) override;

    void enableScissorBox(const Vector2<float>& a, const Vector2<float>& b) override;
    void disableScissorBox() override;
    int getFPS() override { return m_fps; }
    void releaseFrameBuffer() override { deleteFrameBuffer(); }
    void resetViewport() override;
    void readPixelsFromVRAM(Handle handle, void* destination) override;
    bool readTextureRegion(Handle handle, int x, int y, int width, int height, void* destination) override;
    // The ways a region is read: the best one the context has (the default), or only the one
    // named (tests and benchmarks compare them); None always falls back to the whole read.
    enum class RegionRead { Best, SubImage, FrameBuffer, None };
    void setRegionRead(RegionRead way) { m_regionRead = way; }
    void applyLights() override;
    void updateLightPositions() override;
    void applySamplerState(RenderedObject* object) override;
    bool makeScreenshot(const std::string& path, ScreenshotWritten written) override;
    using RenderSystem::makeScreenshot;
    void enableStencil() override;
    void useStencilMask(bool inside) override;
    void disableStencil() override;
    void enableCullingBackFace(bool enable) override;
    void onContextRecreated() override;

    virtual Matrix44 makeOrthoMatrix(float left, float right, float bottom, float top, float zNear, float zFar);
    virtual void setBlendMode(int mode);
    virtual void bindTexture(Handle handle);

    void checkGLError(const char* label);
    // glGetError, for every error the render system reads: the first GL_OUT_OF_MEMORY of the run
    // saves the players at once (with a row saying why), as the driver may fail at any later call.
    // `where` names the step that read it. No call is added for it: only errors read anyway count.
    unsigned readGLError(const char* where);
    // Reads errors until there are none left (each through readGLError).
    void clearGLErrors(const char* where);
    void setShaderConsts(Shader* shader, const Matrix44& world, const Matrix44& projection);

    // Settings of the application: GL errors are queried only when checking is on; shader
    // programs are built only when shaders are on.
    void setCheckGLErrors(bool check) { m_checkGLErrors = check; }
    bool isCheckingGLErrors() const { return m_checkGLErrors; }
    void setUseShaders(bool use) { m_useShaders = use; }
    bool isUsingShaders() const { return m_useShaders; }

    const Matrix44& getProjectionMatrix() const { return m_projectionMatrix; }
    RenderWindow* getWindow() const { return m_window; }
    // Whether every screenshot request of the last captured frame was written (false while none
    // has completed).
    bool getLastScreenshotResult() const { return m_lastScreenshotResult; }
    bool hasPendingScreenshot() const { return !m_pendingScreenshots.empty(); }
    // Forgets every mirrored GL state, so the next calls set it again (after a context change or
    // when other code touched GL state).
    void invalidateStateCache();
    // Number of times blend factors reached GL (for tests of the state cache).
    int getBlendChangeCount() const { return m_blendChangeCount; }
    // Number of draw calls of 2D surfaces so far (for tests of the batching).
    int getSurfaceDrawCount() const { return m_surfaceDrawCount; }
    // Number of times the vertices of a 3D mesh reached a GPU buffer (for tests of the upload).
    int getMeshUploadCount() const { return m_meshUploadCount; }
    // The 3D pass can hand its triangles to the driver in runs of at least this many (0: the
    // whole frame in one run), so that a software rasteriser draws one run on its own threads
    // while the next is set up on this one. The pixels are the same either way. Measured with
    // Mesa's software renderer, one run is faster (its raster threads slow the setup on this
    // thread more than they gain); the deferred swap overlaps the frame's rasterisation with
    // the next update instead.
    static constexpr int kDefault3DRunTriangles = 0;
    void set3DRunTriangles(int triangles) { m_3dRunTriangles = triangles; }
    // Number of runs the 3D pass has handed over early so far (for tests).
    int get3DRunCount() const { return m_3dRunCount; }

protected:
    void saveThePlayersAfterOutOfMemory(const char* where);
    Vector2<float> viewportSize() const;
    void loadWindowProjection(bool storeAsCurrent);
    // Draws into the object's texture from here on; clear: start from transparent black.
    bool bindRenderTarget(RenderedObject* object, bool clear);
    // Binds the innermost target that still binds, else the window.
    void restoreOuterTarget();
    // A capture started while a mask is being written into the window's stencil draws its
    // colours normally (the stencil pass stays the window's); it resumes when drawing is back in
    // the window.
    void suspendStencilWriting();
    void resumeStencilWriting();
    struct ScreenshotRequest {
        std::string path;
        ScreenshotWritten written;
    };
    // Reads the frame back once and writes it to every requested file, in request order; true
    // when all were written.
    bool captureScreenshots(const std::vector<ScreenshotRequest>& requests);
    // The two region reads behind readTextureRegion (false: not read this way).
    bool readRegionAsSubImage(Handle handle, int x, int y, int width, int height, void* destination);
    bool readRegionThroughFrameBuffer(Handle handle, int x, int y, int width, int height, void* destination);
    void beginDebugPrimitive();
    void endDebugPrimitive();
    void drawDebugPoints(const Vector2<float>* points, int count, unsigned int primitive);
    // Sends the current GL colour only when it differs from the last one sent.
    void applyColor(const Colorf& color);
    // Switches off the generic vertex arrays the last shader draw turned on.
    void disableShaderAttribs();
    // The GL work of setBlendMode and bindTexture, without flushing the batch.
    void applyBlendMode(int mode);
    void applyTexture(Handle handle);
    // Takes the object's surfaces into the batch; false (nothing taken) when the object is
    // drawn through its own path.
    bool appendToBatch(RenderedObject* object);
    // The surfaces one object draws: the same skip rules on both paths.
    static bool isSurfaceDrawn(const Surface* surface);
    // Brings the mesh's GPU buffers up to date with its arrays and binds them; false (nothing
    // bound) when buffers cannot be used, and the mesh is drawn from its arrays.
    bool bindMeshBuffers(const Surface3D& mesh);
    void deleteReleasedMeshBuffers();

    // The state every surface of the batch shares.
    struct BatchState {
        Handle texture = 0;
        int blendMode = 0;
        Colorf color;
        bool vertexColors = false;  // colours per point (m_batchColors) instead of color
    };

    RenderWindow* m_window;
    Matrix44 m_projectionMatrix;
    int m_fps = 0;
    Shader* m_currentShader = nullptr;
    bool m_texturingEnabled = false;

    bool m_checkGLErrors = false;
    RegionRead m_regionRead = RegionRead::Best;
    bool m_useShaders = false;
    bool m_initialised = false;
    int m_blendKey = 1024;
    int m_blendChangeCount = 0;
    float m_fpsSeconds = 0.f;
    int m_fpsFrames = 0;
    int m_enabledAttribs[2] = {-1, -1};
    std::vector<ScreenshotRequest> m_pendingScreenshots;  // in request order
    bool m_deferredSwap = false;
    const std::thread::id m_drawingThread = std::this_thread::get_id();
    bool m_swapPending = false;
    std::vector<RenderedObject*> m_renderTargets;  // innermost last
    // Between enableStencil and useStencilMask: what is drawn into the window marks the stencil.
    bool m_stencilWriting = false;
    size_t m_stencilTargetDepth = 0;  // the targets open when the stencil pass began
    // The bound target's captured area: its top-left corner in world units and texels per unit.
    Vector2<float> m_targetOrigin;
    Vector2<float> m_targetTexelsPerUnit = Vector2<float>(1.f, 1.f);
    bool m_lastScreenshotResult = false;
    bool m_batchingEnabled = true;
    BatchState m_batchState;
    std::vector<float> m_batchVertices;  // x, y (clip coordinates), u, v per point
    float m_batchProjection[16] = {};     // the GL projection the batch's points went through
    std::vector<uint32_t> m_batchIndices;
    std::vector<float> m_batchColors;  // r, g, b, a per point, when the batch has vertex colours
    bool m_vertexColorRun = false;
    bool m_meshBuffersBound = false;
    bool m_depthClearPending = false;  // the window's depth buffer still holds an older frame's
    int m_surfaceDrawCount = 0;
    int m_meshUploadCount = 0;
    int m_3dRunTriangles = kDefault3DRunTriangles;
    int m_3dRunPending = 0;  // triangles of the 3D pass since the last hand-over
    int m_3dRunCount = 0;
};

}  // namespace QOREngine
