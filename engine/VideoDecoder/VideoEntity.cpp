#include "VideoDecoder/VideoEntity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AudioManager/AudioManager.h"
#include "AudioManager/AudioTrack.h"
#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Render/RenderSystem.h"
#include "Render/Surface.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"
#include "VideoDecoder/VideoDecoder.h"
#include "VideoDecoder/VideoDecoderChoice.h"

namespace QOREngine {

bool VideoEntity::s_hardwareVideo = false;

namespace {

VideoEntity::DecoderFactory& decoderFactory() {
    static auto* factory = new VideoEntity::DecoderFactory();  // never destroyed
    return *factory;
}

// Marks a decoder call in progress for the whole scope.
class DecodeScope {
public:
    explicit DecodeScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~DecodeScope() { --m_depth; }

private:
    int& m_depth;
};

}  // namespace

// ---- decoder choice

std::unique_ptr<VideoDecoder> VideoEntity::createDecoder(const std::string& path) {
    std::unique_ptr<VideoDecoder> decoder = decoderFactory() ? decoderFactory()(path) : CreateVideoDecoderForPath(path);
    if (!decoder) INSTANCE(Log)->error("Not suported video format for video %s", path.c_str());
    return decoder;
}

void VideoEntity::setDecoderFactory(DecoderFactory factory) { decoderFactory() = std::move(factory); }

// ---- construction and set-up

VideoEntity::VideoEntity(const std::string& path, bool alpha) : m_path(path), m_alpha(alpha) {
    m_name = "VideoEntity";
    QOR_ASSERT(! m_path.empty());
    m_activityConnection = onChangeActivity.add([this](bool active) { onActivityChanged(active); });
    m_decoder = createDecoder(m_path);
    setUp();
}

VideoEntity::~VideoEntity() {
    m_activityConnection.remove();
    m_endOfStreamConnection.remove();
    m_soundEndConnection.remove();
    m_soundEndAfterVideoConnection.remove();
    m_audioWatch.remove();
    m_textureReadyConnection.remove();
    unbindSamplers();
    if (m_decoder) m_decoder->close();
    m_decoder.reset();
    // A soundtrack made here is a child and goes with the children.
}

void VideoEntity::setUp() {
    m_hardware = s_hardwareVideo;
    if (!m_decoder) return;  // an unsupported file: the entity stays empty and inert
    if (m_hardware) createHardwareVideo();
    else createSoftwareVideo();
}

bool VideoEntity::readFrameSize() {
    m_videoFrameSize = Vector2<int>(m_decoder->getWidth(), m_decoder->getHeight());
    if (m_alpha) QOR_ASSERT((m_videoFrameSize.x % 4) == 0);
    else QOR_ASSERT((m_videoFrameSize.x % 2) == 0);
    QOR_ASSERT((m_videoFrameSize.y % 2) == 0);
    QOR_ASSERT(m_videoFrameSize.x > 0);
    QOR_ASSERT(m_videoFrameSize.y > 0);
    if (m_alpha) m_videoFrameSize.x /= 2;
    return m_videoFrameSize.x > 0 && m_videoFrameSize.y > 0;
}

void VideoEntity::releaseVideo() {
    m_textureReadyConnection.remove();
    m_rgbaFrame = nullptr;
    setTexture(static_cast<Texture*>(nullptr));
    unbindSamplers();
    setShader(nullptr);
    m_shader = nullptr;
    m_frameTexture.reset();
    m_aTexture.reset();
    m_yTexture.reset();
    m_uTexture.reset();
    m_vTexture.reset();
    m_staging.clear();
    m_staging.shrink_to_fit();
}

// Opens the decoder for the path (a failure is logged; the entity then stays without picture)
// and listens to its end; answers whether the picture has a size.
bool VideoEntity::openDecoder(const char* caller) {
    m_decoder->setAlphaVideo(m_alpha);
    if (!m_decoder->open(m_path.c_str()))
        INSTANCE(Log)->error("%s. video doesn't load: %s", caller, m_path.c_str());
    m_endOfStreamConnection.remove();
    m_decoder->onEndOfStream.removeAll();
    m_endOfStreamConnection = m_decoder->onEndOfStream.add([this]() { onVideoEnd(); });
    return readFrameSize();
}

// The common end of both display paths: pacing from the decoder, the sprite sized to the
// picture and its first frame shown.
void VideoEntity::finishSetUp(bool sized) {
    if (m_decoder->getFrameRate() > 0.0f) m_frameTime = 1.0f / m_decoder->getFrameRate();
    const float w = static_cast<float>(std::max(0, m_videoFrameSize.x));
    const float h = static_cast<float>(std::max(0, m_videoFrameSize.y));
    setBoundingBox(Rectangle<float>(-w / 2, -h / 2, w, h));
    setSize(Vector2<float>(w, h));
    if (sized) showNextFrame();
}

void VideoEntity::createSoftwareVideo() {
    const bool sized = openDecoder("createSoftwareVideo");
    // No picture size (the file did not open): no texture, nothing shown.
    if (sized) {
        m_frameTexture = CreateEmptyTexture(m_videoFrameSize, PixelFormatRGBA8888, " for SW video '" + m_path + "'");
        if (m_frameTexture)
            m_textureReadyConnection = m_frameTexture->onReloaded.add([this](Resource*) { onTextureReady(); });
        setTexture(m_frameTexture.get());
    }
    setShader(nullptr);
    finishSetUp(sized);
}

void VideoEntity::createHardwareVideo() {
    const bool sized = openDecoder("createHardwareVideo");
    setShader(nullptr);
    if (sized) {
        const Vector2<int> size = m_videoFrameSize;
        const Vector2<int> half((size.x + 1) / 2, (size.y + 1) / 2);
        if (m_alpha) m_aTexture = CreateEmptyTexture(size, PixelFormatL8, " for HW video (ch.A) '" + m_path + "'");
        m_yTexture = CreateEmptyTexture(size, PixelFormatL8, " for HW video (ch.Y) '" + m_path + "'");
        m_uTexture = CreateEmptyTexture(half, PixelFormatL8, " for HW video (ch.U) '" + m_path + "'");
        m_vTexture = CreateEmptyTexture(half, PixelFormatL8, " for HW video (ch.V) '" + m_path + "'");
        m_staging.assign(static_cast<size_t>(size.x) * static_cast<size_t>(size.y), 0);
    }
    applyHardwareShader();
    finishSetUp(sized);
}

// The shader of the hardware path: soft edges (for a colour video whose edges are set) or the
// plain YUV / alpha YUV shader; its samplers name this entity's planes.
void VideoEntity::applyHardwareShader() {
    ResourceManager* resources = INSTANCE(ResourceManager);
    Shader* shader = m_alpha ? resources->m_yuvaShader.get() : resources->m_yuvShader.get();
    // An alpha video keeps its opacity plane (no edge fading, like the software conversion).
    if (!m_alpha && std::fabs(m_softEdges.x + m_softEdges.y) >= 0.001f && resources->m_yuvSoftEdgeShader) {
        shader = resources->m_yuvSoftEdgeShader.get();
    }
    if (!shader) INSTANCE(Log)->error("createHardwareVideo. the built-in video shaders are missing: %s", m_path.c_str());
    m_shader = shader;
    bindSamplers();
    setShader(m_shader);
}

// The built-in shaders are shared: no plane of this entity stays bound in them.
void VideoEntity::unbindSamplers() {
    if (!m_shader) return;
    for (const char* name : {"yTexture", "uTexture", "vTexture", "aTexture"}) m_shader->setTexture(name, nullptr);
}

void VideoEntity::bindSamplers() {
    if (!m_shader) return;
    m_shader->setTexture("yTexture", m_yTexture.get());
    m_shader->setTexture("uTexture", m_uTexture.get());
    m_shader->setTexture("vTexture", m_vTexture.get());
    if (m_alpha) m_shader->setTexture("aTexture", m_aTexture.get());
    if (m_shader == INSTANCE(ResourceManager)->m_yuvSoftEdgeShader.get()) {
        // An axis without an edge gets 0, which the shader reads as no fading on that axis.
        const float w = static_cast<float>(m_videoFrameSize.x), h = static_cast<float>(m_videoFrameSize.y);
        m_shader->setFloat("edge_x", m_softEdges.x > 0.0f ? w / m_softEdges.x : 0.0f);
        m_shader->setFloat("edge_y", m_softEdges.y > 0.0f ? h / m_softEdges.y : 0.0f);
    }
}

// ---- frames

bool VideoEntity::showNextFrame() {
    if (!m_decoder) return false;
    bool shown;
    {
        DecodeScope scope(m_decodeDepth);
        shown = m_hardware ? uploadHardwareFrame() : uploadSoftwareFrame();
    }
    if (shown) onFrameChange.notify(this);
    if (m_pendingRewind && m_decodeDepth == 0) {
        // The end was reported from inside the decoder call above: rewind and show the first
        // frame now that the call has returned.
        m_pendingRewind = false;
        m_decoder->resetPosition();
        showNextFrame();
    }
    return shown;
}

bool VideoEntity::uploadSoftwareFrame() {
    if (!m_frameTexture) return false;
    const Vector2<int> size = m_frameTexture->getTextureSize();
    uint8_t* pixels = nullptr;
    if (!m_decoder->decodeNextFrameRGBA(&pixels, size.x, size.y) || !pixels) {
        m_videoPlaying = false;
        return false;
    }
    m_frameTexture->setData(pixels);
    m_rgbaFrame = pixels;
    return true;
}

bool VideoEntity::uploadPlane(Texture* texture, const uint8_t* plane, int stride, int offset, int rows, int cols,
                              int available) {
    if (!texture || !plane) return false;
    const Vector2<int> size = texture->getTextureSize();
    if (size.x <= 0 || size.y <= 0) return false;
    const size_t needed = static_cast<size_t>(size.x) * static_cast<size_t>(size.y);
    if (m_staging.size() < needed) m_staging.resize(needed);
    rows = std::min(rows, size.y);
    cols = std::min(std::min(cols, size.x), available);
    // The rows read must lie inside the decoder's rows (a negative stride walks bottom-up rows).
    const long long rowBytes = stride < 0 ? -static_cast<long long>(stride) : stride;
    if (cols > 0 && rowBytes < static_cast<long long>(offset) + cols) {
        if (!m_strideErrorLogged)
            INSTANCE(Log)->error("VideoEntity: a plane of '%s' has rows of %d bytes, %d needed; frame not shown.",
                                 m_path.c_str(), stride, offset + cols);
        m_strideErrorLogged = true;
        return false;
    }
    std::fill(m_staging.begin(), m_staging.begin() + static_cast<std::ptrdiff_t>(needed), uint8_t(0));
    for (int y = 0; y < rows && cols > 0; ++y)
        std::memcpy(&m_staging[static_cast<size_t>(y) * static_cast<size_t>(size.x)],
                    plane + static_cast<std::ptrdiff_t>(y) * stride + offset, static_cast<size_t>(cols));
    if (RenderSystem* renderSystem = GetRenderSystem()) {
        if (texture->getHandleUnchecked() != 0)
            renderSystem->setTextureData(texture->getHandleUnchecked(), 0, 0, size.x, size.y, m_staging.data(),
                                         PixelFormatL8);
    }
    return true;
}

namespace {
// How many picture pixels along an axis share one sample of a plane of the given length: 1, 2
// or 4 (a plane holds the rounded-up part of the picture's length).
int chromaSubsampling(int pictureLength, int planeLength) {
    int factor = 1;
    while (factor < 4 && (pictureLength + factor - 1) / factor > planeLength) factor *= 2;
    return factor;
}
}  // namespace

bool VideoEntity::uploadHardwareFrame() {
    if (!m_yTexture || !m_uTexture || !m_vTexture) return false;
    bindSamplers();
    VideoFrame frame;
    if (!m_decoder->decodeNextFrame(frame)) {
        m_videoPlaying = false;
        return false;
    }
    // The image's own size bounds every copy (it may differ from the header's).
    const int width = m_videoFrameSize.x;
    const int frameWidth = m_alpha ? frame.width / 2 : frame.width;
    const int rows = std::min(frame.height, m_videoFrameSize.y);
    const int cols = std::min(frameWidth, width);
    const int lumaRows = std::min(rows, frame.planeHeight(0));
    bool ok = true;
    if (m_alpha)
        ok = uploadPlane(m_aTexture.get(), frame.planes[0], frame.strides[0], frameWidth, lumaRows, cols, frameWidth) && ok;
    ok = uploadPlane(m_yTexture.get(), frame.planes[0], frame.strides[0], 0, lumaRows, cols, frame.planeWidth(0)) && ok;
    // Each chroma plane is read within its own rows, row length and stride, into a texture of
    // its own size: half the picture each way for 4:2:0, half its width for 4:2:2, all of it for
    // 4:4:4. Every plane's texture spans the whole picture, so the shader samples each one over
    // its own size at the same coordinates. The layout is the frame's: a texture made for
    // another one is made again at the size this frame needs.
    for (int i = 1; i <= 2; ++i) {
        Ptr<Texture>& texture = i == 1 ? m_uTexture : m_vTexture;
        const int sx = chromaSubsampling(frame.width, frame.planeWidth(i));
        const int sy = chromaSubsampling(frame.height, frame.planeHeight(i));
        const Vector2<int> chromaSize((width + sx - 1) / sx, (m_videoFrameSize.y + sy - 1) / sy);
        if (texture->getOriginalSize() != chromaSize) {
            texture = CreateEmptyTexture(chromaSize, PixelFormatL8,
                                         std::string(i == 1 ? " for HW video (ch.U) '" : " for HW video (ch.V) '") +
                                             m_path + "'");
            bindSamplers();
            if (!texture) return false;
        }
        const int chromaRows = std::min((rows + sy - 1) / sy, frame.planeHeight(i));
        ok = uploadPlane(texture.get(), frame.planes[i], frame.strides[i], 0, chromaRows, (cols + sx - 1) / sx,
                         frame.planeWidth(i)) && ok;
    }
    return ok;
}

void VideoEntity::onTextureReady() {
    if (m_hardware) return;  // the planes come again with the next frame
    if (m_rgbaFrame && m_frameTexture) m_frameTexture->setData(m_rgbaFrame);
}

void VideoEntity::skipDecodedFrame() {
    if (!m_decoder) return;
    {
        DecodeScope scope(m_decodeDepth);
        m_decoder->skipFrame();
    }
    if (m_pendingRewind && m_decodeDepth == 0) {
        m_pendingRewind = false;
        m_decoder->resetPosition();
        showNextFrame();
    }
}

float VideoEntity::screenOpacity() const {
    float opacity = getOpacity();
    for (const Entity* e = getParent(); e; e = e->getParent())
        if (e->isOfKind(QORKindRenderedObject)) opacity *= static_cast<const RenderedObject*>(e)->getOpacity();
    return opacity;
}

bool VideoEntity::readAudioClock(float& seconds) const {
    AudioManager* audio = AudioManager::current();
    if (!m_audioTrack || !audio || !audio->isInitialized()) return false;
    seconds = static_cast<float>(m_audioTrack->getTimePosition());
    return true;
}

void VideoEntity::updateSelf(float dt) {
    if (!m_videoPlaying || !m_decoder) return;
    float a = 0.0f, v = 0.0f, lead = 0.0f;
    if (readAudioClock(a)) {
        v = m_decoder->getTimePosition();
        lead = std::max(0.0f, a - v);
        // The picture waits for the sound.
        if (!m_soundFinished && v - a > 2.0f * m_frameTime) return;
    }
    m_elapsed += dt;
    if (m_elapsed >= m_frameTime - lead) {
        m_elapsed -= m_frameTime;
        if (isGlobalVisible() && screenOpacity() > 0.01f) showNextFrame();
        else skipDecodedFrame();
    }
    if (a - v > 1.5f * m_frameTime) {
        // Bounded as a float: a very short frame time makes the count too large for an int.
        const int n = static_cast<int>(std::min((a - v) / m_frameTime, float(kMaxFramesSkippedPerUpdate)));
        for (int i = 0; i < n && m_videoPlaying && m_decoder; ++i) skipDecodedFrame();
    }
}

void VideoEntity::drawSelf() {
    if (m_hardware) bindSamplers();
    SpriteEntity::drawSelf();
}

// ---- playing

void VideoEntity::play() {
    assertValidity();
    if (m_ended) {
        m_ended = false;
        stop();
    }
    if (m_audioTrack) {
        if (isGlobalActive()) m_audioTrack->play();
        else m_audioPending = true;
    }
    m_videoPlaying = true;
    if (m_decoder && !m_decoder->isOpened()) {
        INSTANCE(Log)->info("Play Video %s", m_path.c_str());
        if (!m_decoder->open(m_path.c_str())) INSTANCE(Log)->error("play. video doesn't load: %s", m_path.c_str());
        show();
    }
}

void VideoEntity::stop() {
    assertValidity();
    m_videoPlaying = false;
    if (m_decoder) {
        m_decoder->resetPosition();
        showNextFrame();
    }
    if (m_audioTrack) m_audioTrack->stop();
}

void VideoEntity::pause() {
    assertValidity();
    m_videoPlaying = false;
    if (m_audioTrack) m_audioTrack->pause();
}

void VideoEntity::setVideoFPS(float fps) {
    // An infinite rate would give a frame time of 0 (and the sync step divides by it): it counts
    // as no rate, like 0, a negative one or NaN.
    m_frameTime = (fps > 0.0f && std::isfinite(fps)) ? 1.0f / fps : 1.0f;
}

void VideoEntity::setTime(float seconds) {
    if (!m_decoder) return;
    m_decoder->seek(seconds);
    showNextFrame();
}

float VideoEntity::getDuration() { return m_decoder ? m_decoder->getDuration() : -1.0f; }

float VideoEntity::getTimePosition() { return m_decoder ? m_decoder->getTimePosition() : 0.0f; }

void VideoEntity::setLooped(bool looped) {
    if (m_decoder) m_decoder->setLooped(looped);
}

bool VideoEntity::isLooped() const { return m_decoder && m_decoder->isLooped(); }

void VideoEntity::setAlpha(bool alpha) {
    assertValidity();
    if (alpha == m_alpha) return;
    m_alpha = alpha;
    releaseVideo();
    if (!m_decoder) return;
    m_decoder->close();
    setUp();
}

void VideoEntity::decodeLastFrame() {
    if (!m_decoder) return;
    {
        DecodeScope scope(m_decodeDepth);
        m_decoder->decodeLastFrame();
    }
    showNextFrame();
}

void VideoEntity::dropFrame() { skipDecodedFrame(); }

void VideoEntity::setSoftEdgesSize(const Vector2<float>& edges) {
    m_softEdges = edges;
    if (!m_decoder) return;
    m_decoder->m_edgeX = edges.x;
    m_decoder->m_edgeY = edges.y;
    if (m_hardware) applyHardwareShader();
    showNextFrame();
}

// ---- soundtrack

void VideoEntity::setTrack(AudioTrack* track) {
    m_audioWatch.remove();
    m_soundEndConnection.remove();
    m_soundEndAfterVideoConnection.remove();
    m_audioTrack = track;
    // With sound working, a soundtrack whose file could not be loaded has no stream and never
    // plays: it counts as finished at once, so the picture keeps its own time instead of waiting
    // for it.
    AudioManager* audio = AudioManager::current();
    m_soundFinished = track && !track->getChannel() && audio && audio->isUsable();
    if (track) m_audioWatch = track->onDestroy.addWatch([this](Entity*) {
        m_soundEndConnection.remove();
        m_soundEndAfterVideoConnection.remove();
        m_audioWatch.remove();
        m_audioTrack = nullptr;
        m_ownsAudioTrack = false;
    });
}

void VideoEntity::useAudioTrack(AudioTrack* track, bool owned) {
    AudioTrack* previous = m_ownsAudioTrack ? m_audioTrack : nullptr;
    setTrack(track);
    m_ownsAudioTrack = owned && track;
    if (previous && previous != track && !previous->willBeDestroyed()) previous->destroy();
}

void VideoEntity::setSoundTrack(const std::string& path) {
    assertValidity();
    stop();
    m_soundPath = path;
    SoundTrack* track = CreateSoundTrack(path);
    track->attachTo(this);
    useAudioTrack(track, true);
    m_soundEndConnection = track->onEndTrack.add([this]() { m_soundFinished = true; });
}

void VideoEntity::setVoiceTrack(const std::string& path) {
    assertValidity();
    stop();
    m_soundPath = path;
    VoiceTrack* track = CreateVoiceTrack(path);
    track->attachTo(this);
    useAudioTrack(track, true);
    m_soundEndConnection = track->onEndTrack.add([this]() { m_soundFinished = true; });
}

void VideoEntity::setAudioTrack(AudioTrack* track) {
    assertValidity();
    useAudioTrack(track, false);
}

// ---- the end

void VideoEntity::onVideoEnd() {
    if (!m_decoder) return;
    const bool looped = m_decoder->isLooped();
    float remaining = 0.0f;
    if (m_audioTrack && !looped)
        remaining = static_cast<float>(m_audioTrack->getDuration()) - m_decoder->getDuration();
    if (remaining > 0.2f && m_waitSoundFinish && m_audioTrack) {
        // Connected once however many ends come.
        if (!m_soundEndAfterVideoConnection.connected())
            m_soundEndAfterVideoConnection = m_audioTrack->onEndTrack.add([this]() { onSoundEndAfterVideo(); });
        onFinish.notify(this);
        m_videoPlaying = false;
    } else if (!looped) {
        m_ended = true;
        const bool wasPlaying = m_videoPlaying;
        if (wasPlaying) onFinish.notify(this);
        m_videoPlaying = false;
        if (m_audioTrack) m_audioTrack->stop();
    }
    if (m_audioTrack && looped) m_audioTrack->restart();
    if (m_hideOnStop && !looped) {
        hide();
        m_videoPlaying = false;
        if (m_decodeDepth > 0) {
            m_pendingRewind = true;
        } else {
            m_decoder->resetPosition();
            showNextFrame();
        }
    }
}

void VideoEntity::onSoundEndAfterVideo() {
    if (m_decoder && m_decoder->isLooped()) return;
    m_ended = true;
    m_videoPlaying = false;
}

void VideoEntity::onActivityChanged(bool active) {
    if (!m_audioTrack) return;
    if (!active && m_audioTrack->isPlaying()) {
        m_audioPending = true;
        m_audioTrack->pause();
    } else if (active && m_audioPending) {
        m_audioPending = false;
        m_audioTrack->play();
    }
}

VideoEntity* CreateVideoEntity(const std::string& path, bool alpha) { return new VideoEntity(path, alpha); }

}  // namespace QOREngine
