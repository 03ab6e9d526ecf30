#pragma once
// An image on the GPU: decoded from PNG or JPEG on the loader thread and uploaded on the main
// thread, or an empty texture of a given size that the engine draws or streams into. Keeps the
// image size, the (possibly padded) allocation size, the pixel format, a one-bit opacity mask
// for alpha-tested hits and its share of the texture memory count.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Math/Colorf.h"
#include "Core/Math/Vector2.h"
#include "ResourceManager/ImageDecoders.h"
#include "ResourceManager/PixelFormat.h"
#include "ResourceManager/Resource.h"

namespace QOREngine {

// RGBA pixels of a texture region that scripts read and write. Scripts hold it by value (the
// script host frees it); destroy() only empties it. Coordinates outside the buffer are ignored
// by setPixel and read as zero by getPixel.
class PixelsBuffer {
public:
    PixelsBuffer() = default;
    PixelsBuffer(int width, int height, int x, int y);

    Colorf getPixel(int x, int y) const;
    void setPixel(int x, int y, const Colorf& color);
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    void destroy();
    bool isEmpty() const { return data.empty(); }

    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    std::vector<uint8_t> data;  // width x height x 4 bytes, rows of `width` pixels
};

class Texture : public Resource {
public:
    using Handle = uint32_t;

    // A texture of a file, decoded by load() and uploaded by postLoad().
    Texture(const std::string& relativePath, const std::string& fullPath);
    // A texture of a file in the storage folder (fullPath is the file's path on disk).
    Texture(const std::string& relativePath, const std::string& fullPath, bool fromStorage);
    // An empty texture of the given image size and format; call postLoad() to create it.
    Texture(const Vector2<int>& size, PixelFormat format, const std::string& name);
    ~Texture() override;

    void load() override;
    void postLoad() override;
    void abandonLoad() override;

    // The GPU name; asserts that the texture is ready.
    Handle getHandle() const;
    Handle getHandleUnchecked() const { return m_handle; }

    const Vector2<int>& getOriginalSize() const { return m_originalSize; }
    int getOriginalWidth() const { return m_originalSize.x; }
    int getOriginalHeight() const { return m_originalSize.y; }
    const Vector2<int>& getTextureSize() const { return m_textureSize; }
    PixelFormat getPixelFormat() const { return m_pixelFormat; }
    uint32_t getDataSize() const { return m_dataSize; }
    bool hasHitMask() const { return !m_hitMask.empty(); }

    // Image size / allocation size: the part of the allocation the image covers ((1, 1) for a
    // texture without size).
    Vector2<float> getTexCoordsExtent() const;
    // Whether the mask marks the pixel opaque; x and y are truncated and clamped into the image.
    // True without a mask.
    bool isPointOpaque(const Vector2<float>& point) const;

    // Uploads pixels covering the whole allocation.
    void setData(const void* pixels);
    // Uploads a buffer into its region (clipped to the allocation; the texture keeps its size).
    void updateContent(const PixelsBuffer& buffer);
    // The whole allocation / a region (clipped to the allocation; negative sizes give an empty
    // buffer), read back from the GPU.
    PixelsBuffer extractContent();
    PixelsBuffer extractContent(int x, int y, int width, int height);

    // Rendering resources made again (after a re-created rendering context, or on request in
    // the same one): the file decoded again, the empty texture re-created, or the built-in
    // image decoded from its bytes; each uploads anew. A handle of the current context is
    // deleted first, one of an older context is dropped (it died with that context). The
    // texture memory count follows the new upload.
    void reload();
    void recreateEmpty();
    bool reloadFromPngData(const uint8_t* bytes, size_t size);

    // Takes a decoded image as this texture's content (built-in images decoded elsewhere).
    void adoptDecodedImage(DecodedImage&& image);

    // The smallest alpha that makes a pixel count as opaque for hit tests (default 1); read
    // when masks are built, on the loader thread.
    static void setMinAlphaTestedValue(int value) { s_minAlphaTestedValue.store(value); }
    static int getMinAlphaTestedValue() { return s_minAlphaTestedValue.load(); }

private:
    void buildHitMask();
    // Decodes by the path's ending, trying the other format when that fails; `outOfMemory`: it
    // failed because the pixels' memory could not be had (already said in a row).
    bool decodeBytes(const std::vector<uint8_t>& bytes, bool& outOfMemory);
    // Before a re-upload: forgets a handle of an older context and takes this texture's bytes
    // out of the memory count (the upload counts them again).
    void prepareReupload();
    bool handleIsCurrent() const;

    Vector2<int> m_originalSize;
    Vector2<int> m_textureSize;
    PixelFormat m_pixelFormat = PixelFormatNone;
    std::unique_ptr<uint8_t[]> m_bitmap;
    uint32_t m_dataSize = 0;
    std::vector<uint8_t> m_hitMask;
    Handle m_handle = 0;
    uint32_t m_handleGeneration = 0;  // the rendering context generation that made m_handle
    bool m_mipmaps = false;
    bool m_counted = false;  // m_dataSize is part of the texture memory count
    bool m_fromStorage = false;

    static std::atomic<int> s_minAlphaTestedValue;
};

// Copies up to two edge columns and rows of an RGBA image into the padding of its allocation,
// so that bilinear filtering at the right and bottom edges does not blend with empty padding.
void ExtendNonPotBitmapLines(uint8_t* bitmap, PixelFormat pixelFormat, const Vector2<int>& imageSize,
                             const Vector2<int>& textureSize);

// Shorthands of the resource manager's getTexture and createEmptyTexture.
Ptr<Texture> GetTexture(const std::string& relativePath, bool instant);
// The texture of a file in the storage folder; absolute names and ".." are refused (null).
Ptr<Texture> GetSavedTexture(const std::string& name, bool instant);
Ptr<Texture> CreateEmptyTexture(const Vector2<int>& size, PixelFormat format, const std::string& name);

}  // namespace QOREngine
