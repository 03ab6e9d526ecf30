/*
 * Carries an image from file bytes to a texture handle on the render system, and moves pixels to
 * and from that handle afterwards. load() decodes into m_bitmap and builds the hit mask;
 * postLoad() uploads the bitmap, adds its bytes to the resource manager's total and frees it, so
 * the pixels then live on the rendering side. The reload methods clear the ready flag, call
 * prepareReupload() to take the old bytes out of the total, and run postLoad() again. Two sizes
 * run through the code: the original image size, and the allocation size, which may be larger. A
 * handle counts as usable just in the context generation that created it.
 */
#include "ResourceManager/Texture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Render/RenderSystem.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ResourceManager.h"
#include "Utilities/FileUtilities.h"

namespace QOREngine {

// The readiness flag lives in the resource base; its checks are reported under the flag's own name.
#define QOR_ASSERT_READINESS(expected, text)                                                  \
    do {                                                                                      \
        if (isReady() != (expected)) reportAssertion(text, __FILE__, __LINE__, __PRETTY_FUNCTION__); \
    } while (0)

std::atomic<int> Texture::s_minAlphaTestedValue{1};

// ---- PixelsBuffer

PixelsBuffer::PixelsBuffer(int w, int h, int px, int py) : width(std::max(0, w)), height(std::max(0, h)), x(px), y(py) {
    // Four bytes per pixel, starting as transparent black. The cast to size_t comes first so that
    // the product is not computed in int.
    data.assign(static_cast<size_t>(width) * height * 4, 0);
}

// Channels come back as 0 to 255, not 0 to 1, and a point outside gives all zeros. With width 10,
// pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
Colorf PixelsBuffer::getPixel(int px, int py) const {
    if (px < 0 || py < 0 || px >= width || py >= height || data.empty()) return Colorf(0.f, 0.f, 0.f, 0.f);
    const uint8_t* p = &data[(static_cast<size_t>(py) * width + px) * 4];
    return Colorf(p[0], p[1], p[2], p[3]);
}

void PixelsBuffer::setPixel(int px, int py, const Colorf& color) {
    if (px < 0 || py < 0 || px >= width || py >= height || data.empty()) return;
    uint8_t* p = &data[(static_cast<size_t>(py) * width + px) * 4];
    const float channels[4] = {color.r, color.g, color.b, color.a};
    for (int i = 0; i < 4; ++i) {
        // Truncated toward zero, then kept to its low 8 bits (300 -> 44, -1 -> 255).
        const float value = channels[i];
        // Converting a float that long long can't hold is undefined, so NaN, infinities and huge
        // values become 0 before the cast.
        const long long whole = std::isfinite(value) && std::fabs(value) < 1e15f ? static_cast<long long>(value) : 0;
        p[i] = static_cast<uint8_t>(static_cast<unsigned long long>(whole) & 0xFF);
    }
}

void PixelsBuffer::destroy() {
    data.clear();
    data.shrink_to_fit();
    // With zero sizes, getPixel() returns zeros and setPixel() does nothing after this.
    width = height = 0;
}

// ---- Texture

Texture::Texture(const std::string& relativePath, const std::string& fullPath) : Resource(relativePath, fullPath) {
    // The mipmap setting is captured when the texture is constructed, and postLoad() applies it
    // even if the global setting has changed since.
    if (RenderSystem* renderSystem = RenderSystem::getInstance()) m_mipmaps = renderSystem->isMipmapsEnabled();
}

Texture::Texture(const std::string& relativePath, const std::string& fullPath, bool fromStorage)
    : Texture(relativePath, fullPath) {
    // Makes load() open the full path through the resource manager instead of using
    // openDataStream().
    m_fromStorage = fromStorage;
}

Texture::Texture(const Vector2<int>& size, PixelFormat format, const std::string& name) : Resource(name, name) {
    m_originalSize = Vector2<int>(std::max(0, size.x), std::max(0, size.y));
    m_pixelFormat = format;
    const TextureSizeRules rules = TextureSizeRules::current();
    DecodedImage probe;
    if (m_originalSize.x > 0 && m_originalSize.y > 0 &&
        PrepareDecodedImage(name, m_originalSize.x, m_originalSize.y, format, rules, probe)) {
        m_textureSize = Vector2<int>(probe.textureWidth, probe.textureHeight);
        m_dataSize = probe.dataSize;
    }
    if (RenderSystem* renderSystem = RenderSystem::getInstance()) m_mipmaps = renderSystem->isMipmapsEnabled();
}

Texture::~Texture() {
    QOR_LOG_DEBUG("resources", "Deleting texture '%s'.", getRelativePath().c_str());
    if (m_handle != 0 && handleIsCurrent()) {
        if (RenderSystem* renderSystem = RenderSystem::getInstance()) renderSystem->deleteTextureHandle(m_handle);
    }
    m_handle = 0;
    // Bytes are given back just when postLoad() had added them, which keeps the manager's total
    // balanced for textures that never reached an upload.
    if (m_counted) {
        if (ResourceManager* manager = ResourceManager::existingInstance())
            manager->decreaseTextureMemoryUsage(m_dataSize);
    }
}

namespace {

std::string lowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a directory: "a.b/file" has its dot at 1 and its
    // slash at 3, so it has no extension. "ui/Logo.PNG" gives ".png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return ToLowerASCII(path.substr(dot));
}

}  // namespace

// The extension chooses which decoder goes first, and the content decides the result: a PNG named
// ".jpg" still loads, with an error row about its name. When neither decoder succeeds, the
// texture's own fields are left untouched.
bool Texture::decodeBytes(const std::vector<uint8_t>& bytes, bool& outOfMemory) {
    const std::string& path = getRelativePath();
    const std::string ext = lowerExtension(path);
    const TextureSizeRules rules = TextureSizeRules::current();
    DecodedImage image;
    // A decode that ran out of memory has said so: the other format is not tried (it would only
    // add rows that the file is not of that format either).
    if (ext == ".jpg" || ext == ".jpeg") {
        if (!DecodeJpeg(bytes.data(), bytes.size(), path, PixelFormatRGBA8888, rules, image) && !image.outOfMemory) {
            if (DecodePng(bytes.data(), bytes.size(), path, rules, image))
                QOR_LOG_ERROR("Invalid file extension: '%s' should be 'png'.", path.c_str());
        }
    } else {
        if (DecodePng(bytes.data(), bytes.size(), path, rules, image)) {
            if (ext != ".png") QOR_LOG_ERROR("Invalid file extension: '%s' should be 'png'.", path.c_str());
        } else if (!image.outOfMemory && DecodeJpeg(bytes.data(), bytes.size(), path, PixelFormatRGBA8888, rules, image)) {
            QOR_LOG_ERROR("Invalid file extension: '%s' should be 'jpg'.", path.c_str());
        }
    }
    outOfMemory = image.outOfMemory;
    if (!image) return false;
    adoptDecodedImage(std::move(image));
    return true;
}

// Takes over the pixels and leaves the image reset. The sizes and format must be stored before the
// steps below, because buildHitMask() reads them from the members.
void Texture::adoptDecodedImage(DecodedImage&& image) {
    m_originalSize = Vector2<int>(image.width, image.height);
    m_textureSize = Vector2<int>(image.textureWidth, image.textureHeight);
    m_pixelFormat = image.format;
    m_dataSize = image.dataSize;
    m_bitmap = std::move(image.pixels);
    image.reset();
    if (m_pixelFormat == PixelFormatRGBA8888) {
        ExtendNonPotBitmapLines(m_bitmap.get(), m_pixelFormat, m_originalSize, m_textureSize);
        // Built here because postLoad() frees the bitmap, and isPointOpaque() needs the alpha
        // values later.
        if (m_hitMask.empty()) buildHitMask();
    } else {
        QOR_LOG_WARNING("ExpandNonPotBitmapLines doesn't support non-RGBA textures yet - texture '%s'",
                        getRelativePath().c_str());
    }
}

namespace {
// Whether the stream starts like a PNG or JPEG file; looked at before the body is read, so that a
// huge file of anything else costs a few bytes. The stream is left at its start.
bool hasImageSignature(DataStream& stream) {
    uint8_t head[8] = {};
    const int64_t count = stream.read64(head, sizeof(head));
    // A failed read can return a negative count; it becomes 0 bytes, which match no signature.
    const size_t got = count > 0 ? static_cast<size_t>(count) : 0;
    if (!LooksLikePng(head, got) && !LooksLikeJpeg(head, got)) {
        QOR_LOG_ERROR("File '%s' is neither a PNG nor a JPEG image.", stream.getName().c_str());
        return false;
    }
    return stream.seek64(0);
}
}  // namespace

// Leaves the texture either with pixels, sizes and a format, or with zero sizes and
// PixelFormatNone, which makes postLoad() skip the upload. It makes no render system calls itself.
void Texture::load() {
    QOR_ASSERT_READINESS(false, "! m_isReady");
    QOR_ASSERT(m_bitmap == NULL);
    const std::string& path = getRelativePath();
    Ptr<DataStream> stream;
    if (m_fromStorage) {
        if (ResourceManager* manager = ResourceManager::existingInstance()) stream = manager->openFile(getFullPath());
    } else {
        stream = openDataStream();
    }
    bool decoded = false;
    bool outOfMemory = false;
    if (!stream) {
        QOR_LOG_ERROR("File not exists or can't be opened: '%s'", path.c_str());
    } else if (hasImageSignature(*stream)) {
        const std::vector<uint8_t> bytes = stream->readRemaining();
        // The bytes are already in memory, so the stream is released before the decode rather than
        // held open through it.
        stream = nullptr;
        decoded = decodeBytes(bytes, outOfMemory);
    }
    if (!decoded) {
        // Running out of memory was already reported by the decoder, and "unknown format" would be
        // misleading there.
        if (!outOfMemory) QOR_LOG_ERROR("Texture '%s' was not loaded, unknown format.", path.c_str());
        m_originalSize = m_textureSize = Vector2<int>(0, 0);
        m_pixelFormat = PixelFormatNone;
        m_dataSize = 0;
        return;
    }
    if (m_originalSize.x != m_textureSize.x || m_originalSize.y != m_textureSize.y)
        QOR_LOG_DEBUG("resources", "Bitmap '%s' (%dx%d -> %dx%d) successully loaded.", path.c_str(), m_originalSize.x,
                      m_originalSize.y, m_textureSize.x, m_textureSize.y);
    else
        QOR_LOG_DEBUG("resources", "Bitmap '%s' (%dx%d) successully loaded.", path.c_str(), m_originalSize.x,
                      m_originalSize.y);
}

void Texture::abandonLoad() {
    // As a file that could not be decoded: no pixels, no size, nothing to draw or to hit.
    m_bitmap.reset();
    m_hitMask.clear();
    m_originalSize = m_textureSize = Vector2<int>(0, 0);
    m_pixelFormat = PixelFormatNone;
    m_dataSize = 0;
}

// Replaces the handle with one made from the current bitmap, or from no pixels when there is none.
// A caller that changes the size of a counted texture must call prepareReupload() first, because a
// texture still marked as counted is not counted again.
void Texture::postLoad() {
    RenderSystem* renderSystem = GetRenderSystem();
    if (!renderSystem) {
        m_bitmap.reset();
        return;
    }
    if (m_handle != 0) {
        // A handle of this texture made in the same context is replaced; one of an older
        // context died with it.
        if (handleIsCurrent()) renderSystem->deleteTextureHandle(m_handle);
        m_handle = 0;
    }
    if (m_pixelFormat != PixelFormatNone && m_textureSize.x > 0 && m_textureSize.y > 0) {
        // The mipmap switch belongs to the render system and is shared, so it is set to this
        // texture's choice for one upload and then put back.
        const bool mipmaps = renderSystem->isMipmapsEnabled();
        renderSystem->setMipmapsEnabled(m_mipmaps);
        renderSystem->createTextureHandle(m_handle, m_textureSize.x, m_textureSize.y, m_bitmap.get(), m_pixelFormat);
        renderSystem->setMipmapsEnabled(mipmaps);
        m_handleGeneration = RenderSystem::getContextGeneration();
        if (m_handle == 0) {
            // The driver refused the pixels (logged there): the texture fails like a bad file.
            QOR_LOG_ERROR("Texture '%s' was not loaded, the upload failed.", getRelativePath().c_str());
            m_originalSize = m_textureSize = Vector2<int>(0, 0);
            m_pixelFormat = PixelFormatNone;
            m_dataSize = 0;
            m_hitMask.clear();
        }
    }
    // A texture that holds nothing counts nothing (and is counted once).
    if (m_handle != 0 && m_dataSize > 0 && !m_counted) {
        if (ResourceManager* manager = ResourceManager::existingInstance()) {
            manager->increaseTextureMemoryUsage(m_dataSize);
            m_counted = true;
        }
    }
    if (m_textureSize.x > 2048 || m_textureSize.y > 2048)
        QOR_LOG_WARNING("Texture %s size greater 2048!", getRelativePath().c_str());
    // Freed on this path whether or not the upload worked; load() expects to find no bitmap when
    // it runs again.
    m_bitmap.reset();
}

Texture::Handle Texture::getHandle() const {
    QOR_ASSERT_READINESS(true, "m_isReady");
    return m_handle;
}

// The part of the allocation that the image covers, as texture coordinates: a 100x50 image in a
// 128x64 allocation gives (0.78125, 0.78125). An empty texture gives (1, 1), which avoids dividing
// by zero.
Vector2<float> Texture::getTexCoordsExtent() const {
    if (m_textureSize.x <= 0 || m_textureSize.y <= 0) return Vector2<float>(1.f, 1.f);
    return Vector2<float>(static_cast<float>(m_originalSize.x) / m_textureSize.x,
                          static_cast<float>(m_originalSize.y) / m_textureSize.y);
}

void Texture::buildHitMask() {
    const int w = m_originalSize.x, h = m_originalSize.y;
    if (!m_bitmap || w <= 0 || h <= 0 || m_pixelFormat != PixelFormatRGBA8888) return;
    const int minAlpha = getMinAlphaTestedValue();
    // One bit per image pixel, rounded up to whole bytes: 10x3 pixels need 30 bits, and (30 + 7) /
    // 8 is 4 bytes.
    m_hitMask.assign((static_cast<size_t>(w) * h + 7) / 8, 0);
    // Bitmap rows are as wide as the allocation, while mask rows are as wide as the image and have
    // no padding between them.
    const size_t stride = static_cast<size_t>(m_textureSize.x) * 4;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = m_bitmap.get() + y * stride;
        for (int x = 0; x < w; ++x) {
            // With a minimum of 1, alpha 0 is a miss and alpha 1 is a hit. In a 10-pixel-wide
            // image, pixel (5, 1) is bit 15, stored as bit 7 of byte 1.
            if (row[x * 4 + 3] >= minAlpha) {
                const size_t bit = static_cast<size_t>(y) * w + x;
                m_hitMask[bit >> 3] |= static_cast<uint8_t>(1u << (bit & 7));
            }
        }
    }
}

// Without a mask the whole texture counts as opaque. Points outside the image use the nearest edge
// pixel: for width 10, x = 12.7 reads column 9 and x = -3 reads column 0.
bool Texture::isPointOpaque(const Vector2<float>& point) const {
    if (m_hitMask.empty() || m_originalSize.x <= 0 || m_originalSize.y <= 0) return true;
    auto clampAxis = [](float value, int size) {
        if (!(value == value)) return 0;  // NaN
        const float truncated = std::trunc(value);
        if (truncated <= 0.f) return 0;
        // Compared as floats before the cast, so a huge coordinate never reaches the conversion to
        // int.
        if (truncated >= static_cast<float>(size - 1)) return size - 1;
        return static_cast<int>(truncated);
    };
    const int x = clampAxis(point.x, m_originalSize.x);
    const int y = clampAxis(point.y, m_originalSize.y);
    const size_t bit = static_cast<size_t>(y) * m_originalSize.x + x;
    return (m_hitMask[bit >> 3] >> (bit & 7)) & 1u;
}

// The pixels must fill the whole allocation, not just the original image size, and be in the
// texture's own format.
void Texture::setData(const void* pixels) {
    RenderSystem* renderSystem = GetRenderSystem();
    if (!renderSystem || m_handle == 0 || !pixels) return;
    renderSystem->setTextureData(m_handle, 0, 0, m_textureSize.x, m_textureSize.y, pixels, m_pixelFormat);
}

// The buffer's x and y choose where it lands, so a buffer from extractContent() goes back to the
// place it came from. The hit mask is not updated, and reload() replaces the change with the
// file's pixels.
void Texture::updateContent(const PixelsBuffer& buffer) {
    RenderSystem* renderSystem = GetRenderSystem();
    if (!renderSystem || m_handle == 0 || buffer.isEmpty()) return;
    // The buffer holds RGBA whatever the texture's format; GL converts.
    renderSystem->setTextureData(m_handle, buffer.x, buffer.y, buffer.width, buffer.height, buffer.data.data(),
                                 PixelFormatRGBA8888);
}

// Covers the whole allocation, including any padding beyond the original image.
PixelsBuffer Texture::extractContent() {
    return extractContent(0, 0, m_textureSize.x, m_textureSize.y);
}

PixelsBuffer Texture::extractContent(int x, int y, int width, int height) {
    if (!isReady()) QOR_LOG_ERROR("Texture::extractContent - Texture not ready");
    if (width <= 0 || height <= 0 || width > m_textureSize.x || height > m_textureSize.y) {
        if (width < 0 || height < 0) QOR_LOG_ERROR("Texture::extractContent - invalid region size %dx%d", width, height);
        // Just the size is limited to the allocation; x and y stay as requested, and the buffer
        // records them.
        width = std::max(0, std::min(width, m_textureSize.x));
        height = std::max(0, std::min(height, m_textureSize.y));
    }
    PixelsBuffer buffer(width, height, x, y);
    RenderSystem* renderSystem = GetRenderSystem();
    if (!renderSystem || m_handle == 0 || width == 0 || height == 0) return buffer;
    // Only the part of the region that lies inside the allocation is read; the rest stays zero.
    // Computed in 64 bits: a region far outside must not overflow into the allocation.
    const long long x0 = std::max<long long>(x, 0), y0 = std::max<long long>(y, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(x) + width, m_textureSize.x);
    const long long y1 = std::min<long long>(static_cast<long long>(y) + height, m_textureSize.y);
    // Example for a 64x64 texture: x = -10 with width 20 gives x0 = 0 and x1 = 10, so 10 columns
    // are read and land in buffer columns 10 to 19.
    if (x0 >= x1 || y0 >= y1) return buffer;
    const int inWidth = static_cast<int>(x1 - x0), inHeight = static_cast<int>(y1 - y0);
    // sourceX and sourceY are the texture position of the source's first pixel, which lets one
    // copy routine serve both the exact region and the whole level.
    auto place = [&](const uint8_t* source, int sourceWidth, long long sourceX, long long sourceY) {
        for (long long row = y0; row < y1; ++row) {
            memcpy(&buffer.data[(static_cast<size_t>(row - y) * width + static_cast<size_t>(x0 - x)) * 4],
                   &source[(static_cast<size_t>(row - sourceY) * sourceWidth + static_cast<size_t>(x0 - sourceX)) * 4],
                   static_cast<size_t>(inWidth) * 4);
        }
    };
    std::vector<uint8_t> inside(static_cast<size_t>(inWidth) * inHeight * 4);
    if (renderSystem->readTextureRegion(m_handle, static_cast<int>(x0), static_cast<int>(y0), inWidth, inHeight,
                                        inside.data())) {
        place(inside.data(), inWidth, x0, y0);
        return buffer;
    }
    // No region read in this context: the whole level, cropped.
    std::vector<uint8_t> whole(static_cast<size_t>(m_textureSize.x) * m_textureSize.y * 4);
    renderSystem->readPixelsFromVRAM(m_handle, whole.data());
    place(whole.data(), m_textureSize.x, 0, 0);
    return buffer;
}

bool Texture::handleIsCurrent() const { return m_handleGeneration == RenderSystem::getContextGeneration(); }

// Must run before load() or adoptDecodedImage() changes m_dataSize, because the amount taken out
// has to equal the amount added. A handle of the current context is kept, and postLoad() deletes
// it.
void Texture::prepareReupload() {
    if (m_handle != 0 && !handleIsCurrent()) m_handle = 0;  // died with its context
    if (m_counted) {
        if (ResourceManager* manager = ResourceManager::existingInstance())
            manager->decreaseTextureMemoryUsage(m_dataSize);
        m_counted = false;
    }
}

void Texture::reload() {
    QOR_ASSERT_READINESS(true, "m_isReady");
    QOR_LOG_DEBUG("resources", "Reloading texture '%s'", getRelativePath().c_str());
    // load() asserts that the texture is not ready, so the flag has to drop first.
    setReady(false);
    prepareReupload();
    load();  // an existing mask survives and is not rebuilt
    postLoad();
    setReady(true);
    // Sent after the flag is set again, so that a listener may call getHandle() without tripping
    // its readiness check.
    onReloaded.notify(this);
}

// Has no file to read: the size and format are kept, but a new handle is made without pixels, so
// whatever was drawn into the old one is gone.
void Texture::recreateEmpty() {
    QOR_ASSERT_READINESS(true, "m_isReady");
    setReady(false);
    prepareReupload();
    postLoad();
    setReady(true);
    onReloaded.notify(this);
}

// Accepts PNG data alone, without the JPEG fallback of decodeBytes(), and does not fire onReloaded
// as the other two reload methods do.
bool Texture::reloadFromPngData(const uint8_t* bytes, size_t size) {
    QOR_ASSERT_READINESS(true, "m_isReady");
    setReady(false);
    prepareReupload();
    DecodedImage image;
    const bool decoded = DecodePng(bytes, size, getRelativePath(), TextureSizeRules::current(), image);
    if (decoded) adoptDecodedImage(std::move(image));
    postLoad();
    setReady(true);
    return decoded;
}

// Repeats the image's last column and row into the padding, up to 2 pixels each way, so that
// filtering at the edge blends with the edge colour instead of the padding. A 100x50 image in
// 128x64 fills columns 100 and 101, then rows 50 and 51. The bitmap must already be laid out with
// the allocation's width.
void ExtendNonPotBitmapLines(uint8_t* bitmap, PixelFormat pixelFormat, const Vector2<int>& imageSize,
                             const Vector2<int>& textureSize) {
    QOR_ASSERT(pixelFormat == PixelFormatRGBA8888);
    if (!bitmap || pixelFormat != PixelFormatRGBA8888 || imageSize.x <= 0 || imageSize.y <= 0) return;
    if (imageSize.x == textureSize.x && imageSize.y == textureSize.y) return;
    const int ex = std::min(textureSize.x - imageSize.x, 2);
    const int ey = std::min(textureSize.y - imageSize.y, 2);
    const size_t stride = static_cast<size_t>(textureSize.x) * 4;
    for (int y = 0; y < imageSize.y && ex > 0; ++y) {
        uint8_t* row = bitmap + y * stride;
        const uint8_t* last = row + (imageSize.x - 1) * 4;
        for (int i = 1; i <= ex; ++i) memcpy(row + (imageSize.x - 1 + i) * 4, last, 4);
    }
    const uint8_t* lastRow = bitmap + (imageSize.y - 1) * stride;
    // Done after the columns and widened by ex, so the corner is filled from the extended last
    // row.
    for (int i = 1; i <= ey; ++i)
        memcpy(bitmap + (imageSize.y - 1 + i) * stride, lastRow, static_cast<size_t>(imageSize.x + ex) * 4);
}

Ptr<Texture> GetTexture(const std::string& relativePath, bool instant) {
    return INSTANCE(ResourceManager)->getTexture(relativePath, instant);
}

Ptr<Texture> GetSavedTexture(const std::string& name, bool instant) {
    // The name is checked before it is joined to the storage path; a rejected name gives a null
    // pointer.
    if (!ResourceManager::isSafeResourcePath(name)) return Ptr<Texture>();
    ResourceManager* manager = INSTANCE(ResourceManager);
    const std::string fullPath = manager->getStoragePath() + name;
    bool created = false;
    // Shares the cache of ordinary textures but is keyed by the full path. The second function
    // accepts a resource just when it really is a Texture, which the static_cast at the end relies
    // on.
    Ptr<Resource> resource = manager->m_textures->findOrCreate(
        fullPath, [&]() -> Resource* { return new Texture(name, fullPath, true); },
        [](Resource* candidate) { return dynamic_cast<Texture*>(candidate) != nullptr; }, created);
    if (!resource) return Ptr<Texture>();
    // Runs for a new entry and not for one found in the cache, while loading is scheduled in both
    // cases.
    if (created) resource->onRegistered();
    manager->scheduleLoading(resource, instant);
    return Ptr<Texture>(static_cast<Texture*>(resource.get()));
}

Ptr<Texture> CreateEmptyTexture(const Vector2<int>& size, PixelFormat format, const std::string& name) {
    return INSTANCE(ResourceManager)->createEmptyTexture(size, format, name);
}

}  // namespace QOREngine
