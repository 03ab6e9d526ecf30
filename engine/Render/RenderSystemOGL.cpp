// RenderSystemOGL: set-up, viewport, frames, GPU resources and read-backs.
#include "Render/RenderSystemOGL.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Core/Serialization/ProfilesManager.h"
#include "GameObjects/3D/Camera.h"
#include "Render/TextImageAtlas.h"
#include "Utilities/BitmapSave.h"

namespace QOREngine {

namespace {

struct GLFormat {
    GLenum format;
    GLenum type;
};

// RGB data is uploaded as RGB: three bytes a pixel are read, never four.
GLFormat glFormatOf(PixelFormat format) {
    switch (format) {
    case PixelFormatRGBA8888: return {GL_RGBA, GL_UNSIGNED_BYTE};
    case PixelFormatRGB888: return {GL_RGB, GL_UNSIGNED_BYTE};
    case PixelFormatA8: return {GL_ALPHA, GL_UNSIGNED_BYTE};
    case PixelFormatL8: return {GL_LUMINANCE, GL_UNSIGNED_BYTE};
    default: return {0, 0};
    }
}

// Keeps the GL driver modules that the context loaded (Mesa's "*_dri.so", and on an EGL context
// the EGL vendor library, "libEGL_mesa.so.0") in memory for the rest of the process: re-creating
// the window and context then does not reload them, and what a driver keeps allocated after its
// context is gone stays attributed to it (leak reports).
void pinLoadedGLDrivers() {
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            const size_t length = name ? strlen(name) : 0;
            const char* base = name ? strrchr(name, '/') : nullptr;
            const bool eglVendor = base && strncmp(base + 1, "libEGL_", 7) == 0;
            if ((length > 7 && strcmp(name + length - 7, "_dri.so") == 0) || eglVendor) {
                // RTLD_NOLOAD: only a module that is already loaded is pinned; nothing new loads.
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

}  // namespace

RenderSystemOGL::RenderSystemOGL(RenderWindow* window) : m_window(window) {
    QOR_LOG_INFO("Constructed RenderSystemOGL");
}

RenderSystemOGL::~RenderSystemOGL() {
    // A frame save asked for after the last frame was drawn has no frame to be written from.
    if (Singleton<Log>::exists())
        for (const ScreenshotRequest& request : m_pendingScreenshots)
            QOR_LOG_ERROR("Screenshot could not be saved to '%s': no frame was drawn after it was asked for.",
                          request.path.c_str());
    // An emptied text image page kept for reuse goes with the render system that made it.
    TextImageAtlas::instance().releaseEmptyPages();
    if (m_initialised) deleteFrameBuffer();
}

namespace {
const char* glErrorName(GLenum error) {
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default: return nullptr;
    }
}
}  // namespace

namespace {
// The first GL_OUT_OF_MEMORY of the run was answered (a re-created context does not begin anew).
bool g_driverOutOfMemory = false;
}  // namespace

unsigned RenderSystemOGL::readGLError(const char* where) {
    const GLenum error = glGetError();
    if (error == GL_OUT_OF_MEMORY && !g_driverOutOfMemory) saveThePlayersAfterOutOfMemory(where);
    return error;
}

void RenderSystemOGL::clearGLErrors(const char* where) {
    while (readGLError(where) != GL_NO_ERROR) {
    }
}

void RenderSystemOGL::saveThePlayersAfterOutOfMemory(const char* where) {
    g_driverOutOfMemory = true;
    // The GL's state is not known after it (the driver may fail at the next draw): what the
    // players did so far is put on disk before anything else is asked of it.
    QOR_LOG_ERROR("The graphics driver ran out of memory (GL_OUT_OF_MEMORY, %s): the players are saved now, before "
                  "anything more is drawn, as the driver may fail from here on.",
                  where);
    if (!Singleton<ProfilesManager>::exists()) return;
    bool saved = false;
    try {
        saved = INSTANCE(ProfilesManager)->save();
    } catch (const std::bad_alloc&) {
    }
    if (saved) QOR_LOG_INFO("The players are saved.");
    else QOR_LOG_ERROR("The players could not be saved.");
}

void RenderSystemOGL::checkGLError(const char* label) {
    if (!m_checkGLErrors) return;
    const GLenum error = readGLError(label);
    if (error == GL_NO_ERROR) return;
    if (const char* name = glErrorName(error))
        QOR_LOG_ERROR("%s glError %s", label, name);
    else
        QOR_LOG_ERROR("%s glError %p", label, reinterpret_cast<void*>(static_cast<uintptr_t>(error)));
}

void RenderSystemOGL::init() {
    glewExperimental = GL_TRUE;
    const GLenum glewStatus = glewInit();
    // GLEW, built for GLX, loads the GL functions first and then GLX's: on an EGL context (SDL's
    // Wayland back end) there is no GLX display, and it answers with that error once the GL
    // functions are in place. A context that then names its version works; any other failure is one.
    if (glewStatus == GLEW_ERROR_NO_GLX_DISPLAY && glGetString(GL_VERSION) != nullptr)
        QOR_LOG_INFO("GLEW: the GL functions are loaded (no GLX display: the context is not a GLX one).");
    else if (glewStatus != GLEW_OK)
        QOR_LOG_ERROR("glewInit failed: %s", reinterpret_cast<const char*>(glewGetErrorString(glewStatus)));
    // glewInit may leave a GL error behind on some drivers; it is not ours.
    clearGLErrors("init");
    pinLoadedGLDrivers();

    const GLubyte* version = glGetString(GL_VERSION);
    QOR_LOG_INFO(" OGL version init %s", version ? reinterpret_cast<const char*>(version) : "(none)");

    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    if (maxTextureSize > 0) m_maxTextureSize = static_cast<uint32_t>(maxTextureSize);
    QOR_LOG_INFO(" GL_MAX_TEXTURE_SIZE %i", static_cast<int>(m_maxTextureSize));

    if (!GLEW_ARB_texture_non_power_of_two && !GLEW_VERSION_2_0) {
        setTextureNonPowerOfTwoSupport(false);
        QOR_LOG_ERROR("Running without 'GL_ARB_texture_non_power_of_two' support!");
    }
    // Rows of any width upload and read back tightly packed (A8 and RGB rows are not 4-aligned).
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Names made from here on belong to this context.
    beginContextGeneration();
    m_initialised = true;
    resetViewport();
}

void RenderSystemOGL::onContextRecreated() {
    // What was collected for the old context names its textures: dropped, never drawn.
    m_batchVertices.clear();
    m_batchIndices.clear();
    m_batchColors.clear();
    RenderSystem::onContextRecreated();
    // The entry points stay valid under GLX; loading them again on the new context is cheap.
    glewExperimental = GL_TRUE;
    glewInit();
    clearGLErrors("onContextRecreated");
    // A new context starts with every client array and vertex attribute off.
    m_enabledAttribs[0] = m_enabledAttribs[1] = -1;
    m_lightingEnabled = false;
    QOR_LOG_INFO("Rendering context re-created.");
    resetViewport();
}

Vector2<float> RenderSystemOGL::viewportSize() const {
    if (!m_window) return Vector2<float>(1.f, 1.f);
    Vector2<float> size = m_window->getWindowSize();
    if (m_window->isRotated()) std::swap(size.x, size.y);
    return size;
}

Matrix44 RenderSystemOGL::makeOrthoMatrix(float l, float r, float b, float t, float n, float f) {
    return Matrix44(2.f / (r - l), 0.f, 0.f, 0.f,
                    0.f, 2.f / (t - b), 0.f, 0.f,
                    0.f, 0.f, -2.f / (f - n), 0.f,
                    -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1.f);
}

void RenderSystemOGL::loadWindowProjection(bool storeAsCurrent) {
    Vector2<float> origin(0.f, 0.f);
    Vector2<float> world = viewportSize();
    if (m_window) {
        origin = m_window->getWorldOrigin();
        world = m_window->getExtendedWorldSize();
    }
    const float left = origin.x, top = origin.y;
    const float right = left + world.x, bottom = top + world.y;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, bottom, top, -6.0, 100.0);
    if (storeAsCurrent) m_projectionMatrix = makeOrthoMatrix(left, right, bottom, top, -6.f, 100.f);
}

void RenderSystemOGL::invalidateStateCache() {
    flushBatch();
    m_blendKey = 1024;
    m_lastColor = Colorf(-1.f, -1.f, -1.f, -1.f);
    m_texturingEnabled = false;
    m_currentShader = nullptr;
    m_3dMode = 0;
    glDisable(GL_TEXTURE_2D);
    if (m_useShaders && GLEW_VERSION_2_0) {
        glUseProgram(0);
        disableShaderAttribs();
    }
}

void RenderSystemOGL::resetViewport() {
    flushBatch();
    m_renderTargets.clear();
    const Vector2<float> size = viewportSize();
    glViewport(0, 0, static_cast<GLsizei>(size.x), static_cast<GLsizei>(size.y));
    QOR_LOG_INFO(" Set Viewport (%f, %f, %f, %f)", 0.0, 0.0, static_cast<double>(size.x),
                 static_cast<double>(size.y));
    loadWindowProjection(true);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Every mirrored state is re-established from here (a new or re-created context).
    invalidateStateCache();
    // The 3D camera's projection follows the window's new world size.
    if (m_currentCamera) m_currentCamera->updatePerspectiveProjection();
    glEnable(GL_BLEND);
    glClearColor(m_clearColor.r, m_clearColor.g, m_clearColor.b, m_clearColor.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    generateFrameBuffer();
}

void RenderSystemOGL::beginFrame() {
    if (m_frameBegun) return;
    finishPresentation();
    flushBatch();
    // Only 3D drawing reads or writes depth: the window's depth buffer is cleared when the
    // frame's first 3D object is drawn into it, not for every frame.
    glClear(GL_COLOR_BUFFER_BIT);
    m_depthClearPending = true;
    m_3dRunPending = 0;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    applyLights();
    m_frameBegun = true;
}

void RenderSystemOGL::endFrame() {
    flushBatch();
    // Every capture a frame starts ends in it; one left open would take the next frame's drawing.
    if (!m_renderTargets.empty()) {
        QOR_LOG_WARNING("endFrame: %d render-to-texture capture(s) left open; drawing goes back to the window.",
                        static_cast<int>(m_renderTargets.size()));
        m_renderTargets.clear();
        restoreOuterTarget();
    }
    m_frameBegun = false;
    TextImageAtlas::instance().frameEnded();
}

void RenderSystemOGL::present() {
    flushBatch();
    glFlush();
    // The screenshots asked for since the last frame are read now: after drawing, before the
    // swap (the back buffer's contents are undefined after it).
    if (!m_pendingScreenshots.empty()) {
        std::vector<ScreenshotRequest> requests;
        requests.swap(m_pendingScreenshots);
        m_lastScreenshotResult = captureScreenshots(requests);
    }
    m_swapPending = true;
    if (!m_deferredSwap) finishPresentation();
}

void RenderSystemOGL::finishPresentation() {
    if (std::this_thread::get_id() != m_drawingThread || !m_swapPending) return;
    m_swapPending = false;
    if (m_window) m_window->swapBuffers();
}

void RenderSystemOGL::setDeferredSwap(bool deferred) {
    m_deferredSwap = deferred;
    if (!deferred) finishPresentation();
}

void RenderSystemOGL::setClearColor(const Colorf& color) {
    RenderSystem::setClearColor(color);
    glClearColor(color.r, color.g, color.b, color.a);
}

// ---- textures

RenderSystem::Handle RenderSystemOGL::createTextureHandle(Handle& handle, int width, int height, const void* data,
                                                          PixelFormat format) {
    flushBatch();
    checkGLError("createTextureHandle first");
    // An error left behind by earlier calls is not this upload's.
    clearGLErrors("createTextureHandle first");
    handle = 0;
    const GLFormat gl = glFormatOf(format);
    if (gl.format == 0 || width <= 0 || height <= 0 || width > static_cast<int>(m_maxTextureSize) ||
        height > static_cast<int>(m_maxTextureSize)) {
        QOR_LOG_ERROR("createTextureHandle: refused a %dx%d texture of format %d.", width, height,
                      static_cast<int>(format));
        return handle;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    handle = name;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (m_mipmapsEnabled && data) {
        if (GLEW_EXT_texture_filter_anisotropic) {
            GLfloat maxAnisotropy = 1.f;
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxAnisotropy);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gluBuild2DMipmaps(GL_TEXTURE_2D, static_cast<GLint>(gl.format), width, height, gl.format, gl.type, data);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl.format), width, height, 0, gl.format, gl.type, data);
    }
    // The upload is checked whatever the debug switch says: a texture the driver could not take
    // (out of memory) fails instead of drawing as garbage.
    const GLenum error = readGLError("a texture upload");
    if (error != GL_NO_ERROR) {
        clearGLErrors("a texture upload");
        const char* errorName = glErrorName(error);
        QOR_LOG_ERROR("createTextureHandle: the upload of a %dx%d texture failed (glError %s).", width, height,
                      errorName ? errorName : "unknown");
        glDeleteTextures(1, &name);
        handle = 0;
    }
    return handle;
}

void RenderSystemOGL::deleteTextureHandle(Handle handle) {
    if (handle == 0) return;
    flushBatch();
    GLuint name = handle;
    glDeleteTextures(1, &name);
}

Vector2<int> RenderSystemOGL::getTextureSize(const Vector2<int>& imageSize) {
    if (isTextureNonPowerOfTwoSupport()) return imageSize;
    return Vector2<int>(UpperPOTValue(imageSize.x), UpperPOTValue(imageSize.y));
}

void RenderSystemOGL::setTextureData(Handle handle, int x, int y, int width, int height, const void* data,
                                     PixelFormat format) {
    flushBatch();
    const GLFormat gl = glFormatOf(format);
    if (handle == 0 || !data || gl.format == 0 || x < 0 || y < 0 || width <= 0 || height <= 0) {
        QOR_LOG_ERROR("setTextureData: refused the region (%d, %d, %d, %d).", x, y, width, height);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, handle);
    GLint allocWidth = 0, allocHeight = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &allocWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &allocHeight);
    // Always a sub-image update, clipped to the allocation: the texture keeps its size.
    const int clippedWidth = std::min(width, allocWidth - x);
    const int clippedHeight = std::min(height, allocHeight - y);
    if (clippedWidth > 0 && clippedHeight > 0) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, clippedWidth, clippedHeight, gl.format, gl.type, data);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    checkGLError("setTextureData");
}

namespace {

// Tightly packed rows into client memory for one read; the caller's packing and pack buffer come
// back afterwards.
class PackStateScope {
public:
    PackStateScope() {
        glGetIntegerv(GL_PACK_ALIGNMENT, &m_alignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &m_rowLength);
        glGetIntegerv(GL_PACK_SKIP_PIXELS, &m_skipPixels);
        glGetIntegerv(GL_PACK_SKIP_ROWS, &m_skipRows);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        if (GLEW_VERSION_2_1) {
            glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &m_packBuffer);
            if (m_packBuffer != 0) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        }
    }
    ~PackStateScope() {
        if (m_packBuffer != 0) glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(m_packBuffer));
        glPixelStorei(GL_PACK_ALIGNMENT, m_alignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, m_rowLength);
        glPixelStorei(GL_PACK_SKIP_PIXELS, m_skipPixels);
        glPixelStorei(GL_PACK_SKIP_ROWS, m_skipRows);
    }
    PackStateScope(const PackStateScope&) = delete;
    PackStateScope& operator=(const PackStateScope&) = delete;

private:
    GLint m_alignment = 4, m_rowLength = 0, m_skipPixels = 0, m_skipRows = 0, m_packBuffer = 0;
};

// The texture bound to GL_TEXTURE_2D of the active unit comes back afterwards.
class TextureBindingScope {
public:
    TextureBindingScope() { glGetIntegerv(GL_TEXTURE_BINDING_2D, &m_texture); }
    ~TextureBindingScope() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m_texture)); }
    TextureBindingScope(const TextureBindingScope&) = delete;
    TextureBindingScope& operator=(const TextureBindingScope&) = delete;

private:
    GLint m_texture = 0;
};

}  // namespace

void RenderSystemOGL::readPixelsFromVRAM(Handle handle, void* destination) {
    flushBatch();
    QOR_LOG_INFO("Read pixels as glGetTexImage(..)");
    if (handle == 0 || !destination) return;
    PackStateScope packing;
    TextureBindingScope binding;
    glBindTexture(GL_TEXTURE_2D, handle);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, destination);
    checkGLError("readPixelsFromVRAM: glGetTexImage");
}

bool RenderSystemOGL::readTextureRegion(Handle handle, int x, int y, int width, int height, void* destination) {
    if (handle == 0 || !destination || x < 0 || y < 0 || width <= 0 || height <= 0) return false;
    flushBatch();
    checkGLError("readTextureRegion first");
    // An error left behind by earlier calls must not fail this read.
    clearGLErrors("readTextureRegion first");
    PackStateScope packing;
    switch (m_regionRead) {
    case RegionRead::Best:
        return readRegionAsSubImage(handle, x, y, width, height, destination) ||
               readRegionThroughFrameBuffer(handle, x, y, width, height, destination);
    case RegionRead::SubImage: return readRegionAsSubImage(handle, x, y, width, height, destination);
    case RegionRead::FrameBuffer: return readRegionThroughFrameBuffer(handle, x, y, width, height, destination);
    case RegionRead::None: break;
    }
    return false;
}

// The same conversion as glGetTexImage, for a rectangle only.
bool RenderSystemOGL::readRegionAsSubImage(Handle handle, int x, int y, int width, int height, void* destination) {
    if (!(GLEW_VERSION_4_5 || GLEW_ARB_get_texture_sub_image) || !glGetTextureSubImage) return false;
    const GLsizei bytes = static_cast<GLsizei>(static_cast<size_t>(width) * height * 4);
    glGetTextureSubImage(handle, 0, x, y, 0, width, height, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes, destination);
    if (readGLError("readTextureRegion: glGetTextureSubImage") == GL_NO_ERROR) return true;
    clearGLErrors("readTextureRegion: glGetTextureSubImage");
    return false;
}

// glReadPixels of the texture attached to a frame buffer of its own, bound for reading only: the
// draw target (a render target being captured, or the window) stays as it is, and the read
// binding comes back afterwards. Contexts without separate read bindings read the whole texture
// instead. Only colour textures are read this way: they are colour-renderable and their RGBA
// bytes equal those of glGetTexImage (alpha and luminance textures are not renderable, or
// convert otherwise).
bool RenderSystemOGL::readRegionThroughFrameBuffer(Handle handle, int x, int y, int width, int height,
                                                   void* destination) {
    if (!GLEW_VERSION_3_0 && !GLEW_ARB_framebuffer_object) return false;
    GLint internalFormat = 0;
    {
        TextureBindingScope binding;
        glBindTexture(GL_TEXTURE_2D, handle);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    }
    if (internalFormat != GL_RGBA && internalFormat != GL_RGBA8 && internalFormat != GL_RGB &&
        internalFormat != GL_RGB8) {
        clearGLErrors("readTextureRegion: glGetTexLevelParameteriv");
        return false;
    }
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    GLuint frameBuffer = 0;
    glGenFramebuffers(1, &frameBuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, handle, 0);
    const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &frameBuffer);
    if (complete && readGLError("readTextureRegion: glReadPixels") == GL_NO_ERROR) return true;
    clearGLErrors("readTextureRegion: glReadPixels");
    return false;
}

// ---- shader programs

namespace {

GLuint compileShader(GLenum type, const char* text, const char* failureFormat) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return shader;
    char infoLog[2048] = {};
    glGetShaderInfoLog(shader, sizeof(infoLog), nullptr, infoLog);
    QOR_LOG_ERROR(failureFormat, infoLog);
    glDeleteShader(shader);
    return 0;
}

}  // namespace

RenderSystem::Handle RenderSystemOGL::createShaderHandle(Handle& handle, const char* vertexProgram,
                                                         const char* pixelProgram) {
    flushBatch();
    handle = 0;
    if (!m_useShaders) return handle;
    if (!GLEW_VERSION_2_0) {
        QOR_LOG_ERROR("createShaderHandle: OpenGL 2.0 shaders are not available.");
        return handle;
    }
    if (!vertexProgram || !pixelProgram || !*vertexProgram || !*pixelProgram) {
        QOR_LOG_ERROR("createShaderHandle: empty program text.");
        return handle;
    }
    checkGLError("createShaderHandle first");
    GLuint vertex = compileShader(GL_VERTEX_SHADER, vertexProgram, "Vertex Shader Compile error  %s");
    if (!vertex) return handle;
    GLuint pixel = compileShader(GL_FRAGMENT_SHADER, pixelProgram, "Pixel Shader Compile error  %s");
    if (!pixel) {
        glDeleteShader(vertex);
        return handle;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, pixel);
    glLinkProgram(program);
    checkGLError("createShaderHandle");
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char infoLog[2048] = {};
        glGetProgramInfoLog(program, sizeof(infoLog), nullptr, infoLog);
        QOR_LOG_ERROR("Shader Link error  %s", infoLog);
        deleteShaderHandle(program);
        return handle;
    }
    handle = program;
    return handle;
}

void RenderSystemOGL::deleteShaderHandle(Handle program) {
    flushBatch();
    if (!m_useShaders || program == 0 || !GLEW_VERSION_2_0) return;
    GLuint shaders[8];
    GLsizei count = 0;
    glGetAttachedShaders(program, 8, &count, shaders);
    for (GLsizei i = 0; i < count; ++i) {
        glDetachShader(program, shaders[i]);
        glDeleteShader(shaders[i]);
    }
    glDeleteProgram(program);
}

int RenderSystemOGL::getAttribLocation(Handle program, const char* name) {
    if (!m_useShaders) return -1;
    const int location = program ? glGetAttribLocation(program, name) : -1;
    if (location == -1) QOR_LOG_ERROR("can't get AttribLocation %s", name);
    return location;
}

int RenderSystemOGL::getUniformLocation(Handle program, const char* name) {
    if (!m_useShaders) return -1;
    const int location = program ? glGetUniformLocation(program, name) : -1;
    if (location == -1) QOR_LOG_ERROR("can't get UniformLocation %s", name);
    return location;
}

// ---- frame buffers

bool RenderSystemOGL::generateFrameBuffer() {
    flushBatch();
    if (m_frameBuffer != 0) return true;
    checkGLError("generateFrameBuffer first");
    if (!GLEW_EXT_framebuffer_object) {
        setFrameBufferSupported(false);
        QOR_LOG_ERROR(" FBO dont Support!! %s", "GL_EXT_framebuffer_object is missing");
        return false;
    }
    GLuint name = 0;
    glGenFramebuffersEXT(1, &name);
    m_frameBuffer = name;
    checkGLError("generateFrameBuffer");
    if (m_frameBuffer != 0) QOR_LOG_INFO("generate Frame Buffer = %d", static_cast<int>(m_frameBuffer));
    return true;
}

void RenderSystemOGL::deleteFrameBuffer() {
    flushBatch();
    if (m_frameBuffer == 0) return;
    GLuint name = m_frameBuffer;
    glDeleteFramebuffersEXT(1, &name);
    m_frameBuffer = 0;
}

// ---- screenshots

bool RenderSystemOGL::makeScreenshot(const std::string& path, ScreenshotWritten written) {
    if (path.empty()) {
        QOR_LOG_ERROR("makeScreenshot: empty path.");
        return false;
    }
    // The frame is read once it is drawn; what can be known of the file's place now is known
    // now, so that the caller's answer does not promise a file that cannot be made.
    const std::string whyNot = BitmapSave_WhyNotWritable(path);
    if (!whyNot.empty()) {
        QOR_LOG_ERROR("Screenshot could not be saved to '%s': %s.", path.c_str(), whyNot.c_str());
        return false;
    }
    m_pendingScreenshots.push_back({path, std::move(written)});
    m_lastScreenshotResult = false;
    return true;
}

bool RenderSystemOGL::captureScreenshots(const std::vector<ScreenshotRequest>& requests) {
    const Vector2<float> size = viewportSize();
    const int width = static_cast<int>(size.x), height = static_cast<int>(size.y);
    std::vector<uint8_t> pixels;
    bool read = width > 0 && height > 0;
    if (read) {
        pixels.resize(static_cast<size_t>(width) * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        clearGLErrors("captureScreenshots first");
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        read = readGLError("captureScreenshots: glReadPixels") == GL_NO_ERROR;
        if (!read) QOR_LOG_ERROR("Unknown error Reading Pixels");
    }
    // Every file gets its row. A path asked for more than once in the frame is written once: the
    // copies would hold the same picture.
    std::unordered_map<std::string, bool> done;
    bool allSaved = true;
    for (const ScreenshotRequest& request : requests) {
        const std::string& path = request.path;
        auto found = done.find(path);
        if (found == done.end()) {
            // GL returns the rows bottom to top, which is what the JPEG writer expects.
            const bool saved = read && BitmapSave_JPG(pixels.data(), Vector2<int>(width, height), path);
            if (saved) QOR_LOG_INFO("Screenshot saved to '%s'.", path.c_str());
            else QOR_LOG_ERROR("Screenshot could not be saved to '%s'.", path.c_str());
            allSaved = allSaved && saved;
            found = done.emplace(path, saved).first;
        }
        if (request.written) request.written(found->second);
    }
    return allSaved;
}

}  // namespace QOREngine
